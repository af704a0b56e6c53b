/*
 * Collects a contact and a request text, checks them and emits them, leaving the sending to
 * whoever is connected. Submitting does not close the form: the receiver calls
 * set_submit_busy(true), and later either show_submit_success, which accepts the form, or
 * set_submit_busy(false) followed by show_submit_error, which leaves it open for another try.
 */
#include "gui/dialogs/manual_review_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "gui/prompter.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

// Shared by the constructor and set_submit_busy, so the button returns to the label it started
// with.
const QString SUBMIT_TEXT = QStringLiteral("提交申请");

QLabel* field_label(const QString& text, QWidget* parent)
{
    // The fixed width makes the two input fields start at the same horizontal position.
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(88);
    return label;
}

}  // namespace

ManualReviewDialog::ManualReviewDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("manualReviewDialog"));
    setWindowTitle(QStringLiteral("申请人工深度研判"));
    setModal(true);
    setMinimumWidth(460);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 22);
    root->setSpacing(16);

    auto* heading = new QLabel(QStringLiteral("人工深度研判申请"), this);
    heading->setObjectName(QStringLiteral("manualReviewDialogTitle"));
    heading->setAlignment(Qt::AlignCenter);
    root->addWidget(heading);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("manualReviewFormCard"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(24, 24, 24, 24);
    card_layout->setSpacing(16);

    auto* contact_row = new QHBoxLayout();
    contact_row->setSpacing(12);
    contact_row->addWidget(field_label(QStringLiteral("联系方式："), card));
    contact_input_ = new QLineEdit(card);
    contact_input_->setPlaceholderText(QStringLiteral("请留下您的电话或微信，方便专员与您联系"));
    contact_input_->setClearButtonEnabled(true);
    contact_row->addWidget(contact_input_, 1);
    card_layout->addLayout(contact_row);

    auto* appeal_row = new QHBoxLayout();
    appeal_row->setSpacing(12);
    QLabel* appeal_label = field_label(QStringLiteral("溯源诉求："), card);
    // The request field is several lines high, so its label is kept level with the first line
    // instead of being centred.
    appeal_label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    appeal_row->addWidget(appeal_label);
    appeal_input_ = new QTextEdit(card);
    // Pasted formatting is dropped, in keeping with on_submit, which reads plain text.
    appeal_input_->setAcceptRichText(false);
    appeal_input_->setPlaceholderText(QStringLiteral("请描述您的溯源诉求、争议背景或希望研判的重点…"));
    appeal_input_->setMinimumHeight(120);
    appeal_row->addWidget(appeal_input_, 1);
    card_layout->addLayout(appeal_row);

    submit_btn_ = new QPushButton(SUBMIT_TEXT, card);
    submit_btn_->setObjectName(QStringLiteral("primaryButton"));
    submit_btn_->setMinimumHeight(44);
    submit_btn_->setCursor(Qt::PointingHandCursor);
    connect(submit_btn_, &QPushButton::clicked, this, &ManualReviewDialog::on_submit);
    card_layout->addWidget(submit_btn_);

    root->addWidget(card);
}

void ManualReviewDialog::on_submit()
{
    // Trimming comes before the checks, so an entry made up of blanks is refused like an empty
    // one. The fields themselves keep what the user typed.
    const QString contact = utils::strip_text(contact_input_->text());
    const QString appeal = utils::strip_text(appeal_input_->toPlainText());
    // Each failed check returns after its warning, so a form with both fields blank reports the
    // contact first and the request text on the next attempt.
    if (contact.isEmpty()) {
        prompter().warning(this, QStringLiteral("提示"), QStringLiteral("请填写联系方式。"));
        return;
    }
    if (appeal.isEmpty()) {
        prompter().warning(this, QStringLiteral("提示"), QStringLiteral("请填写溯源诉求。"));
        return;
    }
    emit apply_requested(contact, appeal);
}

void ManualReviewDialog::set_submit_busy(bool busy)
{
    // A disabled button takes no clicks, which stops a second submission from here while one is
    // pending.
    submit_btn_->setEnabled(!busy);
    submit_btn_->setText(busy ? QStringLiteral("提交中…") : SUBMIT_TEXT);
}

void ManualReviewDialog::show_submit_success()
{
    // The notice runs before accept(), so the form stays behind it until the user has dismissed
    // it.
    prompter().information(this, QStringLiteral("提交成功"),
                           QStringLiteral("您的申请已提交，专员将尽快与您联系"));
    accept();
}

void ManualReviewDialog::show_submit_error(const QString& message, bool network_failure)
{
    // The message may be the server's: the box shows a bounded part of it.
    QString text = message.isEmpty() ? QStringLiteral("申请未能提交，请稍后重试。") : utils::shown_text(message);
    // Put in front after the message has been shortened, so the network advice is not cut off.
    // With an empty message it precedes the general retry text.
    if (network_failure)
        text = QStringLiteral("人工研判申请未能提交至服务器，请检查网络后重试。\n\n") + text;
    // The busy state is not touched here; the caller has to end it, or the button would stay
    // disabled after the box closes.
    prompter().critical(this, QStringLiteral("提交失败"), text);
}

}  // namespace tessivo::gui
