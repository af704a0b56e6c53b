/*
 * Builds the tracing page and keeps its console, report preview and action buttons in shape, while
 * the trace itself runs in the workflow that the buttons are connected to. The constructor makes
 * the workflow and the manual review launcher first, then the left column, then the right panel,
 * because each step uses pointers set by the one before. Text reaches the screen through
 * append_log and show_report_preview, which bound it first. A resize of the page changes the
 * console's height limit, and a resize of the action bar can rearrange its buttons, which changes
 * that limit again.
 */
#include "gui/pages/image_trace_page.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/desktop.h"
#include "gui/dialogs/manual_review_launcher.h"
#include "gui/pages/trace_history_page.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/trace_thumbnail_panel.h"
#include "gui/workflows/image_trace_workflow.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

constexpr int LEFT_COLUMN_WIDTH = 320;
constexpr int CONSOLE_HEIGHT_RESERVE = 56;
constexpr int CONSOLE_HEIGHT_MARGIN = 48;
// The action bar: its buttons' height, the gap between them and the bar's
// height for one row.
constexpr int ACTION_BUTTON_HEIGHT = 44;
constexpr int ACTION_SPACING = 12;
constexpr int ACTION_ROW_HEIGHT = 50;

// A document that never loads a resource: Markdown from the service may
// name local files or remote images, and none of them is fetched.
class ResourceFreeDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // QTextDocument calls this for a resource it does not hold yet; the invalid value means an
    // image named in the Markdown stays unloaded.
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// Turns every link that is not an http(s) address with a host into plain text.
void drop_unsafe_links(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            // Strict parsing gives an invalid URL for a malformed address, where the tolerant
            // default would try to repair it, so the check judges the address as it was written.
            if (is_openable_web_url(QUrl(format.anchorHref(), QUrl::StrictMode)))
                continue;
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // Working on a copy keeps the fragment's other properties, such as bold or font size;
            // just the three anchor properties are cleared.
            QTextCharFormat plain = format;
            plain.setAnchor(false);
            plain.setAnchorHref(QString());
            plain.setAnchorNames({});
            cursor.setCharFormat(plain);
        }
    }
}

QPushButton* action_button(const QString& text, const char* object_name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setMinimumHeight(ACTION_BUTTON_HEIGHT);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

QuarvoPage::QuarvoPage(const api_client::PayApiClient& api_client, QWidget* parent)
    : QWidget(parent), api_client_(api_client)
{
    setObjectName(QStringLiteral("quarvoPage"));
    // Comes before the two build functions, which connect buttons straight to the workflow and the
    // launcher.
    workflow_ = new ImageTraceWorkflow(*this);
    // The lambda fetches the report when the launcher asks for it, so the launcher sees the
    // workflow's present report and not one copied at construction.
    manual_review_ = new ManualReviewLauncher(
        *this, api_client_, [this] { return workflow_->current_report_md(); }, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    inner_stack_ = new QStackedWidget(this);
    trace_panel_ = new QWidget;
    auto* root = new QHBoxLayout(trace_panel_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(20);
    // The left column has to come first: it creates history_btn_, which the right panel then
    // places in its header.
    QWidget* left = build_left_column();
    QWidget* right = build_right_panel();
    root->addWidget(left);
    root->addWidget(right, 1);

    history_page_ = new QuarvoHistoryPage(api_client_, this);
    connect(history_page_, &QuarvoHistoryPage::back_requested, this, &QuarvoPage::show_trace_page);
    inner_stack_->addWidget(trace_panel_);
    inner_stack_->addWidget(history_page_);
    inner_stack_->setCurrentIndex(0);
    outer->addWidget(inner_stack_);
}

QuarvoPage::~QuarvoPage()
{
    // The history page stops its own workers; the trace worker is the workflow's.
    workflow_->release_workers();
}

QWidget* QuarvoPage::build_left_column()
{
    auto* left_wrap = new QWidget;
    auto* left = new QVBoxLayout(left_wrap);
    left->setSpacing(16);
    left->addStretch(1);

    thumb_ = new QuarvoThumbPanel;
    connect(thumb_, &QuarvoThumbPanel::clicked, workflow_, &ImageTraceWorkflow::pick_image_file);
    // Queued: a refusal's warning opens after the drop has ended, not inside it.
    connect(thumb_, &QuarvoThumbPanel::file_selected, workflow_, &ImageTraceWorkflow::load_image_file,
            Qt::QueuedConnection);
    left->addWidget(thumb_, 0, Qt::AlignHCenter);

    history_btn_ = new QPushButton(QStringLiteral("溯源历史"));
    history_btn_->setObjectName(QStringLiteral("secondaryButton"));
    history_btn_->setCursor(Qt::PointingHandCursor);
    connect(history_btn_, &QPushButton::clicked, this, &QuarvoPage::show_history_page);

    agreement_checkbox_ = new StyledCheckBox(
        QStringLiteral("我已阅读并同意《用户服务协议》与《隐私政策》，承诺合法使用。"));
    agreement_checkbox_->setObjectName(QStringLiteral("quarvoAgreement"));
    agreement_checkbox_->setChecked(false);
    // The agreement is wider than the column: it goes on to a second line.
    agreement_checkbox_->set_word_wrap(true);
    left->addWidget(agreement_checkbox_);

    start_btn_ = new QPushButton(QStringLiteral("启动深度溯源"));
    start_btn_->setObjectName(QStringLiteral("primaryButton"));
    start_btn_->setMinimumHeight(48);
    start_btn_->setCursor(Qt::PointingHandCursor);
    connect(start_btn_, &QPushButton::clicked, workflow_, &ImageTraceWorkflow::on_start_trace);
    left->addWidget(start_btn_);
    left->addStretch(1);
    left_wrap->setFixedWidth(LEFT_COLUMN_WIDTH);
    return left_wrap;
}

QWidget* QuarvoPage::build_right_panel()
{
    auto* right_wrap = new QWidget;
    right_wrap->setObjectName(QStringLiteral("quarvoRightPanel"));
    auto* right = new QVBoxLayout(right_wrap);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);

    auto* station_header = new QHBoxLayout;
    auto* station_title = new QLabel(QStringLiteral("透明化工作站 · 溯源引擎日志"));
    station_title->setObjectName(QStringLiteral("quarvoStationTitle"));
    station_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    station_header->addWidget(station_title);
    station_header->addStretch();
    station_header->addWidget(history_btn_);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("quarvoProgress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(true);
    progress_->setFormat(QStringLiteral("%p%"));
    progress_->setFixedHeight(16);
    progress_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    console_ = new QTextEdit;
    console_->setObjectName(QStringLiteral("quarvoEngineLog"));
    console_->setReadOnly(true);
    console_->setAcceptRichText(false);
    console_->setMinimumHeight(CONSOLE_MIN_HEIGHT);
    console_->setMaximumHeight(CONSOLE_INITIAL_MAX_HEIGHT);
    // Beyond the limit the document drops its oldest blocks. A message of four lines takes four
    // blocks, so 125 such messages fill the 500.
    console_->document()->setMaximumBlockCount(CONSOLE_MAX_BLOCKS);
    console_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    console_->setFont(font);
    append_log(QStringLiteral("[系统] 溯源工作站就绪，等待上传图片…"));

    preview_title_ = new QLabel(QStringLiteral("报告摘要预览"));
    preview_title_->setObjectName(QStringLiteral("quarvoPreviewTitle"));
    preview_title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    report_preview_ = new QTextEdit;
    report_preview_->setObjectName(QStringLiteral("quarvoReportPreview"));
    // The document is a child of the preview and is destroyed with it. It has to be in place
    // before show_report_preview first runs, since that function fills whatever document the
    // preview holds.
    report_preview_->setDocument(new ResourceFreeDocument(report_preview_));
    report_preview_->setReadOnly(true);
    report_preview_->setPlaceholderText(
        QStringLiteral("溯源完成后，此处将显示报告摘要（完整内容可导出 PDF）"));
    report_preview_->setMinimumHeight(100);
    report_preview_->setMaximumHeight(200);
    preview_title_->hide();
    report_preview_->hide();

    action_bar_ = new QWidget;
    action_bar_->setObjectName(QStringLiteral("quarvoActionBar"));
    action_bar_->setFixedHeight(ACTION_ROW_HEIGHT);
    action_bar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The filter is installed before the buttons exist, so arrange_action_bar has to cope with
    // null button pointers.
    action_bar_->installEventFilter(this);
    btn_export_pdf_ = action_button(QStringLiteral("📥 一键导出 PDF 技术分析报告"),
                                    "quarvoExportPdfBtn", action_bar_);
    connect(btn_export_pdf_, &QPushButton::clicked, workflow_, &ImageTraceWorkflow::export_pdf);
    btn_export_pdf_->setEnabled(false);
    btn_manual_review_ = action_button(QStringLiteral("⚠️ 申请人工深度研判"),
                                       "quarvoManualReviewBtn", action_bar_);
    connect(btn_manual_review_, &QPushButton::clicked, manual_review_,
            &ManualReviewLauncher::on_manual_review);
    btn_manual_review_->setEnabled(false);
    new_trace_btn_ = action_button(QStringLiteral("开始新的溯源"), "secondaryButton", action_bar_);
    connect(new_trace_btn_, &QPushButton::clicked, workflow_,
            &ImageTraceWorkflow::on_new_trace_session);
    // Its place is kept while it is hidden: the buttons beside it never
    // move under the pointer when it appears.
    QSizePolicy keeps_place = new_trace_btn_->sizePolicy();
    keeps_place.setRetainSizeWhenHidden(true);
    new_trace_btn_->setSizePolicy(keeps_place);
    new_trace_btn_->hide();
    // Gives the buttons a first layout from the width the bar has before it is shown; later resize
    // events of the bar correct it through eventFilter.
    arrange_action_bar();

    right->addLayout(station_header);
    right->addWidget(progress_);
    right->addWidget(console_, 1);
    right->addWidget(preview_title_);
    right->addWidget(report_preview_);
    right->addWidget(action_bar_);
    // Height the console may not take stays below the buttons, not between the parts.
    right->addStretch();
    return right_wrap;
}

void QuarvoPage::show_trace_page()
{
    inner_stack_->setCurrentWidget(trace_panel_);
}

void QuarvoPage::show_history_page()
{
    inner_stack_->setCurrentWidget(history_page_);
}

QString QuarvoPage::console_text(const QString& message)
{
    return utils::shown_lines(message, CONSOLE_MESSAGE_LINES);
}

void QuarvoPage::append_log(const QString& message)
{
    QTextDocument* document = console_->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // Read before anything is inserted: the first message goes into the block an empty document
    // already has, so no blank line stands above it.
    const bool empty = document->isEmpty();
    if (!empty)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    else
        cursor.setCharFormat(QTextCharFormat());
    // insertText takes the text as plain characters, so markup in a message shows as typed, and a
    // line feed starts a new block.
    cursor.insertText(console_text(message));
    if (QScrollBar* bar = console_->verticalScrollBar())
        bar->setValue(bar->maximum());
}

void QuarvoPage::show_report_preview(const QString& markdown)
{
    // The text is cut before it is parsed, so the parser's work is bounded too. setMarkdown
    // replaces the former content.
    QTextDocument* document = report_preview_->document();
    // A preview: the whole report goes to the PDF export.
    document->setMarkdown(utils::shown_text(markdown, PREVIEW_MAX_CHARS, PREVIEW_MAX_LINES),
                          QTextDocument::MarkdownFeatures(
                                        QTextDocument::MarkdownDialectGitHub |
                                        QTextDocument::MarkdownNoHTML));
    // Links exist as anchors only once the Markdown is parsed, so this pass has to follow
    // setMarkdown each time.
    drop_unsafe_links(*document);
}

QThread* QuarvoPage::running_trace_worker() const
{
    return workflow_->running_worker();
}

bool QuarvoPage::eventFilter(QObject* watched, QEvent* event)
{
    // The bar already has its new width when this event arrives, so arrange_action_bar can read it
    // from the widget.
    if (watched == action_bar_ && event->type() == QEvent::Resize)
        arrange_action_bar();
    return QWidget::eventFilter(watched, event);
}

void QuarvoPage::arrange_action_bar()
{
    if (!action_bar_ || !btn_export_pdf_ || !btn_manual_review_ || !new_trace_btn_)
        return;
    // One row where the buttons' texts fit side by side; otherwise the export
    // takes a row of its own above the others, none of them cut. The third
    // button counts whether it shows or not, so that it appears in a place
    // kept for it.
    const int wanted = btn_export_pdf_->sizeHint().width() + ACTION_SPACING +
                       btn_manual_review_->sizeHint().width() + ACTION_SPACING + new_trace_btn_->sizeHint().width();
    // The sum includes both gaps. With buttons wanting 300, 200 and 140 pixels it is 300 + 12 +
    // 200 + 12 + 140 = 664: a bar of 664 gets one row, one of 663 gets two.
    const bool one_row = wanted <= action_bar_->width();
    const bool first = !action_layout_;
    const int arrangement = one_row ? 1 : 0;
    // An unchanged arrangement ends here. That also stops a loop: setFixedHeight below resizes the
    // bar and so leads back into this function, which by then finds action_arrangement_ already
    // set.
    if (!first && arrangement == action_arrangement_)
        return;
    action_arrangement_ = arrangement;
    // A widget holds one layout at a time, so the old grid must go before the new one can be
    // installed. Deleting it leaves the buttons alive, as they are children of the bar; the first
    // time the pointer is null and nothing happens.
    delete action_layout_;
    action_layout_ = new QGridLayout(action_bar_);
    action_layout_->setContentsMargins(0, 0, 0, 0);
    action_layout_->setHorizontalSpacing(ACTION_SPACING);
    action_layout_->setVerticalSpacing(ACTION_SPACING);
    if (one_row) {
        action_layout_->addWidget(btn_export_pdf_, 0, 0);
        action_layout_->addWidget(btn_manual_review_, 0, 1);
        action_layout_->addWidget(new_trace_btn_, 0, 2);
        action_layout_->setColumnStretch(0, 3);
        action_layout_->setColumnStretch(1, 2);
        action_layout_->setColumnStretch(2, 2);
        action_bar_->setFixedHeight(ACTION_ROW_HEIGHT);
    } else {
        action_layout_->addWidget(btn_export_pdf_, 0, 0, 1, 2);
        action_layout_->addWidget(btn_manual_review_, 1, 0);
        action_layout_->addWidget(new_trace_btn_, 1, 1);
        action_layout_->setColumnStretch(0, 1);
        action_layout_->setColumnStretch(1, 1);
        // One row's height plus a gap and a second button: 50 + 12 + 44 = 106 pixels.
        action_bar_->setFixedHeight(ACTION_ROW_HEIGHT + ACTION_SPACING + ACTION_BUTTON_HEIGHT);
    }
    // A bar of another height leaves the console another share; the first
    // arrangement keeps the console's initial bound.
    if (!first)
        sync_console_height();
}

void QuarvoPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sync_console_height();
}

void QuarvoPage::sync_console_height()
{
    if (!action_bar_ || !console_ || !progress_)
        return;
    // With a single button row this is 50 + 16 + 56 = 122, with two rows 106 + 16 + 56 = 178. The
    // bar's height is read live, so a rearranged bar must have its new height before this runs.
    const int reserved = action_bar_->height() + progress_->height() + CONSOLE_HEIGHT_RESERVE;
    // One row takes 122 + 48 = 170 off the page's height. A page 400 high gives the console 230;
    // at 300 the result of 130 is raised to 140, and at 500 the 330 is lowered to 280. With two
    // rows a page of 400 leaves 174.
    const int max_h =
        std::min(std::max(CONSOLE_MIN_HEIGHT, height() - reserved - CONSOLE_HEIGHT_MARGIN),
                 CONSOLE_MAX_HEIGHT);
    console_->setMaximumHeight(max_h);
}

}  // namespace tessivo::gui
