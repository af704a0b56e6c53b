// Registration of the reports' font. The registration lasts for the process,
// so the cases that must fail come before the one that succeeds.
#include "support/qt_printers.h"
#include "platform/fonts.h"
#include "report/report_font.h"
#include "support/temp_app_dir.h"
#include "utils/app_config.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace tessivo;

// Calls register_chinese_font() with font folders under the tests' control: one left empty, one
// whose first candidate holds no font, and one left empty while the configuration names a file
// elsewhere. The fixture sets the folder variable before each test and clears it afterwards.
// Registered state is shared by the whole process, so each test begins with
// require_unregistered(). The good fonts are copies of two system files, and a test that needs one
// is skipped where it is not installed.
const char* const SYSTEM_MICROHEI = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const char* const SYSTEM_ZENHEI = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

class ReportFontRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fonts_.isValid());
        qputenv(platform::FONT_DIRS_ENV, QFile::encodeName(fonts_.path()));
    }
    void TearDown() override { qunsetenv(platform::FONT_DIRS_ENV); }

    void require_unregistered()
    {
        if (!report::report_font_family().isEmpty())
            GTEST_SKIP() << "the report font is already registered in this process";
    }

    test::TempAppDir app_dir_;
    QTemporaryDir fonts_;
};

TEST_F(ReportFontRegistration, NoFontAtAllIsNotFoundWithTheUserMessage)
{
    require_unregistered();
    try {
        report::register_chinese_font();
        FAIL() << "expected a not-found error";
    } catch (const NotFoundError& error) {
        EXPECT_STREQ(error.what(), "未找到系统中文字体（msyh.ttc / simsun.ttc），无法生成 PDF 报告");
    }
    EXPECT_TRUE(report::report_font_family().isEmpty());
}

TEST_F(ReportFontRegistration, UnloadableFirstCandidateIsAnErrorNotSkipped)
{
    require_unregistered();
    if (!QFileInfo(SYSTEM_ZENHEI).isFile())
        GTEST_SKIP() << "fonts-wqy-zenhei is not installed";
    // msyh.ttc is tried ahead of wqy-zenhei.ttc. With a good font under the second name, falling
    // through to it would succeed and throw nothing, so the exception shows that the search
    // stopped at the broken file.
    QFile broken(fonts_.filePath("msyh.ttc"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no font in here");
    broken.close();
    ASSERT_TRUE(QFile::copy(SYSTEM_ZENHEI, fonts_.filePath("wqy-zenhei.ttc")));

    EXPECT_THROW(report::register_chinese_font(), RuntimeError);
    EXPECT_TRUE(report::report_font_family().isEmpty());
}

TEST_F(ReportFontRegistration, ConfiguredFileIsRegisteredOnceAsMsyh)
{
    require_unregistered();
    if (!QFileInfo(SYSTEM_MICROHEI).isFile())
        GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    // Lies outside the folder named in FONT_DIRS_ENV, so the font is reached through the setting
    // alone.
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath("chosen.ttc");
    ASSERT_TRUE(QFile::copy(SYSTEM_MICROHEI, chosen));
    utils::update_app_config([&](utils::JsonObject& config) {
        config[report::REPORT_FONT_FILE_SETTING] = chosen.toStdString();
    });

    // The returned name is taken neither from chosen.ttc nor from the font's own family, which
    // report_font_family() gives.
    EXPECT_EQ(report::register_chinese_font(), "msyh");
    EXPECT_EQ(report::report_font_file(), QFileInfo(chosen).absoluteFilePath());
    EXPECT_EQ(report::report_font_family(), "WenQuanYi Micro Hei");
    EXPECT_TRUE(QFontDatabase::families().contains(report::report_font_family()));

    // Registered once: a second call reads no file at all.
    ASSERT_TRUE(QFile::remove(chosen));
    EXPECT_EQ(report::register_chinese_font(), "msyh");
    EXPECT_EQ(report::report_font_family(), "WenQuanYi Micro Hei");
}

}  // namespace
