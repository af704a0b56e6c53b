/*
 * Shows a page with two tabs in one scroll area: a description of the service, and a form for an
 * address, a contact, a task name and one of two evidence types. Submitting reads and strips the
 * fields, lets the hint dialog check them and, if that returns true, emits submit_requested; the
 * page sends nothing itself. What follows is up to the receiver, which can lock the button with
 * set_submit_busy and empty the fields with reset_form. The rules in build_stylesheet find the
 * widgets by object name, so names and rules must change together.
 */
#include "gui/pages/judicial_forensics_page.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/dialogs/judicial_forensics_dialog_frame.h"
#include "gui/dialogs/judicial_forensics_hint_dialog.h"
#include "gui/widgets/styled_check_box.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

const char* const HEADING_STYLE =
    "color: #1e293b; margin-top: 25px; border-left: 4px solid #3b82f6; padding-left: 12px; "
    "font-size: 16px;";

QLineEdit* form_input(const char* object_name, const QString& placeholder, QWidget* parent)
{
    auto* input = new QLineEdit(parent);
    input->setObjectName(QString::fromLatin1(object_name));
    input->setPlaceholderText(placeholder);
    return input;
}

}  // namespace

// QString::arg replaces every occurrence of %1, so one call styles both headings. Further text
// must not bring in a percent sign directly followed by a digit, which arg would take for another
// place marker.
QString judicial_forensics_service_html()
{
    const QString heading = QString::fromLatin1(HEADING_STYLE);
    return QStringLiteral(
               "<div style='line-height: 1.8; color: #334155; padding: 10px;'>"
               "<h2 style='color: #0f172a; font-size: 20px; margin-bottom: 15px;'>"
               "至信链云端可信环境 · 云端可信数据保全</h2>"
               "<p style='font-size: 14px;'>符合电子证据固化标准，提供维权辅助线索，"
               "专为法庭诉讼、高价值维权场景打造。</p>"
               "<h3 style='%1'>为何选择云端可信数据保全？</h3>"
               "<p style='font-size: 14px;'>个人在本地电脑的常规截图极易被对方律师以“存在伪造、篡改可能”为由抗辩。"
               "本服务通过<b>云端纯净无头浏览器</b>进行自动化取证，全程无人工干预，"
               "并直接将核心电子特征哈希值上链至<b>腾讯至信链</b>，从根本上切断人为篡改可能，提供维权辅助线索。</p>"
               "<h3 style='%1'>每笔申请您将获得什么？</h3>"
               "<ul style='margin-top: 10px; font-size: 14px;'>"
               "<li style='margin-bottom: 8px;'><b>全套证据包：</b> 目标网页的全量源码、网络请求包（HAR）、"
               "高清长截图及全过程录屏文件。</li>"
               "<li style='margin-bottom: 8px;'><b>专业证书：</b> 带有国家授时中心可信时间戳、"
               "腾讯至信链上链哈希值的《电子数据保全证书》。</li>"
               "<li style='margin-bottom: 8px;'><b>降本增效：</b> 传统公证处取证需繁琐预约并支付公证费用，"
               "本服务在申请后 2 小时内即可完成交付。</li>"
               "</ul></div>")
        .arg(heading);
}

JudicialForensicsPage::JudicialForensicsPage(QWidget* parent) : QWidget(parent)
{
    // Every rule of the style sheet starts with this name, so under another name none of them
    // would apply.
    setObjectName(QStringLiteral("judicialForensicsPage"));
    setStyleSheet(build_stylesheet());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("judicialForensicsScroll"));
    // The body follows the width of the viewport, which lets the long texts wrap. With the
    // horizontal bar switched off below, content wider than the page would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("judicialForensicsScrollBody"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 8, 0);
    body_layout->setSpacing(0);

    tabs_ = new QTabWidget(body);
    tabs_->setObjectName(QStringLiteral("judicialForensicsTabs"));
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(false);
    // Has to follow setDocumentMode, which switches the base line on. The pane's top border in the
    // style sheet draws the line under the tabs instead.
    tabs_->tabBar()->setDrawBase(false);
    tabs_->addTab(build_service_tab(), QStringLiteral("服务详情"));
    tabs_->addTab(build_form_tab(), SUBMIT_BTN_TEXT);
    tabs_->setCurrentIndex(0);
    body_layout->addWidget(tabs_);

    scroll->setWidget(body);
    layout->addWidget(scroll);
}

QWidget* JudicialForensicsPage::build_service_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(0);
    service_detail_label_ = new QLabel(tab);
    service_detail_label_->setObjectName(QStringLiteral("judicialForensicsServiceDetail"));
    service_detail_label_->setTextFormat(Qt::RichText);
    service_detail_label_->setWordWrap(true);
    service_detail_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    service_detail_label_->setOpenExternalLinks(false);
    service_detail_label_->setText(judicial_forensics_service_html());
    layout->addWidget(service_detail_label_);
    return tab;
}

QWidget* JudicialForensicsPage::build_form_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(0);

    auto* card = new QFrame(tab);
    card->setObjectName(QStringLiteral("judicialForensicsFormCard"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(30, 30, 30, 30);
    card_layout->setSpacing(20);

    url_input_ = form_input("forensicsUrlInput",
                            QStringLiteral("例如：https://www.example.com/infringing-page"), card);
    contact_input_ = form_input("forensicsContactInput",
                                QStringLiteral("请留下您的电话或微信，方便客服与您对接取证文件"), card);
    contact_input_->setClearButtonEnabled(true);
    task_input_ = form_input("forensicsTaskInput", QStringLiteral("例如：某某店铺商品页盗图取证"), card);
    card_layout->addWidget(forensics_labeled_row(QStringLiteral("侵权网址："), url_input_));
    card_layout->addWidget(forensics_labeled_row(QStringLiteral("联系方式："), contact_input_));
    card_layout->addWidget(forensics_labeled_row(QStringLiteral("任务名称："), task_input_));

    auto* type_row = new QWidget(card);
    type_row->setObjectName(QStringLiteral("forensicsTypeRow"));
    type_row->setMinimumHeight(40);
    auto* type_layout = new QHBoxLayout(type_row);
    type_layout->setContentsMargins(0, 0, 0, 0);
    type_layout->setSpacing(28);
    type_web_cb_ = new StyledCheckBox(QStringLiteral("网页截屏"), type_row);
    type_video_cb_ = new StyledCheckBox(QStringLiteral("视频录屏"), type_row);
    // Check boxes can normally be switched independently. The exclusive group makes them act as a
    // choice of one: checking either unchecks the other, and a click on the checked one leaves it
    // checked.
    type_group_ = new QButtonGroup(this);
    type_group_->setExclusive(true);
    type_group_->addButton(type_web_cb_);
    type_group_->addButton(type_video_cb_);
    // The group does not pick a button by itself, so without this line the form would start with
    // no type, and selected_forensics_type would return an empty string.
    type_web_cb_->setChecked(true);
    type_layout->addWidget(type_web_cb_);
    type_layout->addWidget(type_video_cb_);
    type_layout->addStretch(1);
    card_layout->addWidget(forensics_labeled_row(QStringLiteral("侵权类型："), type_row));

    submit_btn_ = new QPushButton(SUBMIT_BTN_TEXT, card);
    submit_btn_->setObjectName(QStringLiteral("judicialForensicsSubmitBtn"));
    submit_btn_->setCursor(Qt::PointingHandCursor);
    submit_btn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(submit_btn_, &QPushButton::clicked, this, &JudicialForensicsPage::on_submit);
    card_layout->addWidget(submit_btn_);

    auto* hint = new QLabel(QStringLiteral("提交后客服将在 ") + FORENSICS_CONTACT_SLA +
                                QStringLiteral("与您联系，并在至信链云端可信环境完成取证交付。"),
                            card);
    hint->setObjectName(QStringLiteral("judicialForensicsHint"));
    hint->setWordWrap(true);
    card_layout->addWidget(hint);

    layout->addWidget(card);
    // The card keeps its own height; the rest of a tall tab stays empty.
    layout->addStretch(1);
    return tab;
}

// Returns a row without a parent that has taken over the field, so the caller must put the row
// into a layout. The fixed label width lines the fields up under each other, and the field gets
// the rest of the width.
QWidget* JudicialForensicsPage::forensics_labeled_row(const QString& label_text, QWidget* field)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("forensicsFieldRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* label = new QLabel(label_text, row);
    label->setObjectName(QStringLiteral("forensicsFieldLabel"));
    label->setFixedWidth(FIELD_LABEL_WIDTH);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(label);
    layout->addWidget(field, 1);
    return row;
}

QString JudicialForensicsPage::build_stylesheet()
{
    // The button's min-height covers its content only: 44 plus 12 of padding above and below makes
    // at least 68 pixels. The hover rule for tabs leaves out the selected one, which so keeps its
    // blue under the pointer.
    return QStringLiteral(
        "#judicialForensicsPage QTabWidget#judicialForensicsTabs::pane {"
        " border: none; border-top: 1px solid #e2e8f0; background: transparent; top: 0px; }\n"
        "#judicialForensicsPage QTabWidget#judicialForensicsTabs > QTabBar::tab {"
        " background: transparent; color: #64748b; padding: 10px 20px; font-size: 15px;"
        " font-weight: bold; border: none; margin-right: 4px; }\n"
        "#judicialForensicsPage QTabWidget#judicialForensicsTabs > QTabBar::tab:selected {"
        " color: #2563eb; border-bottom: 3px solid #2563eb; }\n"
        "#judicialForensicsPage QTabWidget#judicialForensicsTabs > QTabBar::tab:hover:!selected {"
        " color: #334155; }\n"
        "#judicialForensicsPage QLabel#judicialForensicsServiceDetail {"
        " background: transparent; border: none; }\n"
        "#judicialForensicsPage QFrame#judicialForensicsFormCard {"
        " background: #ffffff; border: 1px solid #e2e8f0; border-radius: 8px; }\n"
        "#judicialForensicsPage QPushButton#judicialForensicsSubmitBtn {"
        " background: #2563eb; color: #ffffff; border-radius: 6px; padding: 12px; font-size: 15px;"
        " font-weight: bold; border: none; min-height: 44px; }\n"
        "#judicialForensicsPage QPushButton#judicialForensicsSubmitBtn:hover { background: #1d4ed8; }\n"
        "#judicialForensicsPage QPushButton#judicialForensicsSubmitBtn:disabled {"
        " background: #94a3b8; color: #f8fafc; }\n");
}

QString JudicialForensicsPage::selected_forensics_type() const
{
    // The returned words differ from the captions of the boxes and go out in submit_requested as
    // they are, so a change here changes what receivers get. The exclusive group keeps both boxes
    // from being checked at once, so the order of the tests does not matter.
    if (type_video_cb_->isChecked())
        return QStringLiteral("视频");
    if (type_web_cb_->isChecked())
        return QStringLiteral("截屏");
    return QString();
}

void JudicialForensicsPage::on_submit()
{
    // Designated initialisers must follow the order in which the struct declares its members. The
    // check and the signal both use these stripped values, not the raw field texts.
    const ForensicsFormValues values{.url = utils::strip_text(url_input_->text()),
                                     .contact = utils::strip_text(contact_input_->text()),
                                     .task = utils::strip_text(task_input_->text()),
                                     .forensics_type = selected_forensics_type()};
    if (!JudicialForensicsFormHintDialog::show_missing_required(this, values))
        return;
    // The order is address, task, type, contact, unlike the order in ForensicsFormValues. All four
    // are texts, so a swapped pair would still compile.
    emit submit_requested(values.url, values.task, values.forensics_type, values.contact);
}

void JudicialForensicsPage::reset_form()
{
    url_input_->clear();
    contact_input_->clear();
    task_input_->clear();
    // Checking this box is what unchecks the other, since an exclusive group ignores a request to
    // uncheck its checked button.
    type_web_cb_->setChecked(true);
    type_video_cb_->setChecked(false);
}

void JudicialForensicsPage::set_submit_busy(bool busy)
{
    // A disabled button emits no clicked signal, so no second request starts from it while one is
    // under way. The receiver must call this again with false after a failure as well, or the
    // button stays locked.
    submit_btn_->setEnabled(!busy);
    submit_btn_->setText(busy ? QStringLiteral("提交中…") : SUBMIT_BTN_TEXT);
}

}  // namespace tessivo::gui
