// The work area of the main window: the page stack on the work surface above
// the log panel, and how the splitter between them is divided per page.
#include "gui/main_window.h"

#include "gui/log_splitter_rules.h"
#include "gui/main_window_constants.h"
#include "gui/pages/batch_embed_page.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/pages/extract_page.h"
#include "gui/pages/rights_report_page.h"
#include "gui/pages/image_trace_page.h"
#include "gui/pages/judicial_forensics_page.h"
#include "gui/pages/legal_notice_page.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/widgets/log_panel.h"
#include "gui/widgets/work_surface.h"

#include <QLabel>
#include <QLayout>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tessivo::gui {

namespace {

// The page body in a frameless scroll area of its own: on a short window the
// body scrolls below the header rather than squeezing its controls together.
QScrollArea* scrolled_body(QWidget* body)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    // Both show the work surface beneath (setWidget turns filling on).
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    return scroll;
}

// A page of the stack: its header, then its body taking the rest of the height.
QWidget* page_of(QWidget* header, QWidget* body, int spacing = 14)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(header);
    layout->addWidget(body, 1);
    return page;
}

int preferred_height_for_width(const QLayout& layout, int width)
{
    return layout.hasHeightForWidth() ? layout.totalHeightForWidth(width) : layout.totalSizeHint().height();
}

// The content height below which the scroll area scrolls: like the scroll
// area itself, the height for its width when the content has one, otherwise
// its smallest height. The width is taken with the scroll bar beside it: a
// scroll area that shows its bar measures its content at that width.
int unscrolled_content_height(const QScrollArea& scroll)
{
    const QWidget* content = scroll.widget();
    if (content->hasHeightForWidth()) {
        const int width = scroll.maximumViewportSize().width() - scroll.verticalScrollBar()->sizeHint().width();
        return content->heightForWidth(width);
    }
    return content->minimumSizeHint().expandedTo(content->minimumSize()).height();
}

// The height at which the widget shows each of its parts at its preferred
// height, a scrolled body with the whole of its content.
int unscrolled_height(const QWidget& widget)
{
    const QLayout* layout = widget.layout();
    if (!layout)
        return widget.sizeHint().height();
    int height = preferred_height_for_width(*layout, widget.width());
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        const auto* scroll = qobject_cast<const QScrollArea*>(item->widget());
        if (!scroll || scroll->isHidden() || !scroll->widget())
            continue;
        height += std::max(0, unscrolled_content_height(*scroll) - item->sizeHint().height());
    }
    return height;
}

// The height the work surface needs to show page stack_index without
// scrolling: what the page wants and what the surface puts around it. Zero
// for a page that is not the current one, which has not been laid out at the
// surface's width.
int work_surface_height_wanted(const QWidget* surface, const QStackedWidget* stack, int stack_index)
{
    if (!surface || !stack || stack->currentIndex() != stack_index || !stack->currentWidget())
        return 0;
    const QWidget& page = *stack->currentWidget();
    return unscrolled_height(page) + surface->height() - page.height();
}

}  // namespace

QWidget* MainWindow::build_content()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("contentPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(16);

    work_surface_ = new WorkSurface;
    auto* surface_layout = new QVBoxLayout(work_surface_);
    surface_layout->setContentsMargins(28, 26, 28, 26);
    surface_layout->setSpacing(0);

    // Pages are added in stack order, so that each one's position is its
    // NAV_ constant.
    stack_ = new QStackedWidget;
    for (int stack_index = 0; stack_index < NAV_PAGE_COUNT; ++stack_index) {
        QWidget* page = nullptr;
        if (stack_index == NAV_SINGLE)
            page = page_single_evidence();
        else if (stack_index == NAV_EVIDENCE)
            page = page_evidence();
        else if (stack_index == NAV_EMBED)
            page = page_embed();
        else if (stack_index == NAV_EXTRACT)
            page = page_extract();
        else if (stack_index == NAV_RIGHTS)
            page = page_rights_report();
        else if (stack_index == NAV_FORENSICS)
            page = page_judicial_forensics();
        else if (stack_index == NAV_LEGAL)
            page = page_legal_compliance();
        else if (stack_index == NAV_QUARVO)
            page = quarvo_page_ = new QuarvoPage(*api_client_, this);
        Q_ASSERT(page);
        stack_->addWidget(page);
    }
    surface_layout->addWidget(stack_);

    log_panel_ = new LogPanel;
    log_panel_->setMinimumHeight(LOG_PANEL_MIN_DEFAULT);
    work_surface_->setMinimumHeight(WORK_SURFACE_MIN_HEIGHT);

    content_splitter_ = new QSplitter(Qt::Vertical, panel);
    content_splitter_->setObjectName(QStringLiteral("contentSplitter"));
    content_splitter_->setChildrenCollapsible(false);
    content_splitter_->setHandleWidth(CONTENT_SPLITTER_HANDLE_WIDTH);
    content_splitter_->addWidget(work_surface_);
    content_splitter_->addWidget(log_panel_);
    content_splitter_->setCollapsible(0, false);
    content_splitter_->setCollapsible(1, false);
    content_splitter_->setStretchFactor(0, WORK_STRETCH_DEFAULT);
    content_splitter_->setStretchFactor(1, LOG_STRETCH);
    content_splitter_->setSizes({CONTENT_SPLITTER_INITIAL_WORK, CONTENT_SPLITTER_INITIAL_LOG});
    connect(content_splitter_, &QSplitter::splitterMoved, this, &MainWindow::on_content_splitter_moved);

    layout->addWidget(content_splitter_, 1);
    return panel;
}

QWidget* MainWindow::page_header(const QString& title, const QString& desc)
{
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* title_label = new QLabel(title, header);
    title_label->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(title_label);
    auto* desc_label = new QLabel(desc, header);
    desc_label->setObjectName(QStringLiteral("pageDesc"));
    layout->addWidget(desc_label);
    return header;
}

QWidget* MainWindow::page_single_evidence()
{
    single_evidence_widget_ = new SingleEvidencePage;
    connect(single_evidence_widget_, &SingleEvidencePage::signature_help_clicked, this,
            &MainWindow::on_single_evidence_signature_help_clicked);
    return page_of(page_header(QStringLiteral("极速快捷存证"),
                               QStringLiteral("单图快捷区块链电子数据保全（含隐藏水印注入 + 至信链存证 + 证书）。")),
                   single_evidence_widget_, 10);
}

QWidget* MainWindow::page_evidence()
{
    evidence_table_ = new EvidenceManagementPage;
    return page_of(page_header(QStringLiteral("存证证书管理"),
                               QStringLiteral("本地区块链存证档案（evidence.db），与 PDF 维权报告、蚂蚁链证书页联动。")),
                   evidence_table_);
}

QWidget* MainWindow::page_embed()
{
    embed_page_ = new BatchEmbedPage;
    connect(embed_page_, &BatchEmbedPage::secret_input_help_clicked, this,
            &MainWindow::on_secret_input_help_clicked);
    connect(embed_page_, &BatchEmbedPage::blockchain_evidence_help_clicked, this,
            &MainWindow::on_blockchain_evidence_help_clicked);
    return page_of(page_header(QStringLiteral("隐藏水印注入"),
                               QStringLiteral("批量为商品主图嵌入不可见防伪暗号，便于后续维权举证。")),
                   scrolled_body(embed_page_));
}

QWidget* MainWindow::page_extract()
{
    extract_page_ = new ExtractPage;
    connect(extract_page_, &ExtractPage::extract_evidence_help_clicked, this,
            &MainWindow::on_extract_evidence_help_clicked);
    return page_of(page_header(QStringLiteral("一键溯源提取"),
                               QStringLiteral("上传疑似盗图即可隐藏水印提取，无需预知原始暗号（定长 512 bits 协议）。")),
                   scrolled_body(extract_page_));
}

QWidget* MainWindow::page_judicial_forensics()
{
    forensics_widget_ = new JudicialForensicsPage;
    return page_of(page_header(QStringLiteral("云端可信数据保全"),
                               QStringLiteral("高价值云端可信数据保全 · 云端可信环境自动化取证")),
                   forensics_widget_);
}

QWidget* MainWindow::page_legal_compliance()
{
    return page_of(page_header(QStringLiteral("法律合规说明"),
                               QStringLiteral("区块链电子数据保全的法律效力与技术合规说明（只读）。")),
                   new LegalCompliancePage);
}

QWidget* MainWindow::page_rights_report()
{
    rights_report_widget_ = new RightsReportWidget;
    return page_of(page_header(QStringLiteral("出具维权报告"),
                               QStringLiteral("上传原创原图与涉嫌盗图，经双向隐藏水印特征比对后自动生成 PDF 技术分析报告。")),
                   scrolled_body(rights_report_widget_));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!content_splitter_initialized_) {
        content_splitter_initialized_ = true;
        QTimer::singleShot(0, this, &MainWindow::sync_content_splitter_sizes);
    }
}

void MainWindow::apply_log_panel_layout_for_stack(int stack_index)
{
    const LogPanelLayout layout = log_panel_layout_for_stack(stack_index);
    log_panel_->setMinimumHeight(layout.min_height);
    if (!content_splitter_)
        return;
    content_splitter_->setStretchFactor(0, stack_index == NAV_SINGLE ? WORK_STRETCH_SINGLE
                                                                     : WORK_STRETCH_DEFAULT);
    content_splitter_->setStretchFactor(1, LOG_STRETCH);
    const int total = content_splitter_->height();
    if (total <= 0)
        return;
    const int handle = content_splitter_->handleWidth();
    QList<int> sizes = split_sizes_for_layout(total, handle, layout);
    // On a short window the log panel gives way, down to the least that its
    // title and console need, until the work surface shows its page without
    // scrolling.
    const int wanted = work_surface_height_wanted(work_surface_, stack_, stack_index);
    if (shows_log_panel(stack_index) && sizes[0] < wanted) {
        const int log_h = std::max(log_panel_->minimumSizeHint().height(), total - handle - wanted);
        log_panel_->setMinimumHeight(std::min(layout.min_height, log_h));
        sizes = {std::max(WORK_SURFACE_MIN_HEIGHT, total - handle - log_h), log_h};
    }
    content_splitter_->setSizes(sizes);
}

void MainWindow::sync_content_splitter_sizes()
{
    apply_log_panel_layout_for_stack(stack_ ? stack_->currentIndex() : -1);
}

void MainWindow::expand_work_surface_for_quarvo()
{
    if (!content_splitter_)
        return;
    const int total = content_splitter_->height();
    if (total <= 0)
        return;
    content_splitter_->setSizes(expanded_work_surface_sizes(total, content_splitter_->handleWidth()));
}

void MainWindow::on_content_splitter_moved(int /*pos*/, int /*index*/)
{
    if (!content_splitter_)
        return;
    const auto corrected = corrected_drag_sizes(content_splitter_->sizes(), log_panel_->minimumHeight());
    if (corrected)
        content_splitter_->setSizes(*corrected);
}

}  // namespace tessivo::gui
