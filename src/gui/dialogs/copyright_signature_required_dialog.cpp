/*
 * Builds a two-button hint and applies its answer to the page through SignatureInputHost. Both
 * buttons accept the dialog, so the dialog result does not tell them apart; the flag set by
 * on_uncheck does. prompt reads that flag once the modal run is over, then either unticks the
 * page's box or points the user at the input with a mark that a timer removes.
 */
#include "gui/dialogs/copyright_signature_required_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/dialogs/signature_input_host.h"
#include "gui/prompter.h"

namespace tessivo::gui {

namespace {

void set_invalid_mark(QLineEdit* line_edit, bool invalid)
{
    // Changing a dynamic property does not make Qt evaluate style sheet selectors again, so
    // without the unpolish and polish pair the input would keep its old look.
    line_edit->setProperty("invalid", invalid);
    line_edit->style()->unpolish(line_edit);
    line_edit->style()->polish(line_edit);
}

}  // namespace

void clear_signature_input_invalid(QLineEdit* line_edit)
{
    if (line_edit)
        set_invalid_mark(line_edit, false);
}

CopyrightSignatureRequiredDialog::CopyrightSignatureRequiredDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("copyrightSignatureHintDialog"));
    setWindowTitle(QStringLiteral("请填写版权签名"));
    setModal(true);
    setMinimumWidth(460);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 22);
    root->setSpacing(18);

    auto* body = new QHBoxLayout();
    body->setSpacing(16);
    auto* icon = new QLabel(QStringLiteral("!"), this);
    icon->setObjectName(QStringLiteral("copyrightSignatureHintIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(48, 48);
    body->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    auto* headline = new QLabel(QStringLiteral("请填写专属版权签名"), this);
    headline->setObjectName(QStringLiteral("copyrightSignatureHintHeadline"));
    texts->addWidget(headline);
    auto* detail = new QLabel(
        QStringLiteral("您已勾选「注入专属版权签名」，请在下方输入框填写您的专属标识后再提交。"
                       "若暂不需要自定义签名，可取消勾选，系统将使用默认载荷完成存证。"),
        this);
    detail->setObjectName(QStringLiteral("copyrightSignatureHintDetail"));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    body->addLayout(texts, 1);
    root->addLayout(body);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto* uncheck = new QPushButton(QStringLiteral("取消勾选"), this);
    uncheck->setObjectName(QStringLiteral("secondaryButton"));
    uncheck->setCursor(Qt::PointingHandCursor);
    uncheck->setMinimumHeight(42);
    // Focus on this button must not make it the one Enter presses.
    uncheck->setAutoDefault(false);
    connect(uncheck, &QPushButton::clicked, this, &CopyrightSignatureRequiredDialog::on_uncheck);
    buttons->addWidget(uncheck);
    auto* fill_in = new QPushButton(QStringLiteral("去填写"), this);
    fill_in->setObjectName(QStringLiteral("primaryButton"));
    fill_in->setCursor(Qt::PointingHandCursor);
    fill_in->setMinimumHeight(42);
    fill_in->setDefault(true);
    // Leaves the flag false, so this button has the same effect as closing the window.
    connect(fill_in, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(fill_in, 1);
    root->addLayout(buttons);
}

void CopyrightSignatureRequiredDialog::on_uncheck()
{
    // Set before accept(), which ends the modal run that prompt is waiting on.
    uncheck_signature_ = true;
    accept();
}

void CopyrightSignatureRequiredDialog::prompt(SignatureInputHost& page)
{
    // The answer is copied out so that the dialog can be destroyed at the end of the inner block,
    // before the page's widgets are changed or focused.
    bool uncheck = false;
    {
        CopyrightSignatureRequiredDialog dialog(page.signature_host_widget());
        prompter().exec_dialog(dialog);
        uncheck = dialog.uncheck_signature();
    }
    if (uncheck) {
        // A page may have no check box; the status line is written regardless. Unticking comes
        // first, so slots connected to the box's toggled signal directly have run by the time the
        // status text is set.
        if (QAbstractButton* check = page.signature_check())
            check->setChecked(false);
        page.set_status(QStringLiteral("已取消专属签名 · 本次存证将使用系统默认载荷"));
        return;
    }
    QLineEdit* input = page.signature_input();
    if (!input)
        return;
    input->setFocus(Qt::OtherFocusReason);
    set_invalid_mark(input, true);
    // The input is the timer's context object: if it is destroyed before the 2400 ms are over, Qt
    // drops the call and the captured pointer is not used.
    QTimer::singleShot(SIGNATURE_INVALID_MARK_MS, input,
                       [input] { clear_signature_input_invalid(input); });
}

}  // namespace tessivo::gui
