/*
 * Lays out two image columns, an agreement box, a button, a status line and a progress bar, and
 * lets a caller run the report through them. A dropped file stays in its zone, where the path
 * getters read it on demand, and a click on the button goes out as generate_clicked(). The caller
 * then brackets the run with set_busy(true) and set_busy(false), and reports through
 * set_progress() and set_status(). The busy flag is shared: it decides whether the columns accept
 * picks and whether a new status scrolls into view.
 */
#include "gui/pages/rights_report_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/widgets/drop_selection_gate.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/operation_guide.h"
#include "gui/widgets/scroll_reveal.h"
#include "gui/widgets/styled_check_box.h"

namespace tessivo::gui {

namespace {

// A drop column; its zone asks it whether a pick is allowed, which it is
// while the page is not busy.
class DropColumn : public QFrame, public DropSelectionGate {
public:
    // Holds the page by reference and asks it at the time of each pick, so the column has no busy
    // state of its own to keep in step. It can be built inside the page's constructor because
    // busy_ already has its initial value by then.
    explicit DropColumn(const RightsReportWidget& page) : page_(page) {}
    bool accepts_drop_selection() const override { return !page_.is_busy(); }

private:
    const RightsReportWidget& page_;
};

}  // namespace

const QString RightsReportWidget::GUIDE_TEXT =
    QStringLiteral("操作两步曲：上传原创原图 → 上传涉嫌盗图 → 双向隐藏水印溯源分析并出具 PDF 报告");
const QString RightsReportWidget::AGREEMENT_TEXT =
    QStringLiteral("我已阅读并同意《用户服务协议》与《隐私政策》，承诺合法使用。");
const QString RightsReportWidget::IDLE_BUTTON_TEXT = QStringLiteral("开始双向溯源分析并出具 PDF 技术分析报告");
const QString RightsReportWidget::BUSY_BUTTON_TEXT = QStringLiteral("正在双向溯源分析并生成 PDF，请稍候…");
const QString RightsReportWidget::EMPTY_PATH_TEXT = QStringLiteral("未选择图片");
const QString RightsReportWidget::INITIAL_STATUS = QStringLiteral("请上传左右两侧检材后点击上方按钮");

RightsReportWidget::RightsReportWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rightsReportPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // Created without a parent; adding it to the page's layout makes the page its owner.
    layout->addWidget(new OperationGuide(GUIDE_TEXT));

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Equal stretch factors give both columns the same share of the width.
    row->addWidget(build_drop_column(QStringLiteral("第一步：上传原创原图 (必须)"),
                                     QStringLiteral("点击或拖拽原创原图至此"), /*is_original=*/true),
                   1);
    row->addWidget(build_drop_column(QStringLiteral("第二步：上传涉嫌盗图 (必须)"),
                                     QStringLiteral("点击或拖拽涉嫌盗图至此"), /*is_original=*/false),
                   1);
    layout->addLayout(row);

    agreement_checkbox_ = new StyledCheckBox(AGREEMENT_TEXT, this);
    agreement_checkbox_->setObjectName(QStringLiteral("rightsReportAgreement"));
    layout->addWidget(agreement_checkbox_);

    generate_btn_ = new QPushButton(IDLE_BUTTON_TEXT, this);
    generate_btn_->setObjectName(QStringLiteral("rightsReportPrimaryButton"));
    generate_btn_->setCursor(Qt::PointingHandCursor);
    // Forwarded without any check: the click is reported even with no image chosen or the
    // agreement box unticked, so the receiver has to test both.
    connect(generate_btn_, &QPushButton::clicked, this, [this] { emit generate_clicked(); });
    layout->addWidget(generate_btn_);

    status_label_ = new QLabel(INITIAL_STATUS, this);
    status_label_->setObjectName(QStringLiteral("rightsReportStatus"));
    status_label_->setWordWrap(true);
    // Paths and server texts appear here: never read as markup.
    status_label_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_label_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("rightsReportProgress"));
    // The thin bar has no room for a percentage: the status line says it.
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    // Stays hidden until set_busy(true) shows it.
    progress_->hide();
    layout->addWidget(progress_);

    layout->addStretch();
}

// Builds one side and stores its zone and label in the members for that side. Both sides must be
// built before the path getters or reset_uploads() are used, since these dereference the members
// without a null test.
QWidget* RightsReportWidget::build_drop_column(const QString& title, const QString& hint, bool is_original)
{
    // Has no parent yet; the page becomes its owner when the constructor adds the row to the
    // page's layout.
    auto* column = new DropColumn(*this);
    column->setObjectName(QStringLiteral("rightsDropColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);

    auto* title_label = new QLabel(title, column);
    title_label->setObjectName(QStringLiteral("rightsDropTitle"));
    layout->addWidget(title_label);

    auto* zone = new DropZone(hint, DropZone::DEFAULT_SECONDARY, {.single_file = true, .parent = column});
    layout->addWidget(zone);

    auto* path_label = new QLabel(EMPTY_PATH_TEXT, column);
    path_label->setObjectName(QStringLiteral("extractPathLabel"));
    path_label->setWordWrap(true);
    path_label->setTextFormat(Qt::PlainText);
    layout->addWidget(path_label);

    // The slot needs only this side's label, so one static handler serves both columns. Passing
    // the page as context ends the connection when the page is destroyed.
    connect(zone, &DropZone::files_dropped, this,
            [path_label](const QStringList& paths) { on_file_dropped(paths, path_label); });
    if (is_original) {
        original_zone_ = zone;
        original_path_label_ = path_label;
    } else {
        suspect_zone_ = zone;
        suspect_path_label_ = path_label;
    }
    return column;
}

void RightsReportWidget::on_file_dropped(const QStringList& paths, QLabel* label)
{
    // Changes only what is displayed. The path used for the report is the one held by the zone.
    DropZone::show_first_path(paths, label);
}

std::optional<QString> RightsReportWidget::original_path() const
{
    // Asked of the zone on each call, so no second copy of the path can go stale.
    return original_zone_->first_path();
}

std::optional<QString> RightsReportWidget::suspect_path() const
{
    return suspect_zone_->first_path();
}

bool RightsReportWidget::is_agreement_accepted() const
{
    return agreement_checkbox_->isChecked();
}

void RightsReportWidget::set_busy(bool busy)
{
    // Set before anything else, so the columns already refuse picks while the widgets below
    // change.
    busy_ = busy;
    generate_btn_->setEnabled(!busy);
    generate_btn_->setText(busy ? BUSY_BUTTON_TEXT : IDLE_BUTTON_TEXT);
    if (busy) {
        // Showing the bar does not reset it; it starts from zero because the end of the previous
        // run cleared it.
        progress_->show();
        // On a short window the bar may lie below the fold of the page.
        reveal_in_scroll_area(progress_);
    } else {
        progress_->hide();
        progress_->setValue(0);
        // The run's outcome (or why it stopped) is read in the status line.
        reveal_in_scroll_area(status_label_);
    }
}

void RightsReportWidget::set_progress(int percent)
{
    // QProgressBar ignores values outside its range, so without the clamp a 120 would leave the
    // old value standing; here it shows 100, and -5 shows 0.
    progress_->setValue(std::clamp(percent, 0, 100));
}

void RightsReportWidget::set_status(const QString& text)
{
    // The order with set_busy(false) is free: a text set before it is revealed by that call, and a
    // text set after it is revealed here.
    status_label_->setText(text);
    // Read also where the page body is scrolled on a short window; during a
    // run the progress lines leave the page where the seller scrolled it.
    if (!busy_)
        reveal_in_scroll_area(status_label_);
}

void RightsReportWidget::reset_uploads()
{
    // The labels are reset separately because the drop handler leaves them alone when the list is
    // empty, so clearing a zone could not empty its label that way.
    original_zone_->reset();
    suspect_zone_->reset();
    original_path_label_->setText(EMPTY_PATH_TEXT);
    suspect_path_label_->setText(EMPTY_PATH_TEXT);
}

}  // namespace tessivo::gui
