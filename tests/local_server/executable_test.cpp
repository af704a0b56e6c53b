// The tessivo-local-server program: its address line, its knobs and its
// state file across a restart of the process.
#include "server_calls.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace tessivo::local_server;
using tessivo::local_server::testing::Json;
using tessivo::local_server::testing::ServerCalls;

namespace {

// The program started with some options; stopped with SIGTERM at the end.
class RunningServer {
public:
    // Starts the program and waits for the first line it prints, which is taken as its address. If
    // the program does not start or prints no line, address() stays empty, so tests assert on it
    // before they go on.
    explicit RunningServer(const QStringList& options)
    {
        // Port 0 leaves the choice of a free port to the system, and the real one is read back
        // from the printed address.
        process_.start(QStringLiteral(LOCAL_SERVER_EXE), QStringList{"--port", "0"} + options);
        if (!process_.waitForStarted(10000))
            return;
        // Output can arrive in pieces, so the loop goes on until a whole line is there. It ends
        // when a wait of 10 s brings nothing or the program exits.
        while (address_.empty() && process_.waitForReadyRead(10000))
            if (process_.canReadLine())
                address_ = process_.readLine().trimmed().toStdString();
    }
    ~RunningServer() { stop(); }

    const std::string& address() const { return address_; }
    // 0 (no server) when the program printed no address; callers assert on address() first.
    int port() const
    {
        const size_t colon = address_.rfind(':');
        if (colon == std::string::npos || colon + 1 == address_.size())
            return 0;
        // std::stoi throws when no number follows the colon or it does not fit an int; both end as
        // 0.
        try {
            return std::stoi(address_.substr(colon + 1));
        } catch (const std::exception&) {
            return 0;
        }
    }
    ServerCalls calls() const { return ServerCalls(port()); }

    // Ends the program as make run does; returns its exit code, or -1 when it did
    // not exit by itself (killed by a signal, crashed, never started).
    int stop()
    {
        // A program that has already ended is left alone, so a test may call stop() itself and the
        // destructor can call it again.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            // Waiting also updates the process state, without which exit_code() would still see a
            // running program and return -1.
            EXPECT_TRUE(process_.waitForFinished(10000));
        }
        return exit_code();
    }

    // Reading empties the buffer, so a second call returns only what has arrived since. It still
    // works after stop().
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    int exit_code() const
    {
        // The failed start needs its own check, because a process that never ran also counts as
        // not running and keeps the default exit status, NormalExit.
        if (process_.state() != QProcess::NotRunning || process_.error() == QProcess::FailedToStart ||
            process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }

    QProcess process_;
    std::string address_;
};

TEST(LocalServerExecutable, StartsPrintsItsAddressAndAnswersCurl)
{
    RunningServer server({"--update-version", "3.2.1"});
    const std::string address = server.address();
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;

    QProcess curl;
    // Runs the curl found on the PATH. The --noproxy "*" keeps proxy settings of the environment
    // from diverting the request to 127.0.0.1.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                QString::fromStdString(address + "/api/check_update?current_version=1")});
    ASSERT_TRUE(curl.waitForFinished(10000));
    const Json reply = Json::parse(curl.readAllStandardOutput().toStdString(), nullptr, false);
    EXPECT_EQ(reply["version"], "3.2.1");
    EXPECT_EQ(reply["download_url"], address + INSTALLER_PATH);
    // Exit code 0 after SIGTERM means that the program handled the signal and ended by itself;
    // being killed by it would give -1.
    EXPECT_EQ(server.stop(), 0);
}

TEST(LocalServerExecutable, HelpListsEveryKnob)
{
    QProcess process;
    process.start(QStringLiteral(LOCAL_SERVER_EXE), {QStringLiteral("--help")});
    // With --help the program has to end without being told to, so nothing terminates it here.
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* flag :
         {"--port", "--state-file", "--cert-ready-after", "--tracing-polls", "--tracing-seconds",
          "--tracing-fails", "--tracing-report", "--tracing-unready", "--tracing-no-cache",
          "--tracing-refuse", "--tracing-refuse-message", "--history-fails", "--history-message",
          "--seed-history", "--review-fails", "--review-message", "--review-delay-ms",
          "--judicial-fails", "--judicial-message", "--judicial-delay-ms", "--update-version",
          "--force-update", "--changelog", "--download-url", "--no-update"})
        EXPECT_TRUE(help.contains(QLatin1String(flag))) << flag;
}

TEST(LocalServerExecutable, FlagsReachTheServer)
{
    // One start carries many options, since they touch separate endpoints and can be checked side
    // by side. The refusal makes the submission fail, so no task is needed.
    RunningServer server({"--tracing-polls", "0", "--tracing-report", "layers", "--tracing-refuse", "403",
                          "--tracing-refuse-message", "不许", "--history-fails", "code", "--review-fails",
                          "not-json", "--judicial-fails", "code", "--judicial-message", "忙", "--seed-history",
                          "--force-update", "--update-version", "9.0", "--download-url", ""});
    ASSERT_FALSE(server.address().empty());
    const ServerCalls calls = server.calls();
    const Json refused = calls.submit_image("img", "me");
    EXPECT_EQ(refused["code"], 403);
    EXPECT_EQ(refused["msg"], "不许");
    EXPECT_EQ(calls.history("me")["code"], 500);
    const auto review = calls.client().Post("/api/quarvo/review/apply", ServerCalls::identity("me"),
                                            R"({"contact_info": "1", "appeal_text": "a"})", "application/json");
    ASSERT_TRUE(review);
    // The assertion before this has ruled out a missing reply, so a discarded value can only mean
    // a body that is no JSON.
    EXPECT_TRUE(Json::parse(review->body, nullptr, false).is_discarded());
    EXPECT_EQ(calls.post_json("/api/evobtain/apply", {{"web_url", "u"}, {"contact_info", "1"}}, "me")["msg"], "忙");
    const Json update = calls.get("/api/check_update");
    EXPECT_EQ(update["version"], "9.0");
    EXPECT_EQ(update["force_update"], true);
    // An empty --download-url counts as given and is not replaced by the installer address.
    EXPECT_EQ(update["download_url"], "");
}

TEST(LocalServerExecutable, MissingUpdateInformationHasBothForms)
{
    {
        // The inner block ends this program before the next one starts.
        RunningServer server({"--no-update", "404"});
        ASSERT_FALSE(server.address().empty());
        const auto reply = server.calls().client().Get("/api/check_update");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
    }
    RunningServer server({"--no-update", "empty", "--download-url", "ftp://example.invalid/setup.exe"});
    ASSERT_FALSE(server.address().empty());
    const Json reply = server.calls().get("/check_update");
    EXPECT_EQ(reply["code"], 200);
    // The data stays an empty object although --download-url was given as well.
    EXPECT_EQ(reply["data"], Json::object());
    EXPECT_FALSE(reply.contains("version"));
}

TEST(LocalServerExecutable, PendingTaskSurvivesARestartThroughTheStateFile)
{
    QTemporaryDir folder;
    // The demo folder does not exist yet, so the state can survive only if the program creates it.
    const QString state = folder.filePath("demo/local-server-state.json");
    std::string task_id;
    {
        RunningServer server({"--state-file", state, "--tracing-polls", "2"});
        ASSERT_FALSE(server.address().empty());
        task_id = server.calls().submit_image("img", "me")["data"]["task_id"];
        EXPECT_EQ(server.calls().query(task_id, "me")["code"], 202);
        // The first program must have ended in good order before the second one reads the same
        // file.
        EXPECT_EQ(server.stop(), 0);
    }
    RunningServer server({"--state-file", state, "--tracing-polls", "2"});
    ASSERT_FALSE(server.address().empty());
    // Two pending polls were configured and one was used before the restart, so one more 202 is
    // due and then the report. Had the count been lost, the next query would give 202 as well.
    EXPECT_EQ(server.calls().query(task_id, "me")["code"], 202);
    EXPECT_EQ(server.calls().query(task_id, "me")["code"], 200);
    EXPECT_TRUE(server.errors().isEmpty());
}

TEST(LocalServerExecutable, DamagedStateFileIsReportedAndTheServerStarts)
{
    QTemporaryDir folder;
    const QString state = folder.filePath("state.json");
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    // Closing writes the buffered bytes out, so the program finds the broken text when it starts.
    file.close();
    RunningServer server({"--state-file", state});
    ASSERT_FALSE(server.address().empty());
    // The server still answers normally, without the tasks that the file might have held.
    EXPECT_EQ(server.calls().history("me")["code"], 200);
    // The program is stopped before its errors are read, so that all it wrote to stderr has
    // arrived.
    server.stop();
    const QString errors = server.errors();
    EXPECT_TRUE(errors.contains("warning")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(state)) << errors.toStdString();
}

}  // namespace
