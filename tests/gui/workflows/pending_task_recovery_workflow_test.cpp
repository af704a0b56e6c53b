// The start-up follow-up of a trace left unfinished: what each reply does
// to the remembered task and the log (and the tracing page's console), that
// a failed query says so once, and that a newer task's marker is never lost.
#include <QApplication>
#include <QStringList>
#include <QTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api_client/pay_api_client.h"
#include "gui/desktop.h"
#include "gui/pages/image_trace_page.h"
#include "gui/prompter.h"
#include "gui/workflows/image_trace_workflow.h"
#include "gui/workflows/pending_task_recovery_workflow.h"
#include "local_server/local_server.h"
#include "support/evidence_test_helpers.h"
#include "support/wait_until.h"
#include "utils/app_config.h"

namespace tessivo::test {
namespace {

using gui::PendingTaskRecoveryWorkflow;
using local_server::ScriptedReply;
using Json = nlohmann::ordered_json;

// Runs the start-up follow-up against a scripted local server and reads back three things: the
// remembered task marker in the app config, the host's recorded log and the page's console. A test
// sets the marker and scripts the reply first, then calls recover(), which returns once the query
// has ended and its queued results have been delivered. The fixture owns server, host, page and
// workflow, so a case that loops over several replies reuses the same console and must reset the
// host's lists itself. Two tests leave the plain path: one changes the marker from a second thread
// in mid-query, the other keeps a live trace running.
constexpr const char* QUERY = "/api/quarvo/task/query";
const QString DONE_LINE = QStringLiteral("[溯源] 检测到上次任务已成功完成，可在「溯源历史」中导出报告。");
const QString PENDING_LINE = QStringLiteral("[溯源] 上次仍有任务在云端排队/分析中，请稍后在「溯源历史」查看。");
const QString FAILED_PREFIX = QStringLiteral("[溯源] 恢复检查未完成任务失败: ");

// The window as the recovery sees it: a log and the server client.
class RecordingHost : public gui::WorkflowHost {
public:
    explicit RecordingHost(const QString& server) : client_(server) {}
    QWidget* parent_widget() override { return nullptr; }
    void append_log(const QString& message) override { lines << message; }
    void append_log_warning(const QString& message) override { warnings << message; }
    gui::Prompter& prompts() override { return gui::prompter(); }
    gui::Desktop& desktop_services() override { return gui::desktop(); }
    api_client::PayApiClient& server_client() override { return client_; }
    void go_to_stack_page(int) override {}
    void on_evidence_saved(const QString&) override {}
    bool batch_embedding_running() const override { return false; }

    // Ordinary lines and warnings are kept apart, so a test can tell that a message took the right
    // channel and that the other one stayed silent.
    QStringList lines;
    QStringList warnings;

private:
    api_client::PayApiClient client_;
};

class PendingTaskRecoveryTest : public ::testing::Test {
protected:
    // Needed for tests that leave early on a failed ASSERT: the query must have ended before the
    // members it reports to are destroyed.
    void TearDown() override { wait_for_query_end(); }

    QString server_url() { return env_.base_url(); }
    // Counts requests that reached the server on the first query path; one sent to another path is
    // not included.
    std::size_t queries() { return env_.server().requests_to(QUERY).size(); }
    QStringList console_lines() const { return page_.console()->toPlainText().split(QLatin1Char('\n')); }

    // Starts the follow-up and waits until its query has been answered.
    void recover()
    {
        recovery_.recover_pending_quarvo_task();
        wait_for_query_end();
    }
    // The end of the query alone is not enough. Its outcome may still sit in the event queue, and
    // handling one event can post another, so the queue is run five times before the logs are
    // read.
    void wait_for_query_end()
    {
        EXPECT_TRUE(wait_until([this] { return !recovery_.query_running(); }));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // The order of these members matters: host_ and page_ take their address from env_, and
    // recovery_ takes both of them. Destruction runs backwards, so the workflow goes first and the
    // server last.
    ServerAppDir env_;
    RecordingHost host_{server_url()};
    gui::QuarvoPage page_{api_client::PayApiClient(server_url())};
    PendingTaskRecoveryWorkflow recovery_{host_, page_};
};

TEST_F(PendingTaskRecoveryTest, WithoutARememberedTaskNothingIsAsked)
{
    // Called directly instead of through recover(), because a null worker right after the call
    // already proves that no query is under way.
    recovery_.recover_pending_quarvo_task();
    EXPECT_EQ(recovery_.worker(), nullptr);
    EXPECT_EQ(queries(), 0u);
    EXPECT_TRUE(host_.lines.isEmpty());
}

// One server reply with its expected outcome: cleared says whether the marker must be gone
// afterwards, line is the one log line expected.
struct ReplyCase {
    const char* name;
    Json reply;
    bool cleared;
    QString line;  // "" for none
};

class PendingTaskRecoveryReplies : public PendingTaskRecoveryTest,
                                   public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(PendingTaskRecoveryReplies, DecideTheMarkersFateAndTheLine)
{
    utils::set_pending_quarvo_task(QStringLiteral("task-7"));
    env_.server().script_reply(QUERY, ScriptedReply::json(GetParam().reply));
    recover();
    // One request, even for the replies that report a failure: an answer that could be read is not
    // asked for again.
    EXPECT_EQ(queries(), 1u);
    EXPECT_EQ(utils::get_pending_quarvo_task().isEmpty(), GetParam().cleared);
    // Compares the whole list, so a second line or an unexpected one fails as well as a missing
    // one.
    EXPECT_EQ(host_.lines, GetParam().line.isEmpty() ? QStringList() : QStringList{GetParam().line});
    EXPECT_TRUE(host_.warnings.isEmpty());
    // The start page has no log panel: its own console shows the line too.
    EXPECT_EQ(console_lines().contains(GetParam().line), !GetParam().line.isEmpty());
}

// Code and status are read loosely: "200" as text with "SUCCESS " in capitals and a trailing blank
// still counts as finished, and that is the one case that clears the marker. A bad code outweighs
// a good status (500 with "success" is a failure), and without a code the status decides. A reply
// with neither counts as still pending. Failures keep the marker and stay silent here.
INSTANTIATE_TEST_SUITE_P(
    Cases, PendingTaskRecoveryReplies,
    ::testing::Values(
        ReplyCase{"FinishedWithTextCodeAndLooseStatus", {{"code", "200"}, {"data", {{"status", "SUCCESS "}}}}, true, DONE_LINE},
        ReplyCase{"StillProcessing", {{"code", 200}, {"data", {{"status", "processing"}}}}, false, PENDING_LINE},
        ReplyCase{"Queued", {{"code", 202}}, false, PENDING_LINE},
        ReplyCase{"FailedByCodeDespiteSuccess", {{"code", 500}, {"data", {{"status", "success"}}}}, false, QString()},
        ReplyCase{"FailedByStatusWithoutCode", {{"data", {{"status", "failed"}}}}, false, QString()},
        ReplyCase{"NoCodeNoData", Json::object(), false, PENDING_LINE},
        ReplyCase{"DataNotAnObject", {{"code", 200}, {"data", "x"}}, false, QString()},
        ReplyCase{"ClientsOwnError", {{"code", 400}, {"msg", "缺少 task_id"}}, false, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PendingTaskRecoveryTest, AQueryWithoutAUsableReplyKeepsTheMarkerAndSaysSoOnce)
{
    // Each case holds two replies because the query is tried on two paths. In the second case the
    // reason must be "busy", the text of the second reply, so the last attempt is the one
    // reported.
    const struct {
        const char* name;
        ScriptedReply first, second;
        QString reason;  // "" for any
    } cases[] = {
        {"connection dropped", ScriptedReply::dropped(), ScriptedReply::dropped(), QString()},
        {"error pages", ScriptedReply::text("<html>bad gateway</html>", 502), ScriptedReply::text("busy", 503),
         QStringLiteral("busy")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host outlives the loop, so the previous case's warning would otherwise break the
        // count of one below.
        host_.lines.clear();
        host_.warnings.clear();
        utils::set_pending_quarvo_task(QStringLiteral("task-8"));
        env_.server().script_reply(QUERY, c.first);
        env_.server().script_reply("/quarvo/task/query", c.second);
        recover();
        EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("task-8"));
        EXPECT_TRUE(host_.lines.isEmpty());
        ASSERT_EQ(host_.warnings.size(), 1);
        const QString line = host_.warnings[0];
        EXPECT_TRUE(line.startsWith(FAILED_PREFIX)) << line.toStdString();
        EXPECT_GT(line.size(), FAILED_PREFIX.size());
        if (!c.reason.isEmpty())
            EXPECT_EQ(line, FAILED_PREFIX + c.reason);
        // The console is not cleared between cases. The search is for this case's full line, so
        // the second case counts its "busy" line and not the warning left by the first.
        EXPECT_EQ(console_lines().count(line), 1);
    }
}

TEST_F(PendingTaskRecoveryTest, AMarkerReplacedWhileTheQueryRunsSurvives)
{
    utils::set_pending_quarvo_task(QStringLiteral("old-task"));
    // The half second of delay is the window in which the other thread must replace the marker,
    // after the request arrived and before the answer is handled.
    env_.server().script_reply(QUERY, ScriptedReply::json({{"code", 200}, {"data", {{"status", "success"}}}})
                                          .after(std::chrono::milliseconds(500)));
    // Once the query has reached the server, the marker was read: a newer
    // trace replaces it while the reply is still held back.
    std::atomic<bool> query_seen{false};
    // A second thread is needed because recover() keeps the test's own thread busy until the query
    // has ended.
    std::thread newer([this, &query_seen] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (queries() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Stays false if the deadline passed without a request. The marker is written all the
        // same, so the flag is what shows that the intended order took place.
        query_seen = queries() == 1;
        utils::set_pending_quarvo_task(QStringLiteral("newer-task"));
    });
    recover();
    // Joined before the ASSERT below: a test that returned with the thread still joinable would
    // end the whole program.
    newer.join();
    ASSERT_TRUE(query_seen);
    // The reply finishes "old-task", so its line is logged, but clearing must apply to the task
    // that was asked about and not to whatever the marker holds by then.
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("newer-task"));
    EXPECT_EQ(host_.lines, QStringList{DONE_LINE});
}

TEST_F(PendingTaskRecoveryTest, ItIsSkippedWhileATraceRuns)
{
    // So many pending polls that the trace cannot finish by itself while the test runs.
    env_.server().set_tracing_pending_polls(100000);
    const QString image = write_test_image(env_.dir().file(QStringLiteral("work/a.png")));
    page_.workflow().set_worker_timing(5, 100000);
    page_.workflow().start_quarvo_processing(image);
    ASSERT_NE(page_.running_trace_worker(), nullptr);
    // Not an ASSERT: the trace is stopped below either way.
    EXPECT_TRUE(wait_until([] { return !utils::get_pending_quarvo_task().isEmpty(); }))
        << "the trace did not remember its task";
    // The marker is set at this point, so the running trace is the reason for the skip. The marker
    // belongs to that trace and must stay.
    recovery_.recover_pending_quarvo_task();
    EXPECT_EQ(recovery_.worker(), nullptr);
    EXPECT_TRUE(host_.lines.isEmpty());
    EXPECT_FALSE(utils::get_pending_quarvo_task().isEmpty());
    QThread* worker = page_.running_trace_worker();
    // An interruption is a request that the thread has to notice, hence the wait. The event pass
    // afterwards lets the page handle the thread's end before the fixture is torn down.
    worker->requestInterruption();
    ASSERT_TRUE(worker->wait(5000));
    QApplication::processEvents();
}

}  // namespace
}  // namespace tessivo::test
