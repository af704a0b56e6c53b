/*
 * Fills a table with recent tracing tasks fetched on a background thread, and runs another thread
 * for a PDF export the user confirms. Showing the page or pressing refresh leads to reload_table,
 * whose worker answers through on_loaded or on_load_error; both empty the table before filling it
 * again. An export button carries its task id into on_export_clicked, which asks for a target file
 * before it starts a worker. The two QPointer members serve as busy flags: each is set before its
 * thread starts and cleared when the finished signal arrives.
 */
#include "gui/pages/trace_history_page.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "gui/prompter.h"
#include "gui/widgets/plain_tooltip.h"
#include "gui/workers/trace_history_export_worker.h"
#include "gui/workers/trace_history_load_worker.h"
#include "gui/workers/trace_reply.h"
#include "gui/workflows/trace_report_save.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

const QString DASH = QStringLiteral("—");
// The limit applies to each worker in turn, so destroying the page while both a load and an export
// run can block the GUI thread for up to 4 seconds.
constexpr int DESTROY_WAIT_MS = 2000;
constexpr int TASK_ID_IN_NAME = 8;

// Seconds that QDateTime can place in the local calendar without overflow.
constexpr long long MAX_EPOCH_SECONDS = 253402300799LL;  // 9999-12-31 23:59:59 UTC

// The comparison is exact and case-sensitive, so on_loaded lowers the status first. An unknown key
// gives an empty string, which tells status_label to show the key itself.
QString status_key_label(const QString& status)
{
    if (status == QLatin1String("success"))
        return QStringLiteral("已完成");
    if (status == QLatin1String("failed"))
        return QStringLiteral("失败");
    if (status == QLatin1String("pending"))
        return QStringLiteral("排队中");
    if (status == QLatin1String("processing"))
        return QStringLiteral("分析中");
    return QString();
}

QString trimmed_text(const utils::Json& item, const char* key)
{
    return utils::strip_text(trace_reply::text_of_fields(item, {key}));
}

}  // namespace

const QStringList QuarvoHistoryPage::COLUMNS = {
    QStringLiteral("时间"), QStringLiteral("状态"), QStringLiteral("摘要"), QStringLiteral("操作")};

// The client is copied into the page, and each worker is built from that copy rather than from the
// caller's object.
QuarvoHistoryPage::QuarvoHistoryPage(const api_client::PayApiClient& api_client, QWidget* parent)
    : QWidget(parent), api_client_(api_client)
{
    setObjectName(QStringLiteral("quarvoHistoryPage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);

    auto* top = new QHBoxLayout;
    back_btn_ = new QPushButton(QStringLiteral("返回溯源"), this);
    back_btn_->setObjectName(QStringLiteral("secondaryButton"));
    back_btn_->setCursor(Qt::PointingHandCursor);
    connect(back_btn_, &QPushButton::clicked, this, &QuarvoHistoryPage::back_requested);
    top->addWidget(back_btn_);
    top->addSpacing(8);
    summary_label_ = new QLabel(QStringLiteral("最近 0 条溯源记录"), this);
    summary_label_->setObjectName(QStringLiteral("quarvoHistorySummary"));
    top->addWidget(summary_label_);
    top->addStretch();
    refresh_btn_ = new QPushButton(QStringLiteral("刷新列表"), this);
    refresh_btn_->setObjectName(QStringLiteral("secondaryButton"));
    refresh_btn_->setCursor(Qt::PointingHandCursor);
    connect(refresh_btn_, &QPushButton::clicked, this, &QuarvoHistoryPage::reload_table);
    top->addWidget(refresh_btn_);
    root->addLayout(top);

    auto* hint = new QLabel(QStringLiteral("仅展示") +
                                QStringLiteral("最近 10 次任务；PDF 在导出时由本机根据云端报告生成，不占用额外服务器存储。"),
                            this);
    hint->setObjectName(QStringLiteral("quarvoHistoryHint"));
    hint->setWordWrap(true);
    root->addWidget(hint);

    table_ = new QTableWidget(0, int(COLUMNS.size()), this);
    table_->setObjectName(QStringLiteral("quarvoHistoryTable"));
    table_->setHorizontalHeaderLabels(COLUMNS);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(false);
    table_->verticalHeader()->setVisible(false);
    table_->setWordWrap(false);
    QHeaderView* header = table_->horizontalHeader();
    header->setStretchLastSection(false);
    // Columns 0, 1 and 3 keep their set widths, 148 + 72 + 88 = 308 pixels together, and the
    // summary column takes whatever width is left.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::Fixed);
    table_->setColumnWidth(0, TIME_COL_WIDTH);
    table_->setColumnWidth(1, STATUS_COL_WIDTH);
    table_->setColumnWidth(3, ACTION_COL_WIDTH);
    root->addWidget(table_, 1);
}

QuarvoHistoryPage::~QuarvoHistoryPage()
{
    for (QThread* worker : running_workers()) {
        // Only children of the page need care here, because QObject's destructor deletes them
        // right after this body.
        if (worker->parent() != this)
            continue;  // released by the window's close already
        // This only sets a flag that the thread has to look at itself, so the wait below may run
        // out.
        worker->requestInterruption();
        // Destroying a QThread that still runs aborts the program. Without a parent the worker
        // survives the page, and its own finished connection to deleteLater remains in place to
        // dispose of it.
        if (!worker->wait(DESTROY_WAIT_MS))
            worker->setParent(nullptr);
    }
}

QList<QThread*> QuarvoHistoryPage::running_workers() const
{
    QList<QThread*> running;
    // A QPointer turns null once its worker is deleted, so a stale entry is skipped here instead
    // of being dereferenced.
    for (QThread* worker : {static_cast<QThread*>(load_worker_.data()),
                            static_cast<QThread*>(export_worker_.data())})
        if (worker && worker->isRunning())
            running.append(worker);
    return running;
}

void QuarvoHistoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The zero timer lets the show event finish before loading starts. With the page as context,
    // the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, &QuarvoHistoryPage::reload_table);
}

void QuarvoHistoryPage::reload_table()
{
    // A request made during a load is dropped, not queued; the running load fills the table.
    if (load_worker_ && load_worker_->isRunning())
        return;
    refresh_btn_->setEnabled(false);
    summary_label_->setText(QStringLiteral("正在加载…"));
    auto* worker = new QuarvoHistoryLoadWorker(api_client_, this);
    // The connections are made before start() so that a quick worker cannot emit unheard. The page
    // lives on the GUI thread, so results emitted from the worker's thread are queued and the
    // table is touched on the GUI thread only.
    connect(worker, &QuarvoHistoryLoadWorker::loaded, this, &QuarvoHistoryPage::on_loaded);
    connect(worker, &QuarvoHistoryLoadWorker::error, this, &QuarvoHistoryPage::on_load_error);
    connect(worker, &QThread::finished, this, &QuarvoHistoryPage::on_load_worker_finished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    load_worker_ = worker;
    worker->start();
}

void QuarvoHistoryPage::on_load_worker_finished()
{
    // This follows the thread's end after success and failure alike, so the refresh button comes
    // back in both cases.
    load_worker_ = nullptr;
    refresh_btn_->setEnabled(true);
}

QString QuarvoHistoryPage::status_label(const QString& status)
{
    if (status.isEmpty())
        return DASH;
    const QString label = status_key_label(status);
    return label.isEmpty() ? utils::shown_line(status, STATUS_SHOWN) : label;
}

// A float is cut toward zero, for example 1700000000.9 to 1700000000. A non-finite or too large
// one is turned away before the cast, since converting a double outside the range of long long is
// undefined. Booleans are caught before json_to_int and count as 0. Both 0 and -1 end up as a dash
// in format_time.
long long QuarvoHistoryPage::create_time_seconds(const utils::Json& value)
{
    if (value.is_number_float()) {
        const double seconds = value.get<double>();
        if (!std::isfinite(seconds) || std::fabs(seconds) > double(MAX_EPOCH_SECONDS))
            return -1;
        return static_cast<long long>(std::trunc(seconds));
    }
    if (value.is_boolean())
        return 0;
    return utils::json_to_int(value).value_or(0);
}

QString QuarvoHistoryPage::format_time(long long ts)
{
    // The upper bound is tested again because integers from json_to_int arrive unbounded. A stamp
    // in milliseconds such as 1700000000000 lies above the limit and shows a dash.
    if (ts <= 0 || ts > MAX_EPOCH_SECONDS)
        return DASH;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(ts).toLocalTime();
    if (!when.isValid())
        return DASH;
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void QuarvoHistoryPage::clear_table()
{
    // A placeholder may have joined all columns of row 0; the span is dropped so that the next
    // first row shows its own cells.
    table_->clearSpans();
    for (int row = 0; row < table_->rowCount(); ++row)
        for (int column = 0; column < table_->columnCount(); ++column)
            table_->removeCellWidget(row, column);
    table_->setRowCount(0);
}

void QuarvoHistoryPage::put_placeholder(int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // Enabled is the only flag left, so a placeholder can be neither selected nor edited. The
    // table owns the item once it is set.
    item->setFlags(Qt::ItemIsEnabled);
    table_->setItem(row, column, item);
}

// Expects clear_table to have run: setRowCount(1) on a filled table would keep row 0 together with
// its export button.
void QuarvoHistoryPage::put_spanning_placeholder(const QString& text)
{
    table_->setRowCount(1);
    table_->setRowHeight(0, ROW_MIN_HEIGHT);
    put_placeholder(0, 0, text);
    table_->setSpan(0, 0, 1, table_->columnCount());
}

void QuarvoHistoryPage::on_loaded(const nlohmann::ordered_json& items)
{
    // The page shows at most the entries it asked the server for.
    std::vector<const utils::Json*> rows;
    // Anything but an array leaves rows empty and leads to the placeholder. Entries that are not
    // objects are skipped and do not use up the limit. The pointers refer into items and are valid
    // only during this call.
    if (items.is_array())
        for (const utils::Json& item : items)
            if (item.is_object() && rows.size() < std::size_t(QuarvoHistoryLoadWorker::HISTORY_LIMIT))
                rows.push_back(&item);
    summary_label_->setText(QStringLiteral("最近 ") + QString::number(rows.size()) +
                            QStringLiteral(" 条溯源记录（最多 10 条）"));
    clear_table();
    if (rows.empty()) {
        put_spanning_placeholder(QStringLiteral("暂无溯源历史，完成一次深度溯源后将显示在此"));
        return;
    }
    table_->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const utils::Json& item = *rows[std::size_t(row)];
        const QString task_id = trimmed_text(item, "task_id");
        const QString status = trimmed_text(item, "status").toLower();
        const utils::Json& summary_value = utils::json_member(item, "summary");
        const QString summary =
            utils::json_is_set(summary_value) ? utils::strip_text(utils::json_text_form(summary_value)) : DASH;
        const bool exportable = utils::json_is_set(utils::json_member(item, "exportable"));

        table_->setItem(row, 0, new QTableWidgetItem(
                                    format_time(create_time_seconds(utils::json_member(item, "create_time")))));
        table_->setItem(row, 1, new QTableWidgetItem(status_label(status)));
        // The tooltip is cut like the cell.
        const QString shown = utils::shown_text(summary, SUMMARY_SHOWN, SUMMARY_LINES);
        // A summary with nothing to show gets a dash in its cell, while the tooltip is still built
        // from the empty text.
        auto* summary_item = new QTableWidgetItem(shown.isEmpty() ? DASH : shown);
        summary_item->setToolTip(plain_tooltip(shown));
        table_->setItem(row, 2, summary_item);
        // A button needs a non-empty id as well as the exportable mark, because the id is what the
        // export worker is given to name the task.
        if (exportable && !task_id.isEmpty())
            table_->setCellWidget(row, 3, make_export_button(task_id));
        else
            put_placeholder(row, 3, DASH);
        table_->setRowHeight(row, ROW_MIN_HEIGHT);
    }
}

void QuarvoHistoryPage::on_load_error(const QString& message)
{
    summary_label_->setText(QStringLiteral("加载失败"));
    // Rows of an earlier successful load are removed too, so old data never stands beside the
    // failure text.
    clear_table();
    put_spanning_placeholder(message.isEmpty() ? QStringLiteral("无法加载历史记录") : utils::shown_text(message));
}

QWidget* QuarvoHistoryPage::make_export_button(const QString& task_id)
{
    // A cell widget is stretched to its cell, so the fixed-size button sits inside a wrapper. With
    // margins it needs 72 + 8 = 80 by 28 + 4 = 32 pixels, which fits the 88 by 48 cell.
    auto* cell = new QWidget(table_);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* button = new QPushButton(QStringLiteral("导出PDF"), cell);
    button->setObjectName(QStringLiteral("tableActionButton"));
    button->setFixedSize(ACTION_BTN_WIDTH, ACTION_BTN_HEIGHT);
    button->setCursor(Qt::PointingHandCursor);
    // The id is captured by value, not as a row number, so the button keeps naming its task after
    // the JSON is gone.
    connect(button, &QPushButton::clicked, this, [this, task_id] { on_export_clicked(task_id); });
    layout->addWidget(button);
    return cell;
}

void QuarvoHistoryPage::on_export_clicked(const QString& task_id)
{
    // Checked before the save dialog, so the user is not asked for a file name that could not be
    // used yet.
    if (export_worker_ && export_worker_->isRunning()) {
        prompter().information(this, QStringLiteral("请稍候"), QStringLiteral("正在导出上一份报告…"));
        return;
    }
    // The id is cut first and then made fit for a file name: abcdef123456 contributes abcdef12.
    // Cutting by code points keeps a surrogate pair whole.
    const QString proposed = QStringLiteral("Tessivo_历史_") +
                             safe_file_name_part(utils::left_code_points(task_id, TASK_ID_IN_NAME)) +
                             QStringLiteral(".pdf");
    const auto target = ask_report_save_target(this, QStringLiteral("保存技术分析报告"), proposed);
    // Without a target nothing has been created yet, so there is nothing to undo.
    if (!target)
        return;
    auto* worker = new QuarvoHistoryExportWorker(api_client_, task_id, *target, this);
    // Passing the page as context brings the lambda to the GUI thread, where message boxes must
    // run, and disconnects it when the page is destroyed.
    connect(worker, &QuarvoHistoryExportWorker::finished_ok, this, [this](const QString& written) {
        prompter().information(this, REPORT_SAVED_TITLE, report_saved_text(written));
    });
    connect(worker, &QuarvoHistoryExportWorker::finished_error, this, [this](const QString& message) {
        prompter().critical(this, QStringLiteral("导出失败"), utils::shown_text(message));
    });
    connect(worker, &QThread::finished, this, &QuarvoHistoryPage::on_export_worker_finished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    export_worker_ = worker;
    worker->start();
}

void QuarvoHistoryPage::on_export_worker_finished()
{
    // Cleared after either outcome, which lets the next export begin.
    export_worker_ = nullptr;
}

}  // namespace tessivo::gui
