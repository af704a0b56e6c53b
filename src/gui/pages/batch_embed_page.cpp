#include "gui/pages/batch_embed_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/widgets/drop_zone.h"
#include "gui/widgets/info_button.h"
#include "gui/widgets/scroll_reveal.h"
#include "gui/widgets/operation_guide.h"
#include "gui/widgets/secret_input_validator.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/widget_constants.h"

namespace tessivo::gui {

const QString BatchEmbedPage::IDLE_STATUS = QStringLiteral("等待添加图片与专属标识");
const QString BatchEmbedPage::NEED_IMAGES_STATUS = QStringLiteral("请先拖入待加密图片");
const QString BatchEmbedPage::NEED_SIGNATURE_STATUS = QStringLiteral("请先输入专属防伪暗号");

BatchEmbedPage::BatchEmbedPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    layout->addWidget(new OperationGuide);

    // The zone takes the free height first, up to its usual height, and
    // gives way down to DROP_MIN_HEIGHT before the page has to scroll.
    drop_zone_ = new DropZone;
    drop_zone_->setMinimumHeight(DROP_MIN_HEIGHT);
    drop_zone_->setMaximumHeight(DROP_MAX_HEIGHT);
    drop_zone_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(drop_zone_, 1);

    auto* hint_row = new QWidget(this);
    auto* hint_layout = new QHBoxLayout(hint_row);
    hint_layout->setContentsMargins(0, 0, 0, 0);
    hint_layout->setSpacing(8);
    auto* hint = new QLabel(SECRET_INPUT_HINT, hint_row);
    hint->setObjectName(QStringLiteral("secretInputHint"));
    hint->setWordWrap(true);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hint_layout->addWidget(hint, 1);
    secret_help_btn_ = info_button(QStringLiteral("版权签名说明"), hint_row);
    connect(secret_help_btn_, &QPushButton::clicked, this, [this] { emit secret_input_help_clicked(); });
    hint_layout->addWidget(secret_help_btn_, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(hint_row);

    secret_input_ = new QLineEdit;
    secret_input_->setObjectName(QStringLiteral("secretWatermarkInput"));
    secret_input_->setPlaceholderText(SECRET_INPUT_PLACEHOLDER);
    secret_input_->setClearButtonEnabled(true);
    apply_secret_watermark_input_validator(secret_input_);
    layout->addWidget(secret_input_);

    auto* chain_row = new QWidget(this);
    auto* chain_layout = new QHBoxLayout(chain_row);
    chain_layout->setContentsMargins(0, 0, 0, 0);
    chain_layout->setSpacing(8);
    blockchain_check_ = new StyledCheckBox(QStringLiteral("附加区块链时间戳存证"), chain_row);
    blockchain_check_->setObjectName(QStringLiteral("blockchainCheck"));
    blockchain_check_->setChecked(false);
    chain_layout->addWidget(blockchain_check_);
    blockchain_help_btn_ = info_button(QStringLiteral("至信链存证说明"), chain_row);
    connect(blockchain_help_btn_, &QPushButton::clicked, this,
            [this] { emit blockchain_evidence_help_clicked(); });
    chain_layout->addWidget(blockchain_help_btn_, 0, Qt::AlignVCenter);
    // The warning sits in the option's own row: ticking it adds no height,
    // so the button and the status line below stay where they were, in view
    // on a laptop screen.
    blockchain_warning_ = new QLabel(QStringLiteral("⚠️ 注意：区块链存证一图一证"), chain_row);
    blockchain_warning_->setObjectName(QStringLiteral("blockchainWarning"));
    blockchain_warning_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    blockchain_warning_->hide();
    chain_layout->addSpacing(8);
    chain_layout->addWidget(blockchain_warning_, 0, Qt::AlignVCenter);
    chain_layout->addStretch();
    layout->addWidget(chain_row);
    connect(blockchain_check_, &QCheckBox::toggled, this, &BatchEmbedPage::on_blockchain_toggled);

    embed_btn_ = new QPushButton(QStringLiteral("一键批量加密"));
    embed_btn_->setObjectName(QStringLiteral("primaryButton"));
    embed_btn_->setCursor(Qt::PointingHandCursor);
    connect(embed_btn_, &QPushButton::clicked, this, [this] { emit embed_clicked(); });
    layout->addWidget(embed_btn_);

    auto* status_block = new QVBoxLayout;
    status_block->setSpacing(6);
    status_label_ = new QLabel(IDLE_STATUS);
    status_label_->setObjectName(QStringLiteral("statusLabel"));
    // It may show file counts only, but never reads anything as markup.
    status_label_->setTextFormat(Qt::PlainText);
    status_block->addWidget(status_label_);
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    // Its place is kept while it is hidden: the page does not jump when a
    // run shows it.
    QSizePolicy bar_policy = progress_->sizePolicy();
    bar_policy.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(bar_policy);
    progress_->hide();
    status_block->addWidget(progress_);
    layout->addLayout(status_block);

    layout->addStretch();

    connect(drop_zone_, &DropZone::files_dropped, this,
            [this] { clear_answered_prompt(NEED_IMAGES_STATUS); });
    connect(secret_input_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty())
            clear_answered_prompt(NEED_SIGNATURE_STATUS);
    });
}

void BatchEmbedPage::set_running(bool running)
{
    running_ = running;
    embed_btn_->setEnabled(!running);
}

void BatchEmbedPage::reveal_progress()
{
    reveal_in_scroll_area(progress_);
}

void BatchEmbedPage::clear_answered_prompt(const QString& prompt)
{
    if (!running_ && status_label_->text() == prompt)
        status_label_->setText(IDLE_STATUS);
}

void BatchEmbedPage::on_blockchain_toggled(bool checked)
{
    blockchain_warning_->setVisible(checked);
    // The warning pushes the start button down: on a short window it is
    // scrolled back into view rather than left cut at the body's edge.
    if (checked)
        reveal_in_scroll_area(embed_btn_);
}

}  // namespace tessivo::gui
