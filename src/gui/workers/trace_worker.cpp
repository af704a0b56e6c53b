/*
 * Submits a file for tracing, follows the accepted task by polling and ends in a report or an
 * error. run() guards trace(), which delivers a report answered at once or keeps the task's id in
 * task_id_ and in a saved marker before it calls poll(). Ends go through deliver_report() or
 * emit_task_error(), which set ended_, and run() reads that flag so that a late exception adds no
 * second end. The marker outlasts an interruption, a failed query and a timeout, so the task can
 * be followed up at the next start.
 */
#include "gui/workers/trace_worker.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <algorithm>
#include <exception>

#include "gui/workers/trace_reply.h"
#include "utils/app_config.h"
#include "utils/errors.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

using utils::Json;

// The longest sleep between two looks at the interruption request, which bounds how late pause()
// notices a stop.
constexpr int PAUSE_SLICE_MS = 50;
constexpr int TASK_ID_SHOWN = 8;

// Only an Error carries a kind; other exceptions read "Exception".
const char* error_kind_name(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        switch (own->kind()) {
        case ErrorKind::NotFound: return "NotFoundError";
        case ErrorKind::Io: return "IoError";
        case ErrorKind::Value: return "ValueError";
        case ErrorKind::Runtime: return "RuntimeError";
        case ErrorKind::Capacity: return "CapacityError";
        }
    }
    return "Exception";
}

// Text of blanks only does not count, so a markdown field of spaces is no report.
bool counts(const Json& value)
{
    if (value.is_string())
        return !utils::strip_text(QString::fromStdString(value.get<std::string>())).isEmpty();
    return utils::json_is_set(value);
}

// The message, and below it the technical detail when there is one.
QString with_detail_line(const QString& message, const QString& detail)
{
    const QString shown = utils::strip_text(detail);
    return shown.isEmpty() ? message : message + QStringLiteral("\n[详情] ") + shown;
}

}  // namespace

// Gives a line such as "IoError: disk full", with the technical detail, if there is one, on a new
// line below.
QString technical_trace(const std::exception& failure)
{
    QString trace = QString::fromLatin1(error_kind_name(failure)) + QStringLiteral(": ") +
                    QString::fromUtf8(failure.what());
    const std::string detail = technical_detail(failure);
    if (!detail.empty())
        trace += QStringLiteral("\n") + QString::fromStdString(detail);
    return trace;
}

QuarvoWorker::QuarvoWorker(const QString& file_path, const api_client::PayApiClient& api_client,
                           QObject* parent)
    : QThread(parent), file_path_(file_path), api_client_(api_client)
{
}

// Decides whether a success reply may end poll(). One text that counts is enough, and so is a
// layers object with a member; a blank markdown beside an empty layers gives false.
bool QuarvoWorker::report_has_exportable_content(const Json& report)
{
    if (!report.is_object())
        return false;
    for (const char* key : {"report_markdown", "llm_markdown", "markdown"})
        if (counts(utils::json_member(report, key)))
            return true;
    const Json& layers = utils::json_member(report, "layers");
    return layers.is_object() && !layers.empty();
}

void QuarvoWorker::run()
{
    // A QThread can be started again, and a flag left set by the run before would silence this
    // run's errors.
    ended_ = false;
    try {
        trace();
    } catch (const std::exception& error) {
        // A slot called directly by the closing signal may throw after the end was sent; nothing
        // more is emitted then.
        if (!ended_)
            emit_task_error(QStringLiteral("溯源任务异常: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        if (!ended_)
            emit_task_error(QStringLiteral("溯源任务异常: 未知错误"));
    }
    if (!ended_)
        emit_task_error(QStringLiteral("溯源任务异常结束"));
}

void QuarvoWorker::trace()
{
    Json reply;
    try {
        emit progress_signal(5);
        emit log_signal(QStringLiteral("⏳ [本地] 正在提取文件底层特征并上传云端..."));
        emit log_signal(QStringLiteral("准备向云端提交溯源任务..."));
        reply = api_client_.submit_quarvo_task(file_path_, [this] { return interrupted(); });
    } catch (const std::exception& error) {
        // The client's own reason once; the HTTP library's text, when there
        // is one, on a detail line of its own.
        emit_task_error(with_detail_line(QStringLiteral("提交溯源任务失败：") + QString::fromUtf8(error.what()),
                                         QString::fromStdString(technical_detail(error))));
        return;
    }

    // An unreadable code leaves this empty and unequal to every number below, so the run ends as a
    // failed submission.
    const auto code = trace_reply::code_of(reply);
    if (code == 402 || code == 403) {
        emit_task_error(trace_reply::text_of_fields(reply, {"msg", "message"},
                                                    QStringLiteral("溯源鉴权失败")));
        return;
    }
    if (code != 200 && code != 202) {
        emit_task_error(
            trace_reply::text_of_fields(reply, {"msg", "message"}, QStringLiteral("提交失败")));
        return;
    }

    const Json data = trace_reply::data_of(reply);
    const Json& report = utils::json_member(data, "report");
    const Json& status = utils::json_member(data, "status");
    // A 200 alone is no report: without status "success" and a report object, the reply is taken
    // as an accepted task and must bring a task_id.
    if (code == 200 && status.is_string() && status.get<std::string>() == "success" &&
        report.is_object()) {
        deliver_report(QStringLiteral("✅ [云端] 极速前置排查：命中全局哈希库，免排队出单！"), report);
        return;
    }

    const QString task_id = utils::strip_text(trace_reply::text_of_fields(data, {"task_id"}));
    if (task_id.isEmpty()) {
        emit_task_error(trace_reply::text_of_fields(
            reply, {"msg"}, QStringLiteral("服务端未返回 task_id，无法轮询")));
        return;
    }

    // Recorded before anything may stop the run, so that an accepted task is
    // never forgotten.
    task_id_ = task_id;
    try {
        // Failing to save the marker costs only the later follow-up, so the run logs it and still
        // polls.
        utils::set_pending_quarvo_task(task_id);
    } catch (const std::exception& error) {
        emit log_signal(QStringLiteral("[警告] 未能记录进行中的溯源任务，程序关闭后将无法自动跟进: ") +
                        QString::fromUtf8(error.what()));
    }
    emit progress_signal(15);
    emit log_signal(QStringLiteral("🚀 [云端] 新图已受理，分配任务号 ") +
                    utils::left_code_points(task_id, TASK_ID_SHOWN) +
                    QStringLiteral("... 溯源引擎已启动"));
    poll();
}

// Asks up to poll_max_attempts_ times, pausing after an answer that settles nothing; a code and
// status that match no branch count as such. Only a delivered report or a failed task clears the
// marker.
void QuarvoWorker::poll()
{
    last_cloud_message_.clear();
    for (int attempt = 1; attempt <= poll_max_attempts_; ++attempt) {
        if (interrupted()) {
            emit_interrupted();
            return;
        }
        const Json reply = api_client_.query_quarvo_task(task_id_, [this] { return interrupted(); });
        const auto code = trace_reply::code_of(reply);
        if (code == -1) {
            // An aborted request may also come back as -1, so the interruption is checked first;
            // otherwise a stop would read as a network error.
            if (interrupted())
                emit_interrupted();
            else
                emit_task_error(with_detail_line(
                    QStringLiteral("查询任务状态失败：") +
                        trace_reply::text_of_fields(reply, {"msg"}, QStringLiteral("网络请求失败")),
                    trace_reply::text_of_fields(reply, {"detail"})));
            return;
        }

        const Json data = trace_reply::data_of(reply);
        const QString status = trace_reply::status_of(data);
        const QString cloud_message =
            utils::strip_text(trace_reply::text_of_fields(data, {"message"}, trace_reply::text_of_fields(reply, {"msg"})));
        // Echoed before the branches, so that the cloud's last message is logged ahead of the end
        // of the run.
        echo_cloud_message(cloud_message);

        if (code == 202 || status == QLatin1String("pending") ||
            status == QLatin1String("processing")) {
            // Attempt 1 shows 22 and attempt 30 reaches 80, where it stays; 100 is left to
            // deliver_report().
            emit progress_signal(std::min(80, 20 + 2 * attempt));
        } else if (code == 200 && status == QLatin1String("success")) {
            const Json& found = utils::json_member(data, "report");
            const Json report = found.is_object() ? found : Json::object();
            // Success may arrive before the report's text is stored, so a report without content
            // waits for the next attempt.
            if (report_has_exportable_content(report)) {
                deliver_report(QStringLiteral("✅ [云端] 深度分析完毕，大模型中枢正在合成最终报告！"), report);
                return;
            }
            emit log_signal(QStringLiteral("📡 [云端] 报告正文落库中，继续等待..."));
        } else if (status == QLatin1String("failed") || code == 500) {
            // The cloud has given this task up, so a follow-up at the next start would find no
            // report.
            clear_marker();
            emit_task_error(trace_reply::text_of_fields(
                reply, {"msg"}, cloud_message.isEmpty() ? QStringLiteral("云端分析失败") : cloud_message));
            return;
        }
        if (!pause()) {
            emit_interrupted();
            return;
        }
    }
    emit_task_error(QStringLiteral(
        "轮询超时：云端分析未在约定时间内完成（任务可能仍在排队或公网检索耗时较长）"));
}

void QuarvoWorker::echo_cloud_message(const QString& cloud_message)
{
    if (cloud_message.isEmpty() || cloud_message == last_cloud_message_)
        return;
    // A message that grew shows what it gained; another one shows whole.
    const bool grew = !last_cloud_message_.isEmpty() && cloud_message.startsWith(last_cloud_message_);
    // After "step 1", the message "step 1\nstep 2" echoes only "step 2".
    const QString text = utils::strip_text(grew ? cloud_message.mid(last_cloud_message_.size()) : cloud_message);
    // Keeps the whole message, not the part shown, because the next one is compared with it from
    // the start.
    last_cloud_message_ = cloud_message;
    // One echo line for each line of it, ECHO_LINES_PER_POLL at most; each
    // is cut to one console line.
    int echoed = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        // The cut keeps a very long line from being handled whole; start still moves past its real
        // end.
        const QString trimmed = utils::shown_line(
            utils::strip_text(text.sliced(start, std::min(end - start, utils::SHOWN_LINE_CHARS * 2 + 2))));
        start = end + 1;
        if (trimmed.isEmpty())
            continue;
        // Tested after blank lines are skipped, so the ellipsis appears only when a further line
        // with text exists.
        if (echoed == ECHO_LINES_PER_POLL) {
            emit log_signal(QStringLiteral("📡 [云端] …"));
            break;
        }
        emit log_signal(QStringLiteral("📡 [云端] ") + trimmed);
        ++echoed;
    }
}

void QuarvoWorker::deliver_report(const QString& line, const utils::Json& report)
{
    emit log_signal(line);
    emit progress_signal(100);
    clear_marker();
    // Set before the signal, so that an exception from a receiver cannot make run() add an error
    // after the report.
    ended_ = true;
    emit finished_signal(report);
}

// Leaves the marker alone: a caller whose task is over clears it first.
void QuarvoWorker::emit_task_error(const QString& message)
{
    ended_ = true;
    emit error_signal(message);
}

void QuarvoWorker::emit_interrupted()
{
    emit_task_error(QStringLiteral("溯源已中断：任务仍在云端处理，下次启动时将自动查询其结果。"));
}

void QuarvoWorker::clear_marker()
{
    try {
        // The marker of this run's task is cleared only while it still holds
        // it: another instance may have remembered a newer task meanwhile. A
        // report answered at once had no task of its own, so any marker
        // there belongs to another run and stays for the recovery.
        if (!task_id_.isEmpty())
            utils::clear_pending_quarvo_task_if(task_id_);
    } catch (const std::exception& error) {
        emit log_signal(QStringLiteral("[警告] 未能清除已完成的溯源任务记录: ") +
                        QString::fromUtf8(error.what()));
    }
}

// Sleeps in slices and gives false once interrupted: 120 ms are slept as about 50, 50 and 20. An
// interval of 0 or less does not sleep.
bool QuarvoWorker::pause()
{
    const QDeadlineTimer deadline(std::max(0, poll_interval_ms_));
    while (!deadline.hasExpired()) {
        if (interrupted())
            return false;
        // The lower bound of 1 covers a remaining time that has dropped to 0 since the loop's
        // test.
        QThread::msleep(static_cast<unsigned long>(
            std::clamp<qint64>(deadline.remainingTime(), 1, PAUSE_SLICE_MS)));
    }
    // Asked again because a stop may come during the last slice.
    return !interrupted();
}

}  // namespace tessivo::gui
