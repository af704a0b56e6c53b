// The state file: records survive a restart of the server, and a file that
// cannot be used is ignored with a warning and replaced whole.
#include "server_calls.h"

#include "local_server/server_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace tessivo::local_server;
using tessivo::local_server::testing::Json;
using tessivo::local_server::testing::ServerCalls;

namespace {

// A restart is played by destroying one LocalServer and starting another on the same path. Each
// test has its own temporary folder, and the "server" folder inside it does not exist until
// something is written.
class StateFileTest : public ::testing::Test {
protected:
    std::string state_path() const { return folder.filePath("server/state.json").toStdString(); }

    // A started server on the state file; warning receives what use_state_file said.
    std::unique_ptr<LocalServer> start_server(std::string* warning = nullptr)
    {
        // The settings and the state file are in place before start(), so the first request
        // already meets the loaded records. With three pending polls a task answers 202 to three
        // queries and 200 to the fourth.
        auto server = std::make_unique<LocalServer>();
        server->set_tracing_pending_polls(3);
        const std::string said = server->use_state_file(state_path());
        if (warning)
            *warning = said;
        else
            EXPECT_EQ(said, "");
        server->start();
        return server;
    }

    // The folder has to be made first, since QFile does not create missing parents. Opening with
    // WriteOnly cuts off any earlier content, and the file is closed on return, before a server
    // reads it.
    void write_state(const std::string& text)
    {
        QDir().mkpath(folder.filePath("server"));
        QFile file(QString::fromStdString(state_path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QStringList folder_entries() const
    {
        // Hidden files are listed too, so a leftover temporary file with a leading dot would show
        // up. A missing folder gives an empty list.
        return QDir(folder.filePath("server")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder;
};

TEST_F(StateFileTest, TasksEvidenceAndTracedImagesSurviveARestart)
{
    std::string pending_id, done_id, ev_id;
    {
        // The server lives only in this block, so it is gone before the second one opens the same
        // file.
        auto server = start_server();
        const ServerCalls calls(server->port());
        pending_id = calls.submit_image("pending image", "me")["data"]["task_id"];
        EXPECT_EQ(calls.query(pending_id, "me")["code"], 202);
        // With no pending polls the second image finishes at its first query, while the first task
        // keeps its single counted poll.
        server->set_tracing_pending_polls(0);
        done_id = calls.submit_image("finished image", "me")["data"]["task_id"];
        EXPECT_EQ(calls.query(done_id, "me")["code"], 200);
        ev_id = calls.submit_evidence();
    }
    EXPECT_EQ(folder_entries(), QStringList{"state.json"}) << "no temporary file is left behind";

    auto server = start_server();
    const ServerCalls calls(server->port());
    // The pending task goes on counting its queries where it stopped.
    Json reply = calls.query(pending_id, "me");
    EXPECT_EQ(reply["code"], 202);
    // One query was counted before the restart, so this is the second. The third still answers 202
    // and the fourth 200.
    EXPECT_EQ(reply["data"]["message"], progress_message(2));
    EXPECT_EQ(calls.query(pending_id, "me")["code"], 202);
    EXPECT_EQ(calls.query(pending_id, "me")["code"], 200);
    EXPECT_EQ(calls.query(pending_id, "someone-else")["code"], 404);

    // History comes newest first. It is read before the image is submitted again, because that
    // submission adds an entry of its own.
    const Json items = calls.history("me")["data"]["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["task_id"], done_id);
    EXPECT_EQ(items[1]["task_id"], pending_id);

    const Json cached = calls.submit_image("finished image", "me");
    EXPECT_EQ(cached["data"]["status"], "success") << "the traced image is still known";
    EXPECT_EQ(calls.get("/api/evidence/cert?evId=" + ev_id)["code"], 200);
    EXPECT_EQ(calls.submit_evidence().empty(), false);
}

TEST_F(StateFileTest, SeededIdentitiesAreNotSeededAgainAfterARestart)
{
    {
        auto server = start_server();
        server->set_history_seed(true);
        EXPECT_EQ(ServerCalls(server->port()).history("me")["data"]["items"].size(), 3u);
    }
    auto server = start_server();
    server->set_history_seed(true);
    // Had the seeded owner not been stored, the three loaded entries would be joined by three
    // more, making six.
    EXPECT_EQ(ServerCalls(server->port()).history("me")["data"]["items"].size(), 3u);
}

TEST_F(StateFileTest, CountersAloneLeaveTheFileAsItIsAndGoWithTheNextChange)
{
    auto server = start_server();
    const ServerCalls calls(server->port());
    const std::string task_id = calls.submit_image("img", "me")["data"]["task_id"];
    // The first query changes the status, so it is written. It is made before the file is read for
    // comparison, leaving later polls to change nothing but a counter.
    EXPECT_EQ(calls.query(task_id, "me")["code"], 202);  // pending -> processing
    const std::string ev_id = calls.submit_evidence();
    const auto file_text = [this] {
        QFile file(QString::fromStdString(state_path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = file_text();
    // A failed read gives an empty array, and two failed reads would compare equal below.
    ASSERT_FALSE(written.isEmpty());

    EXPECT_EQ(calls.query(task_id, "me")["code"], 202);
    EXPECT_EQ(calls.get("/api/evidence/cert?evId=" + ev_id)["code"], 200);
    EXPECT_EQ(file_text(), written) << "a poll or a certificate lookup changes no record";

    EXPECT_EQ(calls.query(task_id, "me")["code"], 202);
    EXPECT_EQ(calls.query(task_id, "me")["code"], 200);  // finished: written with the counters
    // The file is read while the server still runs, so the records were written with the change
    // and not on shutdown.
    const LoadedState loaded = load_state_file(state_path());
    ASSERT_TRUE(loaded.state);
    ASSERT_EQ(loaded.state->tasks.size(), 1u);
    EXPECT_EQ(loaded.state->tasks[0].status, "success");
    // The three 202 replies are counted; the query that finishes the task is not.
    EXPECT_EQ(loaded.state->tasks[0].polls, 3);
    EXPECT_EQ(loaded.state->evidence.at(ev_id).lookups, 1);
}

TEST_F(StateFileTest, UnusableFileIsIgnoredWithAWarningAndReplaced)
{
    const std::string valid_task = R"({"task_id": "t1", "owner": "me", "file_name": "a.png",
        "image_key": "", "created_ms": 1, "polls": 0, "unready_left": 0, "status": "pending"})";
    // Wraps the given tasks in an otherwise valid state, so that a case can fail only inside its
    // task.
    const auto with_tasks = [](const std::string& tasks) {
        return R"({"format": 1, "next_block_height": 5, "evidence": [], "tasks": [)" + tasks +
               R"(], "traced_images": [], "seeded_owners": []})";
    };
    struct Case {
        const char* name;
        std::string content;
        std::string reason;
    };
    std::string deep;
    // Each round adds one level around the last, from "[]" to 50 nested lists.
    for (int i = 0; i < 50; ++i)
        deep = "[" + deep + "]";
    // Some contents are wrong in two ways, and the expected reason then fixes which check comes
    // first. The oversized file is only spaces, yet it must be refused for its size and not as
    // invalid JSON; the deep one is a list, yet its depth is named.
    const Case cases[] = {
        {"not JSON", "{\"format\": 1, ", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"a list", "[]", "not a JSON object"},
        {"another format", R"({"format": 2})", "unknown format"},
        {"too deep", deep, "nested deeper"},
        {"too large", std::string(static_cast<size_t>(MAX_STATE_FILE_BYTES) + 1, ' '), "larger than"},
        {"a task field of the wrong type", with_tasks(R"({"task_id": 7})"), "\"task_id\" is not text"},
        {"a task in an unknown status", with_tasks(R"({"task_id": "t", "owner": "me", "file_name": "",
             "image_key": "", "created_ms": 1, "polls": 0, "unready_left": 0, "status": "lost"})"),
         "unknown status"},
        {"a negative count", with_tasks(R"({"task_id": "t", "owner": "me", "file_name": "",
             "image_key": "", "created_ms": 1, "polls": -1, "unready_left": 0, "status": "pending"})"),
         "out of range"},
        {"too long a text", with_tasks(R"({"task_id": ")" + std::string(MAX_TEXT_BYTES + 1, 'x') + "\"}"),
         "too long"},
    };
    // The valid form of the same file is read, so the cases fail for their own reason.
    write_state(with_tasks(valid_task));
    {
        auto server = start_server();
        EXPECT_EQ(ServerCalls(server->port()).query("t1", "me")["code"], 202);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_state(c.content);
        std::string warning;
        auto server = start_server(&warning);
        EXPECT_NE(warning.find(state_path()), std::string::npos) << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
        const ServerCalls calls(server->port());
        // Nothing of an unusable file is taken over, not even the parts that could be read.
        EXPECT_TRUE(calls.history("me")["data"]["items"].empty());

        // The next change replaces the file whole with a usable one.
        calls.submit_image("img", "me");
        EXPECT_EQ(load_state_file(state_path()).warning, "");
        ASSERT_TRUE(load_state_file(state_path()).state);
        // One task means that the new state replaced the old content and was not merged with it.
        EXPECT_EQ(load_state_file(state_path()).state->tasks.size(), 1u);
    }
}

TEST_F(StateFileTest, AbsentFileStartsEmptyWithoutAWarning)
{
    // An absent file gives neither state nor warning, which tells it apart from an unusable one.
    EXPECT_FALSE(load_state_file(state_path()).state);
    EXPECT_EQ(load_state_file(state_path()).warning, "");
    auto server = start_server();
    EXPECT_TRUE(ServerCalls(server->port()).history("me")["data"]["items"].empty());
    EXPECT_TRUE(folder_entries().isEmpty()) << "a read alone writes nothing";
}

TEST_F(StateFileTest, RecordsAreBoundedWhenKept)
{
    ServerState state;
    for (size_t i = 0; i < MAX_TASKS + 5; ++i) {
        Task task;
        task.task_id = "t" + std::to_string(i);
        task.owner = "me";
        task.status = "success";
        task.image_key = "k" + std::to_string(i);
        // The image entry refers to its task by id, so it has to go when add_task drops that task.
        // Five tasks too many push out t0 to t4 together with k0 to k4.
        state.traced_images[task.image_key] = task.task_id;
        state.add_task(task);
    }
    EXPECT_EQ(state.tasks.size(), MAX_TASKS);
    EXPECT_EQ(state.tasks.front().task_id, "t5");
    EXPECT_EQ(state.traced_images.size(), MAX_TASKS);
    EXPECT_FALSE(state.traced_images.count("k0"));

    // One record over the limit pushes out the first, EV0.
    for (size_t i = 0; i < MAX_EVIDENCE + 1; ++i)
        state.add_evidence({"EV" + std::to_string(i), "0x", static_cast<long long>(i), 0});
    EXPECT_EQ(state.evidence.size(), MAX_EVIDENCE);
    EXPECT_FALSE(state.evidence.count("EV0"));

    // The "server" folder does not exist yet in this test, so saving has to create it. An empty
    // result means success.
    ASSERT_EQ(save_state_file(state_path(), state), "");
    const LoadedState loaded = load_state_file(state_path());
    EXPECT_EQ(loaded.warning, "") << "a file this server writes is always read back";
    ASSERT_TRUE(loaded.state);
    EXPECT_EQ(loaded.state->tasks.size(), MAX_TASKS);
}

TEST(CutUtf8, NeverSplitsACharacter)
{
    EXPECT_EQ(cut_utf8("abc", 5), "abc");
    // The limit counts bytes, and each of these characters takes three. Four bytes hold one
    // character with a byte to spare, three hold it exactly, and two hold none.
    EXPECT_EQ(cut_utf8("中文", 4), "中");
    EXPECT_EQ(cut_utf8("中文", 3), "中");
    EXPECT_EQ(cut_utf8("中文", 2), "");
}

}  // namespace
