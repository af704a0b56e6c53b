/*
 * Takes an image from choice to traced report to exported PDF. load_image_file accepts a file into
 * file_path_, on_start_trace checks the conditions and asks for consent, and
 * start_quarvo_processing locks the page and starts the trace worker. on_worker_finished turns the
 * reply into current_report_md_ and shows it, while the lock ends only when the thread does.
 * export_pdf writes that text on a second worker, independent of the first. Loading another image
 * or resetting the session discards the report, and both are refused while a trace runs.
 */
#include "gui/workflows/image_trace_workflow.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include <exception>

#include "gui/main_window_constants.h"
#include "gui/pages/image_trace_page.h"
#include "gui/pages/trace_history_page.h"
#include "gui/prompter.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/trace_thumbnail_panel.h"
#include "gui/widgets/widget_constants.h"
#include "gui/workers/trace_report_export_worker.h"
#include "gui/workers/trace_worker.h"
#include "gui/workflows/trace_report_save.h"
#include "report/trace_report_text.h"
#include "utils/text_helpers.h"
#include "watermark_codec/image_check.h"

namespace tessivo::gui {

namespace {

const QString HINT_TITLE = QStringLiteral("提示");

bool is_regular_file(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Why the file cannot be traced, or an empty text for an image that decodes
// whole within the size limits.
QString refusal_of(const QString& path)
{
    try {
        watermark_codec::check_image_decodes(path);
        return QString();
    } catch (const std::exception& failure) {
        // image_usable takes an empty reason to mean the image is fine, so a failure that carries
        // no text must still get one.
        const QString reason = QString::fromUtf8(failure.what());
        return reason.isEmpty() ? QStringLiteral("无法读取该文件") : reason;
    }
}

}  // namespace

ImageTraceWorkflow::ImageTraceWorkflow(QuarvoPage& page)
    : QObject(&page),
      page_(page),
      poll_interval_ms_(QuarvoWorker::POLL_INTERVAL_MS),
      poll_max_attempts_(QuarvoWorker::POLL_MAX_ATTEMPTS)
{
}

// The values are handed to a worker when it is created, so a change applies from the next trace on
// and not to one already running.
void ImageTraceWorkflow::set_worker_timing(int poll_interval_ms, int poll_max_attempts)
{
    poll_interval_ms_ = poll_interval_ms;
    poll_max_attempts_ = poll_max_attempts;
}

QList<HeldWorker> ImageTraceWorkflow::held_workers() const
{
    // The trace and export workers each get a bounded wait, and either pointer may be null. The
    // history page's workers are listed as well, but without a wait.
    QList<HeldWorker> held{{worker_, WORKER_STOP_WAIT_MS}, {export_worker_, REPORT_WORKER_STOP_WAIT_MS}};
    for (QThread* history_worker : page_.history_page()->running_workers())
        held.append({history_worker, NOT_WAITED});
    return held;
}

QThread* ImageTraceWorkflow::running_worker() const
{
    return worker_ && worker_->isRunning() ? worker_.data() : nullptr;
}

void ImageTraceWorkflow::release_workers()
{
    QThread* worker = running_worker();
    // One the window's close has already waited for and released is left alone.
    if (!worker || worker->parent() != &page_)
        return;
    // The order matters: the interruption request gives the thread a reason to end, the wait gives
    // it limited time, and one that is still running is handed to detach_if_running. The page is
    // the worker's parent and would otherwise delete it with itself, and destroying a running
    // QThread brings the program down.
    worker->requestInterruption();
    worker->wait(WORKER_STOP_WAIT_MS);
    detach_if_running(worker);
}

void ImageTraceWorkflow::pick_image_file()
{
    if (trace_running())
        return;
    const QString path = prompter().open_file_name(&page_, QStringLiteral("选择待溯源图片"),
                                                   QString(), IMAGE_FILTER);
    if (!path.isEmpty())
        load_image_file(path);
}

// Decoding is skipped when path, size and modification time all match the last accepted file. An
// image loaded and then traced unchanged is thus decoded once, while one edited in between is
// decoded again. Refused files are not remembered, so each new attempt checks them afresh and
// shows the warning again.
bool ImageTraceWorkflow::image_usable(const QString& path)
{
    const QFileInfo info(path);
    if (path == checked_path_ && info.size() == checked_size_ && info.lastModified() == checked_modified_)
        return true;
    const QString reason = refusal_of(path);
    if (reason.isEmpty()) {
        checked_path_ = path;
        checked_size_ = info.size();
        checked_modified_ = info.lastModified();
        return true;
    }
    prompter().warning(&page_, QStringLiteral("图片不可用"),
                       QStringLiteral("无法对「") + QFileInfo(path).fileName() + QStringLiteral("」进行溯源：\n\n") +
                           reason);
    return false;
}

void ImageTraceWorkflow::load_image_file(const QString& path)
{
    try {
        if (trace_running() || path.isEmpty())
            return;
        // A refused file leaves the image and the report on display as they are.
        if (!image_usable(path))
            return;
        file_path_ = path;
        page_.thumb()->set_image_path(path);
        // The report on display belongs to the previous image.
        discard_report();
        page_.append_log(QStringLiteral("[本地] 已载入图片: ") + QFileInfo(path).fileName());
    } catch (const std::exception& failure) {
        log_caught_failure(QStringLiteral("[本地错误拦截-Load] "), failure);
    }
}

// The stored reply has to go along with the text: export_pdf rebuilds an empty text from
// last_result_, and would otherwise export the previous image's report.
void ImageTraceWorkflow::discard_report()
{
    page_.progress()->setValue(0);
    current_report_md_.clear();
    last_result_ = utils::Json::object();
    clear_result_area();
}

void ImageTraceWorkflow::set_trace_busy(bool busy)
{
    page_.start_button()->setEnabled(!busy);
    page_.thumb()->set_interaction_enabled(!busy);
}

// Used by failure paths that may be reached while a worker is already running. The lock then
// stays, and on_worker_thread_done releases it later.
void ImageTraceWorkflow::leave_busy_if_idle()
{
    if (!trace_running())
        set_trace_busy(false);
}

void ImageTraceWorkflow::log_caught_failure(const QString& prefix, const std::exception& failure)
{
    page_.append_log(prefix + QString::fromUtf8(failure.what()));
    page_.append_log(technical_trace(failure));
}

void ImageTraceWorkflow::on_start_trace()
{
    try {
        if (trace_running())
            return;
        if (!page_.agreement_checkbox()->isChecked()) {
            prompter().warning(&page_, HINT_TITLE,
                               QStringLiteral("请先阅读并勾选同意服务协议与隐私政策！"));
            return;
        }
        if (!is_regular_file(file_path_)) {
            prompter().warning(&page_, HINT_TITLE, QStringLiteral("请先选择或拖入一张图片。"));
            return;
        }
        // Checked again when the file has changed since it was chosen.
        if (!image_usable(file_path_))
            return;
        // Nothing has been sent up to this point. Cancel is passed as the default button, and any
        // answer other than Ok ends here with the page unchanged.
        const auto answer = prompter().question(
            &page_, QStringLiteral("数据处理与合规提示"),
            QStringLiteral("您即将启动深度溯源。为实现全网特征比对，本平台可能会将图像脱敏特征传输至境外的第三方检索引擎。\n"
                           "请确保您上传的图像不侵犯他人隐私且未包含未授权的敏感个人信息。\n"
                           "是否确认继续上传并分析？"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return;
        start_quarvo_processing(file_path_);
    } catch (const std::exception& failure) {
        log_caught_failure(QStringLiteral("[本地错误拦截-Btn] "), failure);
        leave_busy_if_idle();
    }
}

void ImageTraceWorkflow::start_quarvo_processing(const QString& file_path)
{
    try {
        // Refused before anything else, so a running trace stays locked.
        if (trace_running())
            return;
        // on_start_trace passes file_path_ itself by reference, and that member is reassigned
        // below, so the rest works on this local string.
        const QString path = utils::strip_text(file_path);
        if (!is_regular_file(path)) {
            prompter().warning(&page_, HINT_TITLE, QStringLiteral("待溯源图片无效，请重新选择。"));
            leave_busy_if_idle();
            return;
        }
        // The panel shows the chosen image already; another path is shown now.
        if (path != file_path_)
            page_.thumb()->set_image_path(path);
        file_path_ = path;
        // From here the start button and the image panel stay locked until the thread ends, or
        // until the catch block finds that no thread is running.
        set_trace_busy(true);
        page_.progress()->setValue(0);
        page_.console()->clear();
        current_report_md_.clear();
        clear_result_area();

        // The page is the parent, which is what release_workers looks for when it decides whether
        // the worker is still its to stop.
        auto* worker = new QuarvoWorker(path, page_.api_client(), &page_);
        worker->set_poll_interval_ms(poll_interval_ms_);
        worker->set_poll_max_attempts(poll_max_attempts_);
        connect(worker, &QuarvoWorker::log_signal, &page_, &QuarvoPage::append_log);
        connect(worker, &QuarvoWorker::progress_signal, page_.progress(), &QProgressBar::setValue);
        connect(worker, &QuarvoWorker::finished_signal, this, &ImageTraceWorkflow::on_worker_finished);
        connect(worker, &QuarvoWorker::error_signal, this, &ImageTraceWorkflow::on_worker_error);
        // The unlock hangs on the thread's own end and not on the result or error signal, so it
        // comes after success, failure and interruption alike, and no second trace can start while
        // the first thread is still running.
        connect(worker, &QThread::finished, this, &ImageTraceWorkflow::on_worker_thread_done);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker_ = worker;
        worker->start();
    } catch (const std::exception& failure) {
        log_caught_failure(QStringLiteral("[本地错误拦截-Start] "), failure);
        leave_busy_if_idle();
    }
}

void ImageTraceWorkflow::clear_result_area()
{
    page_.export_pdf_button()->setEnabled(false);
    page_.manual_review_button()->setEnabled(false);
    page_.new_trace_button()->hide();
    page_.report_preview()->clear();
    page_.report_preview()->hide();
    page_.preview_title()->hide();
}

void ImageTraceWorkflow::on_worker_finished(const nlohmann::ordered_json& result)
{
    // Anything but an object, such as null or an array, is replaced by an empty object, so the
    // report builder gets an object here and export_pdf can use empty() to see that there is no
    // reply.
    last_result_ = result.is_object() ? result : utils::Json::object();
    current_report_md_ = report::report_markdown_from_result(last_result_);
    page_.append_log(QStringLiteral("====== 分析报告获取成功 ====="));
    // Text made up of white space only counts as no report: the result area is cleared and both
    // report buttons stay disabled.
    if (!utils::strip_text(current_report_md_).isEmpty()) {
        page_.export_pdf_button()->setEnabled(true);
        page_.manual_review_button()->setEnabled(true);
        // export_pdf shows this button once a PDF has been written; a fresh report that is not yet
        // exported hides it again.
        page_.new_trace_button()->hide();
        page_.show_report_preview(current_report_md_);
        page_.report_preview()->show();
        page_.preview_title()->show();
    } else {
        clear_result_area();
        page_.append_log(QStringLiteral(
            "[警告] 云端报告缺少可导出正文（report_markdown 为空），请重新溯源或联系技术支持。"));
    }
}

// Only logs. The page is not unlocked here, because the thread may still be running;
// on_worker_thread_done does that.
void ImageTraceWorkflow::on_worker_error(const QString& message)
{
    page_.append_log(QStringLiteral("[错误] ") + message);
}

void ImageTraceWorkflow::on_worker_thread_done()
{
    leave_busy_if_idle();
}

// The question is asked only when a report would be lost. isHidden() tells whether the preview
// itself was hidden, so a report still counts when the user is looking at another page, where
// isVisible() would be false.
void ImageTraceWorkflow::on_new_trace_session()
{
    if (trace_running()) {
        prompter().warning(&page_, HINT_TITLE,
                           QStringLiteral("溯源进行中，请等待完成或失败后再重置。"));
        return;
    }
    // A shown report goes with the reset: the seller is asked first.
    if (!page_.report_preview()->isHidden() && !utils::strip_text(current_report_md_).isEmpty()) {
        const auto answer = prompter().question(
            &page_, QStringLiteral("开始新的溯源"),
            QStringLiteral("开始新的溯源将清空当前的报告预览与运行日志（已导出的 PDF 不受影响）。是否继续？"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    // Cleared before the reset message is written, so that message becomes the first line of the
    // new log.
    page_.console()->clear();
    page_.append_log(QStringLiteral("[系统] 工作站已重置，等待上传图片或换图后开始新的溯源。"));
    discard_report();
}

void ImageTraceWorkflow::export_pdf()
{
    // The kept text comes first. If it is blank but a reply is stored, the text is built again
    // from the reply and kept for later exports.
    QString text = utils::strip_text(current_report_md_);
    if (text.isEmpty() && !last_result_.empty()) {
        text = report::report_markdown_from_result(last_result_);
        if (!text.isEmpty())
            current_report_md_ = text;
    }
    if (text.isEmpty()) {
        prompter().warning(&page_, HINT_TITLE,
                           QStringLiteral("暂无可导出的报告内容。\n\n可能原因：大模型未返回正文，或命中了旧版缓存记录。请换一张图重新溯源，或稍后再试。"));
        return;
    }
    // The pointer alone is tested, so an export counts as running until the finished handler below
    // clears it or the worker is deleted.
    if (export_worker_) {
        prompter().information(&page_, HINT_TITLE, QStringLiteral("正在导出报告，请稍候…"));
        return;
    }
    // The text to export is already held in a local variable, so a report that changes while the
    // dialog is open does not alter this export. Without a target, nothing on the page has changed
    // yet.
    const auto target = ask_report_save_target(&page_, QStringLiteral("保存技术分析报告"),
                                               QStringLiteral("Tessivo_图像诊断报告.pdf"));
    if (!target)
        return;
    // Laid out and locked on a worker: a long report takes seconds, which
    // the window does not wait for. The bar shows that work goes on.
    page_.append_log(QStringLiteral("[系统] 正在生成 PDF 技术分析报告…"));
    page_.export_pdf_button()->setEnabled(false);
    // A range of 0 to 0 makes QProgressBar show a moving busy bar instead of a percentage. It has
    // to be set back to 0 to 100 before trace progress can be shown again.
    page_.progress()->setRange(0, 0);
    auto* worker = new TraceReportExportWorker(*target, text, &page_);
    export_worker_ = worker;
    connect(worker, &TraceReportExportWorker::written, this, [this](const QString& written) {
        // Set back before the message appears, so the bar does not go on moving behind it.
        page_.progress()->setRange(0, 100);
        page_.progress()->setValue(0);
        prompter().information(&page_, REPORT_SAVED_TITLE, report_saved_text(written));
        page_.append_log(QStringLiteral(
            "[系统] 报告已导出。可换图后继续「启动深度溯源」，或点击「开始新的溯源」清空日志与摘要。"));
        page_.new_trace_button()->show();
    });
    connect(worker, &TraceReportExportWorker::failed, this,
            [this](const QString& headline, const QString& detail, const QString& tech) {
                page_.progress()->setRange(0, 100);
                prompter().critical(&page_, headline, detail + QStringLiteral("\n\n技术信息：") + tech);
            });
    connect(worker, &QThread::finished, this, [this] {
        // Repeated here for a run that ends with neither written nor failed; otherwise the bar
        // would stay in its busy state.
        page_.progress()->setRange(0, 100);
        // The report may have been discarded or replaced during the export, so the button follows
        // the text held now. After a new image was loaded that text is empty and the button stays
        // disabled.
        page_.export_pdf_button()->setEnabled(!utils::strip_text(current_report_md_).isEmpty());
        if (export_worker_ && !export_worker_->isRunning())
            export_worker_ = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

}  // namespace tessivo::gui
