// The tracing worker against the stand-in server: its signals in order, the
// pending-task marker at every end, the reply rules and stopping on request.
#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "api_client/pay_api_client.h"
#include "gui/workers/trace_worker.h"
#include "local_server/local_server.h"
#include "support/evidence_test_helpers.h"
#include "support/wait_until.h"
#include "utils/app_config.h"
#include "utils/errors.h"

namespace tessivo::test {
namespace {

using gui::QuarvoWorker;
using local_server::ScriptedReply;
using Json = nlohmann::ordered_json;

// The client may also use these paths without the /api prefix. Tests that must cover every attempt
// therefore script or count both forms.
constexpr const char* SUBMIT = "/api/quarvo/task/submit";
constexpr const char* QUERY = "/api/quarvo/task/query";

// What one run emitted, recorded on the worker's thread in emission order.
struct TraceRun {
    // The worker's thread appends to these lists without a lock. The tests read them only after
    // wait() has returned, when that thread no longer writes.
    QStringList logs;
    std::vector<int> progress;
    std::vector<Json> reports;
    QStringList errors;
    QStringList order;  // "log", "progress", "report", "error"
};

class TraceWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // image_ is the file that run() hands to the worker. A test can point it elsewhere before
        // calling run(), as the missing-file test does.
        image_ = write_test_image(env_.dir().file(QStringLiteral("work/shoe.png")));
        // Two pending answers before the result make the progress predictable: they are the 22 and
        // 24 that the full run expects.
        server().set_tracing_pending_polls(2);
    }

    local_server::LocalServer& server() { return env_.server(); }
    api_client::PayApiClient client()
    {
        return env_.client();
    }

    // Runs a worker to its end; interval and attempts shortened for speed.
    TraceRun run(int max_attempts = 20, int interval_ms = 5)
    {
        // Every call uses a new worker on the same image and server, so a second run in one test
        // meets an image the server already knows.
        QuarvoWorker worker(image_, client());
        worker.set_poll_interval_ms(interval_ms);
        worker.set_poll_max_attempts(max_attempts);
        TraceRun result;
        record(worker, result);
        worker.start();
        // wait() returns false after 60 seconds. EXPECT is used because a googletest ASSERT
        // returns without a value and so cannot stand in a function that returns a TraceRun.
        EXPECT_TRUE(worker.wait(60000));
        // The id is copied out before the worker is destroyed, so that tests can compare it with
        // the pending marker afterwards.
        task_id_ = worker.task_id();
        return result;
    }

    // Direct connections run these slots in the thread that emits. The worker object belongs to
    // the test's thread, which is blocked in wait(), so queued slots would not have run by the
    // time the lists are read. result is captured by reference and must stay alive until the
    // thread has ended.
    static void record(QuarvoWorker& worker, TraceRun& result)
    {
        QObject::connect(&worker, &QuarvoWorker::log_signal, &worker, [&result](const QString& line) {
            result.logs << line;
            result.order << "log";
        }, Qt::DirectConnection);
        QObject::connect(&worker, &QuarvoWorker::progress_signal, &worker, [&result](int p) {
            result.progress.push_back(p);
            result.order << "progress";
        }, Qt::DirectConnection);
        QObject::connect(&worker, &QuarvoWorker::finished_signal, &worker, [&result](const Json& r) {
            result.reports.push_back(r);
            result.order << "report";
        }, Qt::DirectConnection);
        QObject::connect(&worker, &QuarvoWorker::error_signal, &worker, [&result](const QString& m) {
            result.errors << m;
            result.order << "error";
        }, Qt::DirectConnection);
    }

    ServerAppDir env_;
    QString image_;
    QString task_id_;
};

TEST_F(TraceWorkerTest, ANewImageIsAcceptedPolledAndDeliversItsReport)
{
    // A marker that belongs to another task is in place before the run; the last check wants it
    // there again once this run has ended.
    utils::set_pending_quarvo_task(QStringLiteral("older-task"));
    const TraceRun run_result = run();
    ASSERT_EQ(run_result.reports.size(), 1u);
    EXPECT_TRUE(run_result.errors.isEmpty());
    EXPECT_EQ(run_result.order.last(), "report");
    EXPECT_TRUE(QuarvoWorker::report_has_exportable_content(run_result.reports[0]));
    // 5 comes before the server has replied, 15 once the task is accepted, 22 and 24 with the two
    // pending polls, and 100 with the report.
    EXPECT_EQ(run_result.progress, (std::vector<int>{5, 15, 22, 24, 100}));
    EXPECT_EQ(run_result.logs.value(0), QStringLiteral("⏳ [本地] 正在提取文件底层特征并上传云端..."));
    EXPECT_EQ(run_result.logs.value(1), QStringLiteral("准备向云端提交溯源任务..."));
    // The line shows only the first eight characters of the task id, hence left(8).
    EXPECT_TRUE(run_result.logs.value(2).startsWith(QStringLiteral("🚀 [云端] 新图已受理，分配任务号 ") +
                                                    task_id_.left(8) + QStringLiteral("... 溯源引擎已启动")));
    EXPECT_TRUE(run_result.logs.contains(QStringLiteral("✅ [云端] 深度分析完毕，大模型中枢正在合成最终报告！")));
    EXPECT_FALSE(task_id_.isEmpty());
    // This run's marker went with its end; another run's stays for its recovery.
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("older-task"));
}

// A report answered at once from the server's cache had no task of this
// run: the marker there is another run's (another instance's, or one
// interrupted before) and stays for the recovery to look up.
TEST_F(TraceWorkerTest, AKnownImageIsAnsweredAtOnceAndKeepsAnotherRunsMarker)
{
    // This first run makes the image known to the server. The marker is set only after it, so that
    // the second run alone is tested against it.
    run();
    utils::set_pending_quarvo_task(QStringLiteral("left-over"));
    const TraceRun again = run();
    ASSERT_EQ(again.reports.size(), 1u);
    // No 15 and no polling values: an immediate answer goes straight from the upload to the end.
    EXPECT_EQ(again.progress, (std::vector<int>{5, 100}));
    EXPECT_TRUE(again.logs.contains(QStringLiteral("✅ [云端] 极速前置排查：命中全局哈希库，免排队出单！")));
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("left-over"));
}

// Another instance sharing the application folder remembers its own task
// while this one polls: the finished trace leaves that marker alone.
TEST_F(TraceWorkerTest, AFinishedTaskKeepsTheMarkerAnotherInstanceSetMeanwhile)
{
    // The worker is set up by hand instead of through run(), because one more slot has to be
    // connected before it starts.
    QuarvoWorker worker(image_, client());
    worker.set_poll_interval_ms(5);
    worker.set_poll_max_attempts(20);
    TraceRun result;
    record(worker, result);
    // The slot runs directly in the worker's thread, and the emission returns only when the slot
    // has finished. The other marker is therefore in place at a fixed point of the trace, with no
    // race against the polling.
    QObject::connect(&worker, &QuarvoWorker::log_signal, &worker, [](const QString& line) {
        if (line.startsWith(QStringLiteral("🚀 [云端] 新图已受理")))
            utils::set_pending_quarvo_task(QStringLiteral("other-instance-task"));
    }, Qt::DirectConnection);
    worker.start();
    ASSERT_TRUE(worker.wait(60000));
    ASSERT_EQ(result.reports.size(), 1u);
    // A task id shows that this run had a task of its own, so the end of a real task, not a cached
    // answer, left the other marker alone.
    EXPECT_FALSE(worker.task_id().isEmpty());
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("other-instance-task"));
}

TEST_F(TraceWorkerTest, AnImmediateResultDeliversEvenAnEmptyReportUnchanged)
{
    // The code is the string "200" here and still counts as success, unlike in the application
    // replies, where only the number does. The empty report is delivered as it is and ends the run
    // without a query.
    server().script_reply(SUBMIT, ScriptedReply::json(
                                      {{"code", "200"}, {"data", {{"status", "success"}, {"report", Json::object()}}}}));
    const TraceRun result = run();
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(result.reports[0], Json::object());
    EXPECT_EQ(result.progress, (std::vector<int>{5, 100}));
}

// name becomes part of the test's name, so it must be unique and made of letters and digits. error
// is the complete text expected, not a prefix.
struct SubmitCase {
    const char* name;
    Json reply;
    QString error;
};

class TraceWorkerSubmitReplies : public TraceWorkerTest,
                                 public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(TraceWorkerSubmitReplies, EndWithTheirErrorAndLeaveTheMarkerAlone)
{
    utils::set_pending_quarvo_task(QStringLiteral("kept"));
    server().script_reply(SUBMIT, ScriptedReply::json(GetParam().reply));
    const TraceRun result = run();
    EXPECT_TRUE(result.reports.empty());
    EXPECT_EQ(result.errors, QStringList{GetParam().error});
    // Progress stays at 5 because none of these replies leads to a task that can be polled; the
    // last check confirms that no query was sent.
    EXPECT_EQ(result.progress, std::vector<int>{5});
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("kept"));
    EXPECT_TRUE(server().requests_to(QUERY).empty());
}

// A filled msg wins over message, and message is used when msg is absent. Without either, 403 has
// its own fixed text, while a missing code gets the general one. The submit status is compared
// exactly: "Success" is no immediate result, so the run looks for a task id and fails for want of
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceWorkerSubmitReplies,
    ::testing::Values(
        SubmitCase{"Refused402", {{"code", 402}, {"msg", "余额不足"}}, QStringLiteral("余额不足")},
        SubmitCase{"Refused403WithoutText", {{"code", 403}}, QStringLiteral("溯源鉴权失败")},
        SubmitCase{"RefusedWithMessage", {{"code", 403}, {"message", "未授权"}}, QStringLiteral("未授权")},
        SubmitCase{"OtherCode", {{"code", 500}, {"msg", "busy"}}, QStringLiteral("busy")},
        SubmitCase{"NoCode", {{"msg", ""}}, QStringLiteral("提交失败")},
        SubmitCase{"AcceptedWithoutTaskId", {{"code", 202}, {"data", {{"status", "pending"}}}},
                   QStringLiteral("服务端未返回 task_id，无法轮询")},
        SubmitCase{"AcceptedWithoutTaskIdButMsg", {{"code", 202}, {"msg", "无编号"}, {"message", "x"}},
                   QStringLiteral("无编号")},
        SubmitCase{"CapitalSuccessIsNoImmediateResult",
                   {{"code", 200}, {"data", {{"status", "Success"}, {"report", {{"markdown", "x"}}}}}},
                   QStringLiteral("服务端未返回 task_id，无法轮询")}),
    [](const auto& info) { return std::string(info.param.name); });

// The technical line names the kind and the message, and carries the
// technical detail of a failure (the HTTP library's own text) for support.
TEST(TechnicalTrace, CarriesTheDetailOfOurErrors)
{
    // The detail goes on a second line of its own. An error without one gives a single line, and
    // an exception from the standard library is named plainly "Exception".
    EXPECT_EQ(gui::technical_trace(IoError("网络请求失败", "Couldn't connect to server")),
              QStringLiteral("IoError: 网络请求失败\nCouldn't connect to server"));
    EXPECT_EQ(gui::technical_trace(ValueError("图片文件不存在: a.png")),
              QStringLiteral("ValueError: 图片文件不存在: a.png"));
    EXPECT_EQ(gui::technical_trace(std::runtime_error("boom")), QStringLiteral("Exception: boom"));
}

TEST_F(TraceWorkerTest, AMissingFileFailsBeforeSubmittingWithItsReasonOnce)
{
    image_ = env_.dir().file(QStringLiteral("gone.png"));
    const TraceRun result = run();
    ASSERT_EQ(result.errors.size(), 1);
    // The full text is compared, so a reason that was repeated or wrapped a second time would
    // fail.
    EXPECT_EQ(result.errors[0], QStringLiteral("提交溯源任务失败：图片文件不存在: ") + image_);
    EXPECT_TRUE(server().requests().empty());
}

// An upload that gets no reply says why in the client's words, once; the
// HTTP library's own text comes once, on a detail line.
TEST_F(TraceWorkerTest, AnUploadWithoutReplyGivesTheReasonOnceAndTheDetailOnce)
{
    // Both forms of the path drop the connection, so trying the other one cannot rescue the
    // upload.
    server().script_reply(SUBMIT, ScriptedReply::dropped());
    server().script_reply("/quarvo/task/submit", ScriptedReply::dropped());
    const TraceRun result = run();
    ASSERT_EQ(result.errors.size(), 1);
    const QStringList lines = result.errors[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << result.errors[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("提交溯源任务失败：网络请求失败: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[详情] "))) << lines[1].toStdString();
    // The label "[详情] " is five characters including the blank, so mid(5) leaves the library's own
    // text.
    const QString detail = lines[1].mid(5);
    EXPECT_FALSE(detail.isEmpty());
    QStringList all = result.logs;
    all << result.errors;
    // Logs and errors are searched together: the detail must not also appear as a log line.
    EXPECT_EQ(all.join(QLatin1Char('\n')).count(detail), 1);
    EXPECT_FALSE(result.errors[0].contains(QStringLiteral("RuntimeError")));
    EXPECT_EQ(result.progress, std::vector<int>{5});
}

TEST_F(TraceWorkerTest, AFailedTaskClearsTheMarkerAndReportsTheServerText)
{
    server().set_tracing_fails(true);
    const TraceRun result = run();
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_FALSE(result.errors[0].isEmpty());
    // The server itself declared the task failed, so there is nothing left to recover and the
    // marker goes. After a failed query or a timeout it stays, because the task may still finish.
    EXPECT_TRUE(utils::get_pending_quarvo_task().isEmpty());
}

TEST_F(TraceWorkerTest, AFailedQueryEndsTheTraceAndKeepsTheMarker)
{
    // One form of the path answers with an error page that is not JSON and the other drops the
    // connection, so no query can yield a usable reply.
    server().script_reply(QUERY, ScriptedReply::text("<html>oops</html>", 502));
    server().script_reply("/quarvo/task/query", ScriptedReply::dropped());
    const TraceRun result = run();
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_FALSE(result.errors[0].isEmpty());
    // The marker equals this run's task id, which is what a later recovery needs to look the task
    // up.
    EXPECT_EQ(utils::get_pending_quarvo_task(), task_id_);
}

TEST_F(TraceWorkerTest, RunningOutOfQueriesTimesOutAtEightyAndKeepsTheMarker)
{
    // Far more pending answers than the 32 attempts allowed, so only the attempt limit can end
    // this run.
    server().set_tracing_pending_polls(1000);
    const TraceRun result = run(/*max_attempts=*/32, /*interval_ms=*/1);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral(
                                 "轮询超时：云端分析未在约定时间内完成（任务可能仍在排队或公网检索耗时较长）")});
    // Pending polls raise the progress by 2 from 22, which reaches 80 at the thirtieth (20 + 2 ×
    // 30). The thirty-second would give 84, so the value has to be held at 80.
    EXPECT_EQ(result.progress.back(), 80);
    // The queries are summed over both forms of the path, and each attempt counts for exactly one
    // request.
    EXPECT_EQ(server().requests_to(QUERY).size() + server().requests_to("/quarvo/task/query").size(), 32u);
    EXPECT_EQ(utils::get_pending_quarvo_task(), task_id_);
}

TEST_F(TraceWorkerTest, AReportNotReadyKeepsPollingWithTheWaitingLine)
{
    server().set_tracing_unready_replies(2);
    const TraceRun result = run();
    ASSERT_EQ(result.reports.size(), 1u);
    // count() matches whole lines, so each unready reply must have added exactly one waiting line.
    EXPECT_EQ(result.logs.count(QStringLiteral("📡 [云端] 报告正文落库中，继续等待...")), 2);
}

TEST_F(TraceWorkerTest, TheGrowingCommentaryIsEchoedOnlyWhereItIsNew)
{
    auto poll_reply = [](const char* message) {
        return ScriptedReply::json({{"code", 202}, {"data", {{"status", "pending"}, {"message", message}}}});
    };
    // The id has fewer than eight characters, so the acceptance line shows all of it, as the last
    // check expects.
    server().script_reply(SUBMIT, ScriptedReply::json({{"code", 202}, {"data", {{"task_id", "abcd"}}}}));
    // The replies are used up in this order. "A" gives A; the next one extends it, so only B and C
    // are new, with the empty line dropped and the indent trimmed; its repetition gives nothing.
    server().script_reply(QUERY, poll_reply("A"));
    server().script_reply(QUERY, poll_reply("A\nB\n\n  C"));
    server().script_reply(QUERY, poll_reply("A\nB\n\n  C"));
    server().script_reply(QUERY, poll_reply("D\nE"));  // another message: every line of it
    // Blanks and capitals around the polled status are tolerated, unlike the status in the reply
    // to a submit.
    server().script_reply(QUERY, ScriptedReply::json({{"code", 200},
                                                       {"data", {{"status", " SUCCESS "}, {"report", {{"llm_markdown", "x"}}}}}}));
    const TraceRun result = run();
    ASSERT_EQ(result.reports.size(), 1u);
    // Only the lines with this sign are compared, so the local and acceptance lines can change
    // without touching this check.
    QStringList cloud;
    for (const QString& line : result.logs)
        if (line.startsWith(QStringLiteral("📡")))
            cloud << line;
    EXPECT_EQ(cloud, (QStringList{QStringLiteral("📡 [云端] A"), QStringLiteral("📡 [云端] B"),
                                  QStringLiteral("📡 [云端] C"), QStringLiteral("📡 [云端] D"),
                                  QStringLiteral("📡 [云端] E")}));
    EXPECT_TRUE(result.logs.contains(QStringLiteral("🚀 [云端] 新图已受理，分配任务号 abcd... 溯源引擎已启动")));
}

TEST_F(TraceWorkerTest, ACode202CountsAsQueuedWhateverItsStatus)
{
    server().script_reply(SUBMIT, ScriptedReply::json({{"code", 202}, {"data", {{"task_id", "t-1"}}}}));
    // The code decides here: 202 with the status "failed" is still treated as waiting and moves
    // the progress to 22. Only the next reply, with code 200, makes the same status final, and its
    // msg is preferred to the message inside data.
    server().script_reply(QUERY, ScriptedReply::json({{"code", 202}, {"data", {{"status", "failed"}}}}));
    server().script_reply(QUERY, ScriptedReply::json({{"code", 200}, {"msg", "引擎崩溃"},
                                                       {"data", {{"status", "failed"}, {"message", "m"}}}}));
    const TraceRun result = run();
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("引擎崩溃")});
    EXPECT_EQ(result.progress, (std::vector<int>{5, 15, 22}));
}

TEST_F(TraceWorkerTest, AnInterruptionEndsThePollingAndKeepsTheMarker)
{
    // So many pending answers that the run cannot finish by itself before the interruption.
    server().set_tracing_pending_polls(100000);
    QuarvoWorker worker(image_, client());  // the production pause of one second
    TraceRun result;
    record(worker, result);
    worker.start();
    // Polling has begun: the marker is written and a query has been answered.
    ASSERT_TRUE(wait_until([&] {
        // Both conditions are needed: the marker alone would allow an interruption before the
        // first query, and the test is about one during polling.
        return !utils::get_pending_quarvo_task().isEmpty() && !server().requests_to(QUERY).empty();
    }));
    worker.requestInterruption();
    // However busy the machine, the run ends: its pause waits in short slices.
    ASSERT_TRUE(worker.wait(60000));
    // An interrupted run still reports its end, with one error and no report, and leaves its
    // marker so that the task can be picked up later.
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.reports.empty());
    EXPECT_EQ(utils::get_pending_quarvo_task(), worker.task_id());
}

TEST_F(TraceWorkerTest, SettingsThatCannotBeWrittenGiveWarningLinesAndTheReportStillComes)
{
    // A folder in place of the settings file: neither marker write can succeed.
    QFile::remove(env_.dir().file(QStringLiteral("config.json")));
    // mkdir fails if the file is still there, so this also proves that the settings file was
    // really replaced.
    ASSERT_TRUE(QDir(env_.dir().path()).mkdir(QStringLiteral("config.json")));
    const TraceRun result = run();
    ASSERT_EQ(result.reports.size(), 1u);
    int warnings = 0;
    for (const QString& line : result.logs)
        warnings += line.startsWith(QStringLiteral("[警告] ")) ? 1 : 0;
    // One warning for setting the marker once the task is accepted and one for removing it at the
    // end. Neither failure stops the trace.
    EXPECT_EQ(warnings, 2);
}

// ready is the expected answer for report, and name labels the case in the test output.
struct ReadinessCase {
    const char* name;
    Json report;
    bool ready;
};

class ReportReadiness : public ::testing::TestWithParam<ReadinessCase> {};

TEST_P(ReportReadiness, FollowsTheExportableContentRule)
{
    EXPECT_EQ(QuarvoWorker::report_has_exportable_content(GetParam().report), GetParam().ready);
}

// Blank text and the number 0 do not count as content, while the number 5 does. layers counts only
// as an object with at least one member, and that member's value does not matter: {"ela": 0} is
// enough. A list, in place of layers or of the whole report, is not content.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportReadiness,
    ::testing::Values(ReadinessCase{"BlankMarkdownEmptyLayers", {{"markdown", "  "}, {"layers", Json::object()}}, false},
                      ReadinessCase{"LlmMarkdown", {{"llm_markdown", " x "}}, true},
                      ReadinessCase{"LayersWithAMember", {{"layers", {{"ela", 0}}}}, true},
                      ReadinessCase{"NumberMarkdown", {{"report_markdown", 5}}, true},
                      ReadinessCase{"ZeroMarkdown", {{"report_markdown", 0}}, false},
                      ReadinessCase{"LayersList", {{"layers", Json::array({1})}}, false},
                      ReadinessCase{"NotAMap", Json::array(), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivo::test
