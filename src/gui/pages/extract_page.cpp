/*
 * Stacks the extraction page from top to bottom: drop section, guide text, button row, caption,
 * result label and a closing stretch. The page does no extraction itself. A click on either button
 * leaves as one of its two signals, and the section and the result label are handed out through
 * accessors to be read and filled from outside. In the column only the drop section has a stretch
 * factor, so it is the part that grows and shrinks with the window.
 */
#include "gui/pages/extract_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "gui/widgets/drop_zone.h"
#include "gui/widgets/extract_drop_section.h"
#include "gui/widgets/info_button.h"
#include "gui/widgets/result_label.h"
#include "gui/widgets/scroll_reveal.h"

namespace tessivo::gui {

const QString ExtractPage::GUIDE_HTML = QStringLiteral(
    "<div style='line-height: 1.45;'><span style='color: #0f172a; font-weight: bold;'>如何提高溯源提取成功率？</span>"
    "<br/><span style='color: #64748b; font-size: 12px;'>为保证电子签名的精准提取，请在取证时遵循以下原则：</span>"
    "<br/><span style='color: #334155;'>· 推荐操作：直接「另存为」或下载涉嫌侵权的图片；即使图片被平台严重压缩或转换格式，系统依然能精准溯源。</span>"
    "<br/><span style='color: #334155;'>· 全屏保存：如遇无法下载的图片，请确保截图时完全贴合图片边缘，保留图像的主体全貌。</span>"
    "<br/><span style='color: #334155;'>· 错误操作：请勿使用只框选图片一小部分的截图，或带有大量多余背景（如网页黑边、软件滚动条）的截图，会导致像素矩阵错位，引发提取失败。</span></div>");

ExtractPage::ExtractPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Close enough that the page, its result box included, fits a laptop
    // screen without scrolling.
    layout->setSpacing(10);

    // The zone takes the free height first, up to its usual height, and
    // gives way down to DROP_MIN_HEIGHT before the page has to scroll.
    extract_section_ = new ExtractDropSection;
    // The minimum height and the expanding policy go to the zone inside the section, while the
    // stretch factor goes to the section itself.
    DropZone* zone = extract_section_->drop_zone;
    zone->setMinimumHeight(DROP_MIN_HEIGHT);
    zone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(extract_section_, 1);

    auto* guide = new QLabel;
    guide->setObjectName(QStringLiteral("extractGuideHint"));
    guide->setWordWrap(true);
    guide->setTextFormat(Qt::RichText);
    guide->setText(GUIDE_HTML);
    layout->addWidget(guide);

    auto* button_row = new QWidget(this);
    auto* row_layout = new QHBoxLayout(button_row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(8);
    extract_btn_ = new QPushButton(QStringLiteral("一键提取电子签名"), button_row);
    extract_btn_->setObjectName(QStringLiteral("primaryButton"));
    extract_btn_->setCursor(Qt::PointingHandCursor);
    connect(extract_btn_, &QPushButton::clicked, this, [this] { emit extract_clicked(); });
    row_layout->addWidget(extract_btn_, 1);
    help_btn_ = info_button(QStringLiteral("最佳举证姿势说明"), button_row);
    connect(help_btn_, &QPushButton::clicked, this, [this] { emit extract_evidence_help_clicked(); });
    row_layout->addWidget(help_btn_, 0, Qt::AlignVCenter);
    layout->addWidget(button_row);

    auto* caption = new QLabel(QStringLiteral("提取结果"));
    caption->setObjectName(QStringLiteral("guideText"));
    layout->addWidget(caption);

    result_label_ = new ResultLabel;
    layout->addWidget(result_label_);

    // With factor 0 this spacer gets only the height that the section with factor 1 leaves over,
    // which keeps the parts of a tall page together at the top.
    layout->addStretch();
}

void ExtractPage::reveal_result()
{
    // Passes the label, not the page, so that the scrolling ends at the result box.
    reveal_in_scroll_area(result_label_);
}

}  // namespace tessivo::gui
