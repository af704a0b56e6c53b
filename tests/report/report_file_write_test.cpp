// Writing a finished report in one step, onto a real file system that is too
// small or already full: the error names the file and the cause, no
// temporary file stays behind and the file that was there keeps its bytes.
#include "report/diagnosis_report.h"
#include "report/pdf_export_error.h"
#include "report/report_file_write.h"
#include "platform/exclusive_file.h"
#include "report/rights_report_export.h"
#include "report_fixture.h"
#include "utils/errors.h"

#include "support/qt_printers.h"
#include "support/small_file_system.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace tessivo::report::test {
namespace {

using tessivo::test::SmallFileSystem;

const QByteArray OLDER_REPORT("the user's older report");

class ReportFileWrite : public ReportTest {
protected:
    // The names in the small file system's folder, hidden ones included.
    QStringList names_in(const SmallFileSystem& fs) const
    {
        // The filters matter: without Hidden a leftover temporary name that begins with a dot
        // would not be listed and the checks would pass wrongly. Sorting by name lets the tests
        // compare whole lists.
        return QDir(fs.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // A failed ASSERT ends this helper but not the test that called it. The file closes on return,
    // so its bytes are written out before the caller fills the disk or starts the write under
    // test.
    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Builds the full text expected from the writers, with the path in the platform's separators.
    // A change of their wording has to be repeated here.
    static QString disk_full_message(const QString& target)
    {
        return QStringLiteral("无法写入报告文件 ") + QDir::toNativeSeparators(target) +
               QStringLiteral(": 磁盘空间不足（No space left on device）");
    }

    // The message of the IoError that write throws, or a failure.
    static QString io_error_of(const std::function<void()>& write)
    {
        // An exception of another type is recorded as a failure and gives an empty string, so the
        // caller's comparison with the expected message fails as well.
        try {
            write();
        } catch (const IoError& error) {
            return QString::fromUtf8(error.what());
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not an IoError: " << error.what();
            return {};
        }
        // Reached when write returns normally, which is a failure in these tests.
        ADD_FAILURE() << "the write did not fail";
        return {};
    }
};

TEST_F(ReportFileWrite, AFullDiskIsNamedWithTheFileAndLeavesTheOldFileAndNoTemporaryFile)
{
    struct Case {
        const char* name;
        int bytes;         // to write
        bool fill_first;   // the file system is full before the write begins
    };
    // The disk runs out in different ways. 200 KiB starts with free space and hits the end on the
    // way, while the other two find nothing free at the start. With a buffered writer, 100 bytes
    // can be accepted at first and fail no earlier than the flush or close, so that error must be
    // noticed too.
    const Case cases[] = {
        {"more than the whole file system holds", 200 * 1024, false},
        {"a few bytes onto a full file system", 100, true},
        {"a few kilobytes onto a full file system", 20 * 1024, true},
    };
    for (const Case& c : cases) {
        // A new file system for each case keeps the filler of one case from deciding the result of
        // the next.
        SmallFileSystem fs;
        // Skipping returns from the whole test, so the remaining cases are not tried either.
        if (!fs.mounted())
            GTEST_SKIP() << fs.skip_message();
        const QString target = fs.file(QStringLiteral("report.pdf"));
        // The old report has to be written before fill, as there is no room for it afterwards.
        put(target, OLDER_REPORT);
        QStringList before = {QStringLiteral("report.pdf")};
        if (c.fill_first) {
            fs.fill();
            // The listing is sorted by name, and "filler" comes before "report.pdf".
            before.prepend(QStringLiteral("filler"));
        }

        const QString message =
            io_error_of([&] { write_file_atomically(target, QByteArray(c.bytes, 'r')); });
        EXPECT_EQ(message, disk_full_message(target)) << c.name;
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(old.readAll(), OLDER_REPORT) << c.name;
        EXPECT_EQ(names_in(fs), before) << c.name;

        // Feeds the message that was really thrown to the headline rules, so the writer's wording
        // and the keywords for a full disk cannot drift apart unnoticed.
        const PdfExportErrorText text = format_pdf_export_error(IoError(message.toStdString()));
        EXPECT_EQ(text.headline, QStringLiteral("磁盘空间不足")) << c.name;
        EXPECT_EQ(text.tech_detail, message) << c.name;
    }
}

// A report that replaces nothing is written under a hidden name first; the
// next export into the folder removes what a killed one left there, but
// not what a live export still holds, nor any other file.
TEST_F(ReportFileWrite, AnExportRemovesTheHiddenReportsAKilledOneLeft)
{
    const QDir folder(out(QStringLiteral("kept")));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    put(folder.filePath(QStringLiteral(".report.pdf.0123456789abcdef.tmp")), "half a report");
    put(folder.filePath(QStringLiteral(".certificate.png.0123456789abcdef.tmp")), "half a certificate");
    std::error_code error;
    // The returned object must stay in scope until the folder is listed, because holding it is
    // what marks this file as belonging to a live export.
    const auto live =
        platform::StagedFile::create(folder.filePath(QStringLiteral(".other.PDF.fedcba9876543210.tmp")), error);
    ASSERT_TRUE(live) << error.message();
    // This name has the same form as the removed ones but wraps a .txt file, so it must stay.
    put(folder.filePath(QStringLiteral(".notes.txt.0123456789abcdef.tmp")), "not a report");
    put(folder.filePath(QStringLiteral(".report.pdf.tmp")), "not of the pattern");

    const QString written =
        write_report_file({folder.filePath(QStringLiteral("report.pdf")), false}, QByteArray("%PDF-1.7 whole"));
    EXPECT_EQ(written, folder.filePath(QStringLiteral("report.pdf")));
    // The half report and the half certificate image are gone, while the live file and the two
    // names that do not qualify remain. The extra parentheses keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".notes.txt.0123456789abcdef.tmp", ".other.PDF.fedcba9876543210.tmp", ".report.pdf.tmp",
                           "report.pdf"}));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.7 whole"));
}

TEST_F(ReportFileWrite, AWriteThatFitsTheSmallFileSystemSucceeds)
{
    SmallFileSystem fs;
    if (!fs.mounted())
        GTEST_SKIP() << fs.skip_message();
    const QString target = fs.file(QStringLiteral("report.pdf"));
    put(target, OLDER_REPORT);
    // This is the size that fails on the filled file system above, so that failure comes from the
    // lack of space and not from the size itself.
    const QByteArray newer(20 * 1024, 'n');
    write_file_atomically(target, newer);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), newer);
    EXPECT_EQ(names_in(fs), QStringList{QStringLiteral("report.pdf")});
}

TEST_F(ReportFileWrite, BothReportsNameAFullDiskAndKeepTheOldFile)
{
    const SampleImages& s = sample_images();
    // Both exports are wrapped in one signature, so the loop can run the same checks on each. They
    // go through layout and locking before the file is written, unlike the direct calls above.
    const std::pair<const char*, std::function<void(const QString&)>> reports[] = {
        {"diagnosis report",
         [](const QString& target) {
             export_quarvo_diagnosis_pdf(target, QStringLiteral("## 结论\n\n相似图源 3 处"),
                                         QStringLiteral("2026-01-01 12:34:56"));
         }},
        {"rights report",
         [&s](const QString& target) {
             export_rights_report_pdf(target, {.original_path = s.original,
                                               .suspect_path = s.copy,
                                               .original_sha = s.original_sha,
                                               .suspect_sha = s.copy_sha,
                                               .generated_at = QStringLiteral("2026-01-01 12:34:56")});
         }},
    };
    for (const auto& [name, write] : reports) {
        SmallFileSystem fs;
        if (!fs.mounted())
            GTEST_SKIP() << fs.skip_message();
        // A name outside ASCII shows that the path reaches the error message undamaged.
        const QString target = fs.file(QStringLiteral("报告.pdf"));
        put(target, OLDER_REPORT);
        fs.fill();

        const QString message = io_error_of([&] { write(target); });
        EXPECT_EQ(message, disk_full_message(target)) << name;
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(old.readAll(), OLDER_REPORT) << name;
        // Neither export may leave a hidden file behind, so the listing holds just the filler and
        // the old report.
        EXPECT_EQ(names_in(fs), (QStringList{QStringLiteral("filler"), QStringLiteral("报告.pdf")})) << name;
    }
}

}  // namespace
}  // namespace tessivo::report::test
