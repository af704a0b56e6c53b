/*
 * Collects one image and an optional signature, and emits submit_clicked() with the image's path
 * once both pass the checks in on_submit_clicked(). The receiver gets the watermark text from
 * resolve_watermark_payload() and frames its work with set_busy(), set_progress() and
 * set_status(). A run ends either with end_workflow_busy(), which keeps the inputs, or with
 * reset_to_idle(), which clears them. Two states govern the controls: workflow_locked_ blocks new
 * picks during a run, and the signature box decides whether the signature field can be edited.
 */
#include "gui/pages/single_evidence_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/dialogs/copyright_signature_required_dialog.h"
#include "gui/dialogs/evidence_image_required_dialog.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/info_button.h"
#include "gui/widgets/secret_input_validator.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/widget_constants.h"
#include "utils/text_helpers.h"
#include "watermark_codec/payload_codec.h"

namespace tessivo::gui {

const QString SingleEvidencePage::HERO_TEXT = QStringLiteral("极速快捷存证通道");
// Shown at the start and again by restore_ready_status(), so both places use the same text.
const QString SingleEvidencePage::DEFAULT_READY_STATUS =
    QStringLiteral("就绪 \u00b7 拖入 1 张图片后点击上链存证");

SingleEvidencePage::SingleEvidencePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("singleEvidencePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    hero_label_ = new QLabel(HERO_TEXT, this);
    hero_label_->setObjectName(QStringLiteral("singleEvidenceHero"));
    hero_label_->setWordWrap(true);
    hero_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hero_label_);

    drop_zone_ = new DropZone(QStringLiteral("将需要存证的图片拖入此处（仅限 1 张）"),
                              QStringLiteral("支持 PNG / JPG / WEBP / BMP，单图极速上链"),
                              {.single_file = true, .parent = this});
    drop_zone_->setObjectName(QStringLiteral("singleEvidenceDrop"));
    drop_zone_->setMinimumHeight(DROP_MIN_HEIGHT);
    drop_zone_->setMaximumHeight(DROP_MAX_HEIGHT);
    drop_zone_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The only item with a stretch factor, so spare height goes to the drop zone first, up to its
    // maximum height.
    layout->addWidget(drop_zone_, 1);

    signature_section_ = new QWidget(this);
    auto* section_layout = new QVBoxLayout(signature_section_);
    section_layout->setContentsMargins(0, 0, 0, 0);
    section_layout->setSpacing(8);

    signature_check_ = new StyledCheckBox(
        QStringLiteral("注入专属版权签名（勾选后在下方输入您的专属签名；不勾选则使用系统默认载荷）"),
        signature_section_);
    signature_check_->setObjectName(QStringLiteral("singleEvidenceSignatureCheck"));
    signature_check_->setChecked(false);
    section_layout->addWidget(signature_check_);

    // Wrapped in a widget of its own so that the hint and its info button can be shown and hidden
    // together.
    sig_hint_row_ = new QWidget(signature_section_);
    auto* hint_layout = new QHBoxLayout(sig_hint_row_);
    hint_layout->setContentsMargins(0, 0, 0, 0);
    hint_layout->setSpacing(8);
    auto* hint = new QLabel(SECRET_INPUT_HINT, sig_hint_row_);
    hint->setObjectName(QStringLiteral("secretInputHint"));
    hint->setWordWrap(true);
    // Mouse events pass through the label as if it were not there.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hint_layout->addWidget(hint, 1);
    auto* info = info_button(QStringLiteral("版权签名说明"), sig_hint_row_);
    // The page only reports the click; showing the explanation is left to the receiver.
    connect(info, &QPushButton::clicked, this, [this] { emit signature_help_clicked(); });
    hint_layout->addWidget(info, 0, Qt::AlignTop | Qt::AlignRight);
    section_layout->addWidget(sig_hint_row_);

    signature_input_ = new QLineEdit(signature_section_);
    signature_input_->setObjectName(QStringLiteral("singleEvidenceSignatureInput"));
    signature_input_->setPlaceholderText(SECRET_INPUT_PLACEHOLDER);
    signature_input_->setClearButtonEnabled(true);
    apply_secret_watermark_input_validator(signature_input_);
    signature_input_->setEnabled(false);
    section_layout->addWidget(signature_input_);

    // Connected only after the hint row and the input exist, because the slot dereferences both.
    connect(signature_check_, &QCheckBox::toggled, this,
            &SingleEvidencePage::on_signature_check_toggled);
    // Connecting does not report the box's present state, so the slot is called once by hand. With
    // the box unticked this hides the hint row and keeps the input disabled.
    on_signature_check_toggled(signature_check_->isChecked());
    layout->addWidget(signature_section_);

    submit_btn_ = new QPushButton(QStringLiteral("上链存证"), this);
    submit_btn_->setObjectName(QStringLiteral("singleEvidenceSubmitBtn"));
    submit_btn_->setCursor(Qt::PointingHandCursor);
    submit_btn_->setMinimumHeight(48);
    connect(submit_btn_, &QPushButton::clicked, this, &SingleEvidencePage::on_submit_clicked);
    layout->addWidget(submit_btn_);

    status_label_ = new QLabel(DEFAULT_READY_STATUS, this);
    status_label_->setObjectName(QStringLiteral("singleEvidenceStatus"));
    status_label_->setWordWrap(true);
    // Status texts can carry file names; never read them as markup.
    status_label_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_label_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("singleEvidenceProgress"));
    // The thin bar has no room for a percentage: the status line says it.
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    // Hidden until set_busy(true) shows it.
    progress_->setVisible(false);
    layout->addWidget(progress_);

    footer_label_ = new QLabel(
        QStringLiteral("包含：隐藏水印注入 + 腾讯至信链永久存证 + 至信链保全证书生成。"
                       "证书可在「存证证书管理」中查看。"),
        this);
    footer_label_->setObjectName(QStringLiteral("singleEvidenceFooter"));
    footer_label_->setWordWrap(true);
    footer_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(footer_label_);

    workflow_locked_ = false;
}

bool SingleEvidencePage::accepts_drop_selection() const
{
    // Follows the same flag that set_busy() sets, so picks are refused for exactly as long as the
    // page is locked.
    return !workflow_locked_;
}

QAbstractButton* SingleEvidencePage::signature_check() const
{
    return signature_check_;
}

// Reads the controls at the time of the call, so it must run before clear_workflow_inputs()
// empties them. Either source goes through the same normalization.
QString SingleEvidencePage::resolve_watermark_payload(const QString& fallback_text) const
{
    // A ticked box always selects the typed signature, even an empty one, and the fallback is then
    // ignored. on_submit_clicked() stops the empty case before the signal goes out.
    if (signature_check_->isChecked())
        return watermark_codec::normalize_wm_payload(signature_input_->text());
    return watermark_codec::normalize_wm_payload(fallback_text);
}

void SingleEvidencePage::on_signature_check_toggled(bool checked)
{
    // The input stays visible but disabled when the box is unticked, and its text is kept, so
    // ticking the box again brings it back. Text left there has no effect while the box is
    // unticked.
    signature_input_->setEnabled(checked);
    sig_hint_row_->setVisible(checked);
}

void SingleEvidencePage::on_submit_clicked()
{
    // The image is checked before the signature and each failure returns at once, so a click with
    // both missing prompts for the image only.
    const QStringList selection = drop_zone_->file_paths();
    if (selection.isEmpty()) {
        EvidenceImageRequiredDialog::prompt(this);
        return;
    }
    // Tested after stripping, so an input with nothing left once stripped counts as missing. With
    // the box unticked the input is not looked at.
    if (signature_check_->isChecked() && utils::strip_text(signature_input_->text()).isEmpty()) {
        CopyrightSignatureRequiredDialog::prompt(*this);
        return;
    }
    // Only the path is sent. The signature stays in the page, and the receiver asks for it through
    // resolve_watermark_payload().
    emit submit_clicked(selection.first());
}

// Locks or unlocks the inputs and shows or hides the bar, but leaves the status text and the
// chosen image as they are.
void SingleEvidencePage::set_busy(bool busy)
{
    workflow_locked_ = busy;
    submit_btn_->setEnabled(!busy);
    drop_zone_->setEnabled(!busy);
    signature_check_->setEnabled(!busy);
    // The input depends on two conditions: it may be edited only when the page is idle and the box
    // is ticked. When a run ends with the box unticked, neither branch applies and the input stays
    // disabled.
    if (busy)
        signature_input_->setEnabled(false);
    else if (signature_check_->isChecked())
        signature_input_->setEnabled(true);
    if (busy) {
        progress_->setVisible(true);
    } else {
        progress_->setVisible(false);
        // Cleared while hidden, so the next run does not open with the last run's percentage.
        progress_->setValue(0);
    }
}

void SingleEvidencePage::set_progress(int percent)
{
    // Out-of-range values are pulled to the nearest end, such as 130 to 100, because QProgressBar
    // would ignore them and keep the old value.
    progress_->setValue(std::clamp(percent, 0, 100));
}

void SingleEvidencePage::set_status(const QString& text)
{
    status_label_->setText(text);
}

void SingleEvidencePage::restore_ready_status()
{
    status_label_->setText(DEFAULT_READY_STATUS);
}

void SingleEvidencePage::clear_workflow_inputs()
{
    // Touches neither the lock nor the status, so it can run a second time from the timer in
    // reset_to_idle() without disturbing a text set in the meantime.
    drop_zone_->reset();
    signature_input_->clear();
    signature_check_->setChecked(false);
    // Unticking the box disables the input through its toggled signal, but that signal is not sent
    // if the box was already unticked; this line covers that case.
    signature_input_->setEnabled(false);
}

// Returns the page to its starting state. The second clearing runs after this method has returned,
// so an image or signature set right after the call is lost too. The page is the timer's context,
// so nothing runs if it is destroyed first.
void SingleEvidencePage::reset_to_idle()
{
    set_busy(false);
    clear_workflow_inputs();
    restore_ready_status();
    drop_zone_->setEnabled(true);
    // Whatever reaches the inputs before the event loop's next pass (an event
    // already queued) is cleared as well.
    QTimer::singleShot(0, this, &SingleEvidencePage::clear_workflow_inputs);
}

// Unlocks the page but keeps the image, the tick and the signature, so the same request can be
// submitted again. The ready text replaces the current status, so a result that should stay
// visible has to be set after this call.
void SingleEvidencePage::end_workflow_busy()
{
    workflow_locked_ = false;
    set_busy(false);
    restore_ready_status();
}

}  // namespace tessivo::gui
