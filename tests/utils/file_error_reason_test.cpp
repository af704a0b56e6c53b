// The reasons of failed file operations in the application's words, from an
// error number, a standard library error code or the text Qt's file classes
// give.
#include "utils/file_error_reason.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "support/qt_printers.h"

namespace tessivo::utils {
namespace {

struct ReasonCase {
    int error_number;
    FileAccess access;
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os)
{
    *os << "errno " << c.error_number << (c.access == FileAccess::Write ? " writing" : " reading");
}

class FileErrorReason : public ::testing::TestWithParam<ReasonCase> {};

// The number, its error code and the text Qt words it with all give the same reason.
TEST_P(FileErrorReason, IsTheSameFromNumberCodeAndText)
{
    const ReasonCase& c = GetParam();
    const QString reason = QString::fromUtf8(c.reason);
    EXPECT_EQ(file_error_reason(c.error_number, c.access), reason);
    EXPECT_EQ(file_error_reason(std::error_code(c.error_number, std::generic_category()), c.access), reason);
    EXPECT_EQ(file_error_reason(std::error_code(c.error_number, std::system_category()), c.access), reason);
    EXPECT_EQ(file_error_reason_of_text(qt_error_string(c.error_number), c.access), reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileErrorReason,
    ::testing::Values(ReasonCase{EACCES, FileAccess::Write, "没有写入权限"},
                      ReasonCase{EACCES, FileAccess::Read, "没有读取权限"},
                      ReasonCase{EPERM, FileAccess::Write, "没有写入权限"},
                      ReasonCase{EROFS, FileAccess::Write, "只读文件系统"},
                      ReasonCase{ENOSPC, FileAccess::Write, "磁盘空间不足"},
                      ReasonCase{ENOENT, FileAccess::Read, "文件或文件夹不存在"},
                      ReasonCase{ENOTDIR, FileAccess::Write, "路径中有一项是文件而不是文件夹"},
                      ReasonCase{EISDIR, FileAccess::Write, "该路径是一个文件夹"},
                      ReasonCase{ENAMETOOLONG, FileAccess::Write, "文件名或路径过长"},
                      ReasonCase{EMFILE, FileAccess::Read, "同时打开的文件过多"},
                      ReasonCase{EIO, FileAccess::Read, "磁盘读写出错"},
                      ReasonCase{EXDEV, FileAccess::Write, "系统错误"}));

TEST(FileErrorReasonOfText, UnknownOrEmptyTextIsASystemError)
{
    EXPECT_EQ(file_error_reason_of_text(QStringLiteral("Something odd happened"), FileAccess::Write), "系统错误");
    EXPECT_EQ(file_error_reason_of_text(QString(), FileAccess::Read), "系统错误");
    // Qt trims its texts; a text with blanks around is still known.
    EXPECT_EQ(file_error_reason_of_text(QStringLiteral(" ") + qt_error_string(EROFS) + QStringLiteral("\n"),
                                        FileAccess::Write),
              "只读文件系统");
}

// What a real failure gives: QFile's text and std::filesystem's code.
TEST(FileErrorReasonOfText, RealFailuresAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile missing(dir.filePath(QStringLiteral("no/such/file.png")));
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(file_error_reason_of_text(missing.errorString(), FileAccess::Read), "文件或文件夹不存在");

    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(dir.filePath(QStringLiteral("plain/sub")).toStdString()),
                                        code);
    ASSERT_TRUE(code);
    EXPECT_EQ(file_error_reason(code, FileAccess::Write), "路径中有一项是文件而不是文件夹");
}

}  // namespace
}  // namespace tessivo::utils
