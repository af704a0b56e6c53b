/*
 * Checks the four form values for emptiness and words a hint to fit what is missing.
 * show_missing_required asks missing_required_detail for the text and treats an empty text as a
 * complete form, so every incomplete combination must yield some text. The dialog itself just
 * passes its texts to the shared notice builder.
 */
#include "gui/dialogs/judicial_forensics_hint_dialog.h"

#include <QStringList>

#include "gui/dialogs/judicial_forensics_dialog_frame.h"
#include "gui/prompter.h"

namespace tessivo::gui {

namespace {

// These labels serve both as the bullets the user reads and as the keys that the wording rules
// compare, so changing one affects both uses.
const QString ITEM_URL = QStringLiteral("侵权网址");
const QString ITEM_CONTACT = QStringLiteral("联系方式（手机号或微信号）");
const QString ITEM_TASK = QStringLiteral("任务名称");
const QString ITEM_TYPE = QStringLiteral("侵权类型（网页截屏或视频录屏）");

}  // namespace

JudicialForensicsFormHintDialog::JudicialForensicsFormHintDialog(QWidget* parent,
                                                                 const ForensicsHintTexts& texts)
    : QDialog(parent)
{
    build_notice_dialog(*this, {.dialog_name = "judicialForensicsHintDialog",
                                .window_title = texts.window_title,
                                .minimum_width = 460,
                                .icon = QStringLiteral("!"),
                                .icon_name = "forensicsHintIcon",
                                .headline = texts.headline,
                                .headline_name = "forensicsHintHeadline",
                                .detail = texts.detail,
                                .detail_name = "forensicsHintDetail"});
}

QString JudicialForensicsFormHintDialog::missing_required_detail(const ForensicsFormValues& values)
{
    QStringList missing;
    // Tests for emptiness alone: a value of blanks would count as filled in, which is why the form
    // has to trim first. The order of these tests is the order of the bullets.
    if (values.url.isEmpty())
        missing << ITEM_URL;
    if (values.contact.isEmpty())
        missing << ITEM_CONTACT;
    if (values.task.isEmpty())
        missing << ITEM_TASK;
    if (values.forensics_type.isEmpty())
        missing << ITEM_TYPE;
    if (missing.isEmpty())
        return QString();

    QStringList bullets;
    for (const QString& item : missing)
        bullets << QStringLiteral("  \u00B7 ") + item;
    const QString bullet_block = bullets.join(QLatin1Char('\n'));

    // A lone missing task name or type gets its own sentence without bullets. These cases come
    // before the general wording, which would otherwise take them.
    if (missing.size() == 1 && missing.first() == ITEM_TASK)
        return QStringLiteral("请填写任务名称，便于客服识别本次取证工单。");
    if (missing.size() == 1 && missing.first().contains(QStringLiteral("侵权类型")))
        return QStringLiteral("请勾选侵权类型：网页截屏 或 视频录屏。");

    const bool contact_pair_missing = missing.contains(ITEM_URL) || missing.contains(ITEM_CONTACT);
    // Starts true and turns false at the first item outside the pair; the list is known to be
    // non-empty here. A missing URL alone, or URL and contact, keeps it true. URL and task make it
    // false, but contact_pair_missing still adds the contact time to the general text; task and
    // type together get the general text without it.
    bool only_contact_pair = true;
    for (const QString& item : missing)
        only_contact_pair = only_contact_pair && (item == ITEM_URL || item == ITEM_CONTACT);
    if (only_contact_pair)
        return QStringLiteral("请完整填写侵权网址与联系方式，以便客服在 ") + FORENSICS_CONTACT_SLA +
               QStringLiteral("与您对接。\n") + bullet_block;

    QString detail = QStringLiteral("请补充以下必填项后再提交");
    if (contact_pair_missing)
        detail += QStringLiteral("（客服将在 ") + FORENSICS_CONTACT_SLA + QStringLiteral("与您对接）");
    return detail + QStringLiteral("：\n") + bullet_block;
}

bool JudicialForensicsFormHintDialog::show_missing_required(QWidget* parent,
                                                            const ForensicsFormValues& values)
{
    const QString detail = missing_required_detail(values);
    if (detail.isEmpty())
        return true;
    JudicialForensicsFormHintDialog dialog(parent, {.window_title = QStringLiteral("请完善信息"),
                                                    .headline = QStringLiteral("尚有必填项未完成"),
                                                    .detail = detail});
    prompter().exec_dialog(dialog);
    return false;
}

}  // namespace tessivo::gui
