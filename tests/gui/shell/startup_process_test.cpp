// How a start of the tessivo executable ends, for good and bad surroundings:
// each case runs the real program in a temporary application directory.
#include "support/temp_app_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Starts the built program as a child process and judges it from outside, by its exit code, its
// standard error and the evidence.db it leaves behind. The path of the program comes from a
// compile-time macro or, without it, from a place relative to the test binary. A test prepares a
// temporary application directory and extra environment variables, run_tessivo() launches the
// program with them, and the RunResult it returns is checked. The table of cases feeds one
// parameterized test; two separate tests look at the database file.
QString executable_path()
{
#ifdef TESSIVO_EXECUTABLE_PATH
    return QString::fromUtf8(TESSIVO_EXECUTABLE_PATH);
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath("../../src/app/tessivo");
#endif
}

struct RunResult {
    bool finished = false;
    // Stays -1 when the program did not start, ran out of time or crashed, so it matches neither 0
    // nor 1, the codes the cases expect.
    int exit_code = -1;
    QString standard_error;
};

RunResult run_tessivo(const QString& app_dir, const QProcessEnvironment& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSIVO_APP_DIR", app_dir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Applied last, so a case can override the inherited environment and the two values set above.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(executable_path(), {});
    RunResult result;
    if (!process.waitForStarted(10000))
        return result;
    result.finished = process.waitForFinished(30000);
    // After 30 seconds the child is killed and waited for; finished stays false and its standard
    // error is not collected.
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // A crash also counts as finished, but exitCode() is meaningful only after a normal exit,
    // hence the -1.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standard_error = QString::fromUtf8(process.readAllStandardError());
    return result;
}

struct StartupCase {
    const char* name;
    // Prepares the application directory and the environment of the run.
    std::function<void(const tessivo::test::TempAppDir&, QProcessEnvironment&, QTemporaryDir&)> prepare;
    int expected_exit;
    // Text the error report on standard error must hold; empty: no report.
    const char* expected_report;
};

// Nobody is there to close the window, so a run that opens it needs this to end before the time
// limit. The failing cases set it too: a start that wrongly succeeds then ends by itself and shows
// up as a wrong exit code.
void close_after_start(QProcessEnvironment& env)
{
    env.insert("TESSIVO_CLOSE_AFTER_START", "1");
}

const StartupCase STARTUP_CASES[] = {
    {"normal_close_exits_zero",
     [](const auto&, QProcessEnvironment& env, QTemporaryDir&) { close_after_start(env); }, 0, ""},
    {"icon_file_that_is_no_image_still_opens",
     [](const auto& dir, QProcessEnvironment& env, QTemporaryDir&) {
         dir.write_file("logo.png", "this is not a picture");
         close_after_start(env);
     },
     0, ""},
    {"empty_style_sheet_still_opens",
     [](const auto& dir, QProcessEnvironment& env, QTemporaryDir&) {
         dir.write_file("gui/styles.qss", "");
         close_after_start(env);
     },
     0, ""},
    {"style_sheet_not_utf8_ends_startup",
     [](const auto& dir, QProcessEnvironment& env, QTemporaryDir&) {
         // 0xff and 0xfe never occur in UTF-8, and 0xc3 lacks its continuation byte. They sit
         // inside a comment, so it is the decoding that fails, not the style rules.
         dir.write_file("gui/styles.qss", QByteArray("QWidget { color: red; }\n/* \xff\xfe\xc3 */\n"));
         close_after_start(env);
     },
     1, "UTF-8"},
    {"database_that_cannot_be_created_ends_startup",
     [](const auto& dir, QProcessEnvironment& env, QTemporaryDir&) {
         // A folder in the database's place: even root cannot open it as a file.
         QDir().mkpath(dir.file("evidence.db"));
         close_after_start(env);
     },
     1, "启动失败"},
    {"no_chinese_font_ends_startup",
     [](const auto&, QProcessEnvironment& env, QTemporaryDir& empty_fonts) {
         env.insert("TESSIVO_FONT_DIRS", empty_fonts.path());
         close_after_start(env);
     },
     1, "未找到系统中文字体（msyh.ttc / simsun.ttc），无法生成 PDF 报告"},
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const StartupCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupProcessTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupProcessTest, EndsWithExpectedStatusAndReport)
{
    ASSERT_TRUE(QFileInfo(executable_path()).isExecutable()) << executable_path().toStdString();
    const StartupCase& c = GetParam();
    tessivo::test::OfflineAppDir app_dir;
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment extra;
    c.prepare(app_dir, extra, scratch);

    const RunResult result = run_tessivo(app_dir.path(), extra);
    ASSERT_TRUE(result.finished) << "the program did not end";
    EXPECT_EQ(result.exit_code, c.expected_exit) << result.standard_error.toStdString();
    if (*c.expected_report) {
        EXPECT_TRUE(result.standard_error.contains(QString::fromUtf8(c.expected_report)))
            << result.standard_error.toStdString();
    } else {
        // Other output on standard error is tolerated; only the startup failure text must be
        // absent.
        EXPECT_FALSE(result.standard_error.contains(QString::fromUtf8("启动失败")))
            << result.standard_error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupProcessTest, ::testing::ValuesIn(STARTUP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupProcess, SuccessfulStartCreatesTheEvidenceDatabase)
{
    ASSERT_TRUE(QFileInfo(executable_path()).isExecutable());
    tessivo::test::OfflineAppDir app_dir;
    QProcessEnvironment extra;
    close_after_start(extra);
    const RunResult result = run_tessivo(app_dir.path(), extra);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exit_code, 0) << result.standard_error.toStdString();
    EXPECT_TRUE(QFileInfo(app_dir.file("evidence.db")).isFile());
}

// The missing font alone gives exit code 1; the absent evidence.db shows that the check ran before
// the database was created.
TEST(StartupProcess, FailedFontCheckHappensBeforeTheDatabaseIsTouched)
{
    ASSERT_TRUE(QFileInfo(executable_path()).isExecutable());
    tessivo::test::OfflineAppDir app_dir;
    QTemporaryDir empty_fonts;
    QProcessEnvironment extra;
    extra.insert("TESSIVO_FONT_DIRS", empty_fonts.path());
    close_after_start(extra);
    const RunResult result = run_tessivo(app_dir.path(), extra);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(QFileInfo::exists(app_dir.file("evidence.db")));
}

}  // namespace
