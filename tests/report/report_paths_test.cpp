// Paths of the report files: absolute forms and the folders made for an
// output file, with the reason a folder cannot be made.
#include "report/diagnosis_report.h"
#include "report/report_paths.h"
#include "report_fixture.h"
#include "utils/errors.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tessivo::report::test {
namespace {

class ReportPaths : public ReportTest {};

TEST_F(ReportPaths, AbsolutePathsResolveLinksOfFilesThatExist)
{
    const QString real = app_dir.write_file(QStringLiteral("real/photo.png"), QByteArray("x"));
    const QString link = app_dir.file(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(real, link));
    // The temporary folder may itself be reached through a link, so the expected path starts from
    // its resolved form.
    const QString root = QFileInfo(app_dir.path()).canonicalFilePath();
    EXPECT_EQ(absolute_path(link), root + QStringLiteral("/real/photo.png"));
    // A file that does not exist has no links to resolve, so the path is just tidied:
    // /real/../missing/./a.pdf becomes /missing/a.pdf. The expected value therefore starts from
    // the folder as given.
    EXPECT_EQ(absolute_path(app_dir.path() + QStringLiteral("/real/../missing/./a.pdf")),
              QDir::cleanPath(app_dir.path() + QStringLiteral("/missing/a.pdf")));
    // A relative path is taken from the current directory of the process.
    EXPECT_EQ(absolute_path(QStringLiteral("rel/a.pdf")),
              QDir::cleanPath(QDir::currentPath() + QStringLiteral("/rel/a.pdf")));
}

TEST_F(ReportPaths, OutputFoldersAreMadeOrTheReasonIsNamed)
{
    // A plain file under the name that the later cases need as a folder.
    app_dir.write_file(QStringLiteral("taken"), QByteArray("a file"));
    struct Case {
        const char* file;
        const char* reason;  // empty when the folder is made
    };
    // In the last row the obstacle lies one level above the wanted folder, yet the reason has to
    // be the same.
    const Case cases[] = {
        {"a.pdf", ""},
        {"new/deeper/a.pdf", ""},
        {"taken/a.pdf", "路径中已有同名文件"},
        {"taken/sub/a.pdf", "路径中已有同名文件"},
    };
    for (const Case& c : cases) {
        const QString file = app_dir.file(QString::fromUtf8(c.file));
        const QString folder = QFileInfo(file).absolutePath();
        // An empty reason marks the rows where the folder must be made, including both levels of
        // new/deeper.
        if (*c.reason == '\0') {
            EXPECT_NO_THROW(prepare_output_folder(file)) << c.file;
            EXPECT_TRUE(QFileInfo(folder).isDir()) << c.file;
            continue;
        }
        try {
            prepare_output_folder(file);
            ADD_FAILURE() << "expected a folder error for " << c.file;
        } catch (const IoError& error) {
            // The message names the folder that was wanted, such as taken/sub, and not the file
            // that stands in its way.
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("无法创建文件夹 ") +
                                                           QDir::toNativeSeparators(folder) + QStringLiteral(": ") +
                                                           QString::fromUtf8(c.reason));
        }
    }
}

TEST_F(ReportPaths, TheDiagnosisReportNamesWhyItsFolderCannotBeMade)
{
    // Repeats the obstacle through a whole export, to show that the reason reaches the caller and
    // is not replaced by a later write error.
    app_dir.write_file(QStringLiteral("taken"), QByteArray("a file"));
    try {
        export_quarvo_diagnosis_pdf(app_dir.file(QStringLiteral("taken/report.pdf")), QStringLiteral("text"));
        ADD_FAILURE() << "expected a folder error";
    } catch (const IoError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).endsWith(QStringLiteral(": 路径中已有同名文件"))) << error.what();
    }
}

}  // namespace
}  // namespace tessivo::report::test
