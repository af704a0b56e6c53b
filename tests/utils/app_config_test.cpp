/*
 * Tests the settings file config.json: loading, saving, the pending-task marker, and changes made
 * at once by several threads or processes. The fixture's temporary folder is the application
 * directory through TESSIVO_APP_DIR, so the settings functions and the raw byte helpers work on
 * the same file. A typical test writes bytes, calls the settings functions, then compares the raw
 * bytes or the values read back. Tests that fork rely on the child inheriting the variable, and
 * the child must leave through an exit call, never by returning into the test.
 */
#include "utils/app_config.h"
#include "utils/errors.h"

#include "support/temp_app_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/small_file_system.h"
#include <iostream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tessivo::utils;
using tessivo::test::TempAppDir;

// GoogleTest builds a new fixture for each test, so each one starts in an empty folder without a
// config.json.
class AppConfig : public ::testing::Test {
protected:
    TempAppDir app;

    // Goes around the settings functions, so a test can store damaged content that they would not
    // write.
    void write_config(const QByteArray& bytes) { app.write_file("config.json", bytes); }
    // A missing or unreadable file also gives an empty array here, so compare with the exact bytes
    // expected.
    QByteArray config_bytes() const { return app.read_file("config.json"); }
};

TEST_F(AppConfig, PathIsInTheApplicationDirectory)
{
    // The expected path starts from the canonical folder, because the system's temporary folder
    // may itself be reached through a symbolic link.
    EXPECT_EQ(get_app_config_path(), QFileInfo(app.path()).canonicalFilePath() + "/config.json");
}

TEST_F(AppConfig, MissingFileReadsEmptyAndClearCreatesAnEmptyObject)
{
    const JsonObject settings = load_app_config();
    EXPECT_TRUE(settings.is_object());
    EXPECT_TRUE(settings.empty());
    EXPECT_EQ(get_pending_quarvo_task(), QString());
    // Loading must not create the file. It appears only with the clear below, although that has no
    // marker to remove.
    EXPECT_FALSE(QFileInfo::exists(app.file("config.json")));

    clear_pending_quarvo_task();
    EXPECT_EQ(config_bytes(), QByteArray("{}\n"));
}

TEST_F(AppConfig, UnusableFileReadsAsEmptyObject)
{
    // Covers blank text, valid JSON that is not an object, a byte order mark, invalid UTF-8, and
    // cut-off or trailing content. Two cases pass a length because the text would otherwise end at
    // its first NUL: 8 bytes of object, the NUL and 8 letters make 17.
    const QByteArray cases[] = {
        "",
        "  \n",
        "[1, 2]",
        "\"text\"",
        "42",
        "null",
        "true",
        "\xEF\xBB\xBF{\"a\": 1}",
        "{\"a\": \"\xFF\xFE\"}",
        "{\"a\": \"\xED\xA0\x80\"}",
        "{\"a\": 1",
        "{\"a\": 1} trailing",
        QByteArray("{\"a\": 1}\0trailing", 17),
        QByteArray("{\"a\": 1}\n\0\0\0", 12),
        "{'a': 1}",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        write_config(bytes);
        const JsonObject settings = load_app_config();
        EXPECT_TRUE(settings.is_object());
        EXPECT_TRUE(settings.empty());
        EXPECT_EQ(get_pending_quarvo_task(), QString());
    }
}

TEST_F(AppConfig, FolderInPlaceOfTheFileReadsAsEmptyAndIsNeverReplaced)
{
    ASSERT_TRUE(QDir(app.path()).mkdir("config.json"));
    app.write_file("config.json/inside", "kept");
    EXPECT_TRUE(load_app_config().empty());
    // Loading treats the folder as empty settings, but a save must not build on that. It has to
    // fail with an I/O error, leaving the folder and its content in place and making no backup.
    try {
        set_pending_quarvo_task(QStringLiteral("t"));
        ADD_FAILURE() << "no error";
    } catch (const tessivo::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("无法读取设置文件 " + get_app_config_path().toStdString()),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(app.read_file("config.json/inside"), "kept");
    EXPECT_FALSE(QFileInfo::exists(app.file("config.json.bak")));
}

// Saves as a user who may not read config.json (the superuser reads every
// file, so a forked child drops to "nobody" first) and exits 0 when the save
// fails with an I/O error, printing it. A child that cannot even reach the
// folder exits 4: its save would fail for that reason instead.
[[noreturn]] void save_without_read_permission(const QByteArray& folder)
{
    // The group is dropped first, since a process that has given up the superuser id may no longer
    // change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        std::_Exit(3);
    // access checks the real user id, which setuid has changed as well when called by the
    // superuser, so this asks on behalf of the dropped user.
    if (access(folder.constData(), X_OK) != 0)
        std::_Exit(4);
    try {
        save_app_config(JsonObject{{"a", 1}});
        // Reached only when the save went through. The caller accepts exit code 0 alone, so 1 to 4
        // each tell a different way in which the test did not go as planned.
        std::_Exit(1);
    } catch (const tessivo::IoError& e) {
        // EXPECT_EXIT matches its pattern against what the child prints here.
        std::cerr << e.what() << std::endl;
        std::_Exit(0);
    } catch (...) {
        std::_Exit(2);
    }
}

TEST_F(AppConfig, FileThatCannotBeReadIsNeverReplaced)
{
    const QByteArray settings = "{\"verify_api_url\": \"https://mine\"}";
    write_config(settings);
    // The folder is open to the child; the file may be written but not read.
    ASSERT_TRUE(QFile::setPermissions(app.path(), QFileDevice::Permissions(0x7777)));
    // Owner and others both get write without read, because the child runs as the owner, or as
    // another user after dropping the superuser id. With writing allowed, the refusal has to come
    // from the failed read.
    ASSERT_TRUE(QFile::setPermissions(app.file("config.json"), QFile::WriteOwner | QFile::WriteOther));
    // The fast style forks at the statement and runs it in the child, on this very folder. The
    // threadsafe style would start the program again and repeat the test with a new one.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(save_without_read_permission(QFile::encodeName(app.path())), ::testing::ExitedWithCode(0),
                "config\\.json");
    // The parent needs read access again for the comparison below, unless it is the superuser.
    QFile::setPermissions(app.file("config.json"), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(config_bytes(), settings);
    // Hidden files are listed too, so a leftover temporary, lock or backup file would show up.
    EXPECT_EQ(QDir(app.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.json"});
}

TEST_F(AppConfig, NestingDeeperThanTheLimitIsDamage)
{
    // The object is the first level, so there are levels - 1 arrays inside it: nested(3) gives
    // {"a": [[1]]}.
    const auto nested = [](int levels) {
        return "{\"a\": " + QByteArray("[").repeated(levels - 1) + "1" + QByteArray("]").repeated(levels - 1) + "}";
    };
    // 64 levels still load as usual, giving the single member a.
    write_config(nested(64));
    EXPECT_EQ(load_app_config().size(), 1u);

    // 80,000 levels: copying or writing the value back would crash or write gigabytes.
    const QByteArray deep = nested(80000);
    write_config(deep);
    EXPECT_TRUE(load_app_config().empty());
    ::testing::internal::CaptureStderr();
    set_pending_quarvo_task(QStringLiteral("t1"));
    ::testing::internal::GetCapturedStderr();
    // The save moves on from empty settings, so the unreadable text must first be kept byte for
    // byte, and the new file holds nothing but the marker.
    EXPECT_EQ(app.read_file("config.json.bak"), deep);
    EXPECT_EQ(config_bytes(), QByteArray("{\n  \"pending_quarvo_task_id\": \"t1\"\n}\n"));
}

TEST_F(AppConfig, RoundTripKeepsOrderNonAsciiAndUnknownMembers)
{
    // The input is spaced differently from the saved form, so the first save reformats it:
    // two-space indents, and 1e300 becomes 1e+300. 18446744073709551615 is the largest unsigned
    // 64-bit number and would lose digits if it passed through a double.
    write_config(R"({"zeta": 1, "verify_api_url": "https://例子.cn/api", "alpha": {"b": [], "a": {}},
"n": [1, 2.5, -3, 1e300, 18446744073709551615, true, null], "esc": "q\"b\\\u0001\t"})");
    save_app_config(load_app_config());
    const char* expected =
        "{\n"
        "  \"zeta\": 1,\n"
        "  \"verify_api_url\": \"https://例子.cn/api\",\n"
        "  \"alpha\": {\n"
        "    \"b\": [],\n"
        "    \"a\": {}\n"
        "  },\n"
        "  \"n\": [\n"
        "    1,\n"
        "    2.5,\n"
        "    -3,\n"
        "    1e+300,\n"
        "    18446744073709551615,\n"
        "    true,\n"
        "    null\n"
        "  ],\n"
        "  \"esc\": \"q\\\"b\\\\\\u0001\\t\"\n"
        "}\n";
    EXPECT_EQ(config_bytes(), QByteArray(expected));
    // Writing what was read gives the same bytes again.
    save_app_config(load_app_config());
    EXPECT_EQ(config_bytes(), QByteArray(expected));
}

TEST_F(AppConfig, SetPendingTaskTrimsAndKeepsOtherMembersInPlace)
{
    write_config(R"({"verify_api_url": "https://a", "pending_quarvo_task_id": "old", "note": "中文"})");
    // U+3000 is the ideographic space, so trimming has to cover more than ASCII blanks.
    set_pending_quarvo_task(QString::fromUtf16(u"\u3000 task-7 \t"));
    // The marker already there stays beside the new one (another instance's trace).
    EXPECT_EQ(config_bytes(),
              QByteArray("{\n  \"verify_api_url\": \"https://a\",\n  \"pending_quarvo_task_id\": \"task-7\",\n"
                         "  \"note\": \"中文\",\n  \"pending_quarvo_task_ids\": [\n    \"old\",\n    \"task-7\"\n  ]\n}\n"));
    EXPECT_EQ(get_pending_quarvo_task(), QStringLiteral("task-7"));

    // Setting blank text acts as a clear. Both the single key and the list go, including the older
    // marker.
    set_pending_quarvo_task(QStringLiteral("  \n "));
    EXPECT_EQ(config_bytes(), QByteArray("{\n  \"verify_api_url\": \"https://a\",\n  \"note\": \"中文\"\n}\n"));

    set_pending_quarvo_task(QStringLiteral("new"));
    const JsonObject settings = load_app_config();
    ASSERT_EQ(settings.size(), 3u);
    // The blank set above removed the key and with it its place in the middle, so the new marker
    // is appended after the two remaining members.
    EXPECT_EQ(std::prev(settings.end()).key(), "pending_quarvo_task_id");

    clear_pending_quarvo_task();
    EXPECT_EQ(get_pending_quarvo_task(), QString());
    EXPECT_EQ(load_app_config().size(), 2u);
}

TEST_F(AppConfig, PendingTaskReadingRules)
{
    struct Case {
        const char* stored;
        const char* expected;
    };
    // The stored JSON type decides the text. Numbers keep their digits, true becomes True and a
    // non-empty array gives its JSON text, while false, zero, null, blank strings and empty
    // containers all mean that no task is pending. U+001F is trimmed like a blank.
    const Case cases[] = {
        {R"("abc")", "abc"},
        {R"("  abc\u001f ")", "abc"},
        {"12345", "12345"},
        {"-3", "-3"},
        {"1.5", "1.5"},
        {"true", "True"},
        {R"(["a"])", R"(["a"])"},
        {"false", ""},
        {"0", ""},
        {"0.0", ""},
        {"null", ""},
        {R"("")", ""},
        {R"("   ")", ""},
        {"[]", ""},
        {"{}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QByteArray file = QByteArray("{\"pending_quarvo_task_id\": ") + c.stored + "}";
        write_config(file);
        EXPECT_EQ(get_pending_quarvo_task(), QString::fromUtf8(c.expected));
        EXPECT_EQ(config_bytes(), file);  // reading never writes
    }
}

// Two instances sharing the folder, each tracing: each keeps its own marker
// and clears only its own, in whichever order they end.
TEST_F(AppConfig, EachRunningTraceKeepsItsOwnMarker)
{
    // Runs both ending orders, since they differ: when A ends first the current marker B stays,
    // but when B ends first the current marker has to fall back to A.
    for (const bool first_ends_first : {true, false}) {
        SCOPED_TRACE(first_ends_first);
        write_config("{}");
        set_pending_quarvo_task("A");
        set_pending_quarvo_task("B");
        EXPECT_EQ(get_pending_quarvo_task(), "B");
        EXPECT_TRUE(clear_pending_quarvo_task_if(first_ends_first ? "A" : "B"));
        EXPECT_EQ(get_pending_quarvo_task(), first_ends_first ? "B" : "A");
        // A second clear of the same task finds nothing left and must report false without
        // touching the other marker.
        EXPECT_FALSE(clear_pending_quarvo_task_if(first_ends_first ? "A" : "B"));
        EXPECT_TRUE(clear_pending_quarvo_task_if(first_ends_first ? "B" : "A"));
        EXPECT_EQ(get_pending_quarvo_task(), "");
        EXPECT_EQ(config_bytes(), QByteArray("{}\n"));
    }
    // At most eight are kept, the newest.
    for (int k = 0; k < 12; ++k)
        set_pending_quarvo_task(QString("t%1").arg(k));
    // Twelve markers were set and eight are kept, so t0 to t3 have been pushed out and clearing
    // them reports false.
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(clear_pending_quarvo_task_if(QString("t%1").arg(k)));
    // Clearing from the newest down shows the order that is kept: once t11 is gone t10 becomes
    // current, and so on down to t4.
    for (int k = 11; k >= 4; --k) {
        EXPECT_EQ(get_pending_quarvo_task(), QString("t%1").arg(k));
        EXPECT_TRUE(clear_pending_quarvo_task_if(QString("t%1").arg(k)));
    }
    EXPECT_EQ(get_pending_quarvo_task(), "");
}

TEST_F(AppConfig, ClearIfRemovesOnlyTheTaskStillStored)
{
    // Both sides are trimmed before they are compared, and a stored number is compared as its
    // text, so 42 matches "42". Without a stored key the result is false even for an empty
    // identifier, as there is nothing to remove.
    const struct {
        const char* name;
        QByteArray file;
        QString asked;
        bool cleared;
    } cases[] = {
        {"same task", R"({"a": 1, "pending_quarvo_task_id": "t-1"})", "t-1", true},
        {"compared trimmed", R"({"a": 1, "pending_quarvo_task_id": " t-1\t"})", QString::fromUtf16(u"\u3000t-1 "), true},
        {"stored as a number", R"({"a": 1, "pending_quarvo_task_id": 42})", "42", true},
        {"a newer task", R"({"a": 1, "pending_quarvo_task_id": "t-2"})", "t-1", false},
        {"none stored", R"({"a": 1})", "t-1", false},
        {"none stored, none asked", R"({"a": 1})", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_config(c.file);
        const QString before = get_pending_quarvo_task();
        EXPECT_EQ(clear_pending_quarvo_task_if(c.asked), c.cleared);
        EXPECT_EQ(get_pending_quarvo_task(), c.cleared ? QString() : before);
        // The unrelated member has to survive whether or not the marker was cleared.
        EXPECT_EQ(load_app_config().value("a", 0), 1);
    }
    // A key that reads as not set is removed by a clear of the empty identifier.
    write_config(R"({"pending_quarvo_task_id": false})");
    EXPECT_TRUE(clear_pending_quarvo_task_if(QString()));
    EXPECT_EQ(config_bytes(), QByteArray("{}\n"));
}

TEST_F(AppConfig, DamagedFileIsKeptAsBackupBeforeTheNextSave)
{
    const QByteArray damaged = "{\"verify_api_url\": \"https://mine\", oops";
    write_config(damaged);
    EXPECT_TRUE(load_app_config().empty());

    ::testing::internal::CaptureStderr();
    set_pending_quarvo_task(QStringLiteral("t1"));
    const std::string warning = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(app.read_file("config.json.bak"), damaged);
    // The warning must name the backup file, not merely report the damage.
    EXPECT_NE(warning.find("config.json.bak"), std::string::npos) << warning;
    EXPECT_EQ(config_bytes(), QByteArray("{\n  \"pending_quarvo_task_id\": \"t1\"\n}\n"));

    // A readable file makes no backup, so the kept copy stays as it was.
    clear_pending_quarvo_task();
    EXPECT_EQ(app.read_file("config.json.bak"), damaged);
}

TEST_F(AppConfig, NoBackupForAReadableOrEmptyFile)
{
    // Empty and blank files load as empty settings just as damaged ones do, but hold nothing worth
    // keeping, so they must leave no backup.
    for (const QByteArray& bytes : {QByteArray("{}"), QByteArray(""), QByteArray("\n")}) {
        SCOPED_TRACE(bytes.toStdString());
        write_config(bytes);
        clear_pending_quarvo_task();
        EXPECT_FALSE(QFileInfo::exists(app.file("config.json.bak")));
    }
}

TEST_F(AppConfig, UnwritableFolderGivesIoErrorAndKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    const QByteArray old = "{\"verify_api_url\": \"https://keep\"}";
    write_config(old);
    // Without write permission on the folder no file can be created in it or renamed, although
    // config.json itself stays readable and writable.
    QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::ExeOwner);
    try {
        set_pending_quarvo_task(QStringLiteral("t"));
        ADD_FAILURE() << "no error";
    } catch (const tessivo::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("config.json"), std::string::npos) << e.what();
    }
    // Write access has to be back before the fixture ends, or the temporary folder could not be
    // removed.
    QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(config_bytes(), old);
}

// A full disk fails the save and keeps the settings as they were, never an
// emptied file in their place.
TEST(AppConfigFolder, FullDiskKeepsTheOldSettings)
{
    tessivo::test::SmallFileSystem fs;
    if (!fs.mounted())
        GTEST_SKIP() << fs.skip_message();
    const QByteArray previous = qgetenv("TESSIVO_APP_DIR");
    // There is no fixture here, so the test itself sends the settings functions to the small file
    // system.
    qputenv("TESSIVO_APP_DIR", QFile::encodeName(fs.path()));
    const QByteArray old = "{\"verify_api_url\": \"https://keep\"}";
    {
        // The enclosing block closes the file, which flushes its buffer while there is still room,
        // before the file system is filled.
        QFile file(fs.file("config.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    fs.fill();
    EXPECT_THROW(set_pending_quarvo_task(QStringLiteral("a-task-id")), tessivo::IoError);
    QFile file(fs.file("config.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares raw bytes, since an emptied file would load without any error as empty settings.
    EXPECT_EQ(file.readAll(), old);
    qputenv("TESSIVO_APP_DIR", previous);
}

TEST(AppConfigFolder, MissingFolderGivesIoErrorNamingTheFile)
{
    // Provides the parent folder, and its destructor also undoes the change made to
    // TESSIVO_APP_DIR below.
    TempAppDir base;
    const QString missing = base.file("gone/away");
    qputenv("TESSIVO_APP_DIR", QFile::encodeName(missing));
    try {
        save_app_config(JsonObject::object());
        ADD_FAILURE() << "no error";
    } catch (const tessivo::IoError& e) {
        EXPECT_NE(std::string(e.what()).find((missing + "/config.json").toStdString()), std::string::npos)
            << e.what();
    }
    // The failed save must not have created the missing folders on its way.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(AppConfig, TextThatIsNoUtf8IsRefusedAndTheFileKept)
{
    write_config("{\"a\": 1}");
    JsonObject bad = JsonObject::object();
    // The byte 0xFF occurs in no valid UTF-8 text. The assignment accepts it, so it is the save
    // that has to refuse it, before the old file is touched.
    bad["k"] = std::string("\xFF");
    EXPECT_THROW(save_app_config(bad), tessivo::ValueError);
    EXPECT_EQ(config_bytes(), QByteArray("{\"a\": 1}"));
}

TEST_F(AppConfig, OnlyAnObjectIsSaved)
{
    // A value built without content is saved as an empty object, whereas arrays, strings and
    // numbers are refused and leave the file as it was.
    save_app_config(JsonObject());
    EXPECT_EQ(config_bytes(), QByteArray("{}\n"));
    for (const char* json : {"[1]", "\"x\"", "3"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(save_app_config(JsonObject::parse(json)), tessivo::ValueError);
        EXPECT_EQ(config_bytes(), QByteArray("{}\n"));
    }
}

TEST_F(AppConfig, ConcurrentChangesAreNeverLost)
{
    write_config("{\"verify_api_url\": \"https://start\", \"rewrites\": 0}");
    constexpr int TASK_THREADS = 8;
    constexpr int ROUNDS = 25;
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < TASK_THREADS; ++t) {
        // Each change loads, alters and saves the whole file, so without mutual exclusion a task
        // thread would write back an old address, or the other thread an old marker. t is copied
        // because the loop goes on changing it while the thread runs.
        threads.emplace_back([t, &failed] {
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    set_pending_quarvo_task(QStringLiteral("task-%1-%2").arg(t).arg(i));
                    clear_pending_quarvo_task();
                }
            } catch (...) {
                // An exception leaving a thread function would end the whole program, so it
                // becomes a flag that is checked after all threads have been joined.
                failed = true;
            }
        });
    }
    threads.emplace_back([&failed] {
        try {
            for (int i = 1; i <= ROUNDS * 2; ++i) {
                update_app_config([i](JsonObject& settings) {
                    settings["verify_api_url"] = "https://server/" + std::to_string(i);
                    // Counts up from the value just loaded, not from i, so a lost update leaves
                    // the total below 50.
                    settings["rewrites"] = settings.value("rewrites", 0) + 1;
                });
                // This load runs while other threads may be saving. A half-written file would read
                // as empty settings, and the address would be missing.
                if (load_app_config().value("verify_api_url", "").empty())
                    failed = true;
            }
        } catch (...) {
            failed = true;
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_FALSE(failed);
    const JsonObject settings = load_app_config();
    EXPECT_EQ(settings.value("verify_api_url", ""), "https://server/" + std::to_string(ROUNDS * 2));
    EXPECT_EQ(settings.value("rewrites", -1), ROUNDS * 2);
    EXPECT_FALSE(settings.contains("pending_quarvo_task_id"));
    // A backup would mean that some save had met a file it could not parse.
    EXPECT_FALSE(QFileInfo::exists(app.file("config.json.bak")));
}

// Two instances sharing one application folder: two processes, each doing
// many load-change-saves of one shared counter and one of its own.
TEST_F(AppConfig, ChangesFromTwoProcessesAreNeverLost)
{
    write_config("{\"count\": 0}");
    constexpr int ROUNDS = 300;
    std::vector<pid_t> children;
    for (const char* own : {"first", "second"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must end with _exit. Returning would run the rest of the test and the
        // fixture's destructor, which deletes the folder while the other process still uses it.
        if (child == 0) {
            bool ok = true;
            try {
                for (int i = 0; i < ROUNDS; ++i) {
                    // Both processes raise count, so 300 rounds each must give exactly 600. The
                    // counter under its own name shows whether one process lost changes of its
                    // own.
                    update_app_config([own](JsonObject& settings) {
                        settings["count"] = settings.value("count", 0) + 1;
                        settings[own] = settings.value(own, 0) + 1;
                    });
                }
            } catch (const std::exception& error) {
                std::cerr << error.what() << '\n';
                ok = false;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit status has a meaning only after a normal exit, so that is asked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const JsonObject settings = load_app_config();
    EXPECT_EQ(settings.value("count", -1), 2 * ROUNDS);
    EXPECT_EQ(settings.value("first", -1), ROUNDS);
    EXPECT_EQ(settings.value("second", -1), ROUNDS);
    // No lock file may stay behind once both processes have finished.
    EXPECT_FALSE(QFileInfo::exists(app.file("config.json.lock")));
}

// A lock file left by a process that was killed while holding it is taken over.
TEST_F(AppConfig, ALockLeftByAKilledProcessIsTakenOver)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so the child dies inside its change, with the lock held and
        // nothing saved yet.
        update_app_config([](JsonObject& settings) {
            settings["child"] = 1;
            ::raise(SIGKILL);
        });
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Makes sure that a lock was really left behind. Otherwise the save below would succeed
    // without having taken anything over.
    ASSERT_TRUE(QFileInfo::exists(app.file("config.json.lock")));
    set_pending_quarvo_task(QStringLiteral("after-the-kill"));
    EXPECT_EQ(get_pending_quarvo_task(), QStringLiteral("after-the-kill"));
    // The child died before its change could be written, so no trace of it may appear.
    EXPECT_FALSE(load_app_config().contains("child"));
}

}  // namespace
