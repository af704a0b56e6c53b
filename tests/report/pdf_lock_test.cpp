// Locking: the encryption qpdf reports, the owner password, and failures
// that leave the file as it was.
#include "support/pdf_tools.h"
#include "report/pdf_lock.h"
#include "report_fixture.h"
#include "support/qt_printers.h"
#include "utils/app_config.h"
#include "utils/errors.h"

#include <QFile>

namespace tessivo::report::test {
namespace {

class PdfLock : public ReportTest {};

TEST_F(PdfLock, LockedFileOpensWithoutPasswordAndAllowsOnlyLowResolutionPrinting)
{
    const QString path = app_dir.write_file(QStringLiteral("r.pdf"), sample_pdf(2));
    lock_pdf(path);
    // No password is given to qpdf here, so exit code 0 also shows that a reader can open the file
    // without one.
    EXPECT_EQ(run_tool("qpdf", {"--check", path}).exit_code, 0);
    const QString encryption = run_tool("qpdf", {"--show-encryption", path}).out;
    // P is the permission word behind the rows that follow. The low twelve bits of -3388 are
    // 0x2C4: bit 3 (print) and bit 10 (accessibility) are set beside the reserved bits 7 and 8,
    // while bits 4, 5, 6, 9, 11 and 12 are clear, which forbids changing, copying, annotating,
    // filling forms, assembling and printing in high resolution.
    for (const char* line : {"R = 6", "P = -3388", "User password = ", "extract for accessibility: allowed",
                             "extract for any purpose: not allowed", "print low resolution: allowed",
                             "print high resolution: not allowed", "modify document assembly: not allowed",
                             "modify forms: not allowed", "modify annotations: not allowed",
                             "modify other: not allowed", "stream encryption method: AESv3",
                             "string encryption method: AESv3"})
        EXPECT_TRUE(encryption.contains(QString::fromUtf8(line))) << line << "\n" << encryption.toStdString();
    const auto info = pdf_info(path);
    EXPECT_EQ(info.value("Pages"), "2");
    EXPECT_TRUE(info.value("Encrypted").contains("print:yes")) << info.value("Encrypted").toStdString();
    EXPECT_TRUE(info.value("Encrypted").contains("copy:no"));
    EXPECT_FALSE(info.contains("Creator")) << "the source's information dictionary is not carried over";
    // The configured owner password lifts the restrictions.
    EXPECT_TRUE(run_tool("qpdf", {"--password=" + TEST_OWNER_PASSWORD, "--show-encryption", path})
                    .out.contains("Supplied password is owner password"));
}

TEST_F(PdfLock, WithoutConfiguredPasswordEachDocumentGetsARandomOne)
{
    // This replaces the configuration from SetUp with one that lacks the owner password, which is
    // what makes the calls below draw their own.
    utils::save_app_config({{"verify_api_url", server.base_url()}});
    const QString a = pdf_owner_password();
    const QString b = pdf_owner_password();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 23);
    // A drawn password is not written back to the configuration; otherwise later documents would
    // share it.
    EXPECT_FALSE(utils::load_app_config().contains(PDF_OWNER_PASSWORD_SETTING));
}

TEST_F(PdfLock, AppendedDocumentsFollowAndUnreadableOnesAreLeftOut)
{
    // The pages add up to 2 + 3 = 5, since the broken document adds none and does not make the
    // call fail.
    const QByteArray locked = lock_pdf_data(sample_pdf(2), {sample_pdf(3), QByteArray("%PDF-1.4 broken")});
    const QString path = app_dir.write_file(QStringLiteral("merged.pdf"), locked);
    EXPECT_EQ(pdf_info(path).value("Pages"), "5");
    // The page names start again at 1 in each sample, so CERTPAGE1 on page 3 can only come from
    // the appended document.
    EXPECT_TRUE(pdf_text(path, 3).contains("CERTPAGE1"));

    // The same merge tells what it holds and why the broken one is not in it.
    const LockedReport report = lock_report_pdf(sample_pdf(2), {QByteArray("%PDF-1.4 broken"), sample_pdf(3)});
    // The broken document comes first this time, so the count of 5 shows that the ones after it
    // are still appended.
    EXPECT_EQ(report.page_count, 5);
    EXPECT_EQ(report.left_out, QStringList{QStringLiteral("证书文件无法解析，未附入报告")});
    const QString told = app_dir.write_file(QStringLiteral("told.pdf"), report.data);
    EXPECT_EQ(pdf_info(told).value("Pages"), "5");
    EXPECT_TRUE(pdf_text(told, 5).contains("CERTPAGE3"));
    EXPECT_EQ(run_tool("qpdf", {"--check", told}).exit_code, 0);
}

TEST_F(PdfLock, FailuresLeaveTheFileAsItWas)
{
    try {
        lock_pdf(app_dir.file(QStringLiteral("missing.pdf")));
        ADD_FAILURE() << "expected not found";
    } catch (const NotFoundError& error) {
        // The path follows the colon and differs from run to run, so just the fixed start is
        // compared.
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("PDF 不存在，无法加锁: "))) << error.what();
    }
    // The damaged file gets a folder of its own, so that anything listed beside it at the end was
    // left there by lock_pdf.
    const QString damaged = app_dir.write_file(QStringLiteral("d/damaged.pdf"), "not a pdf at all");
    EXPECT_THROW(lock_pdf(damaged), RuntimeError);
    EXPECT_EQ(app_dir.read_file(QStringLiteral("d/damaged.pdf")), QByteArray("not a pdf at all"));
    EXPECT_TRUE(others_beside(damaged).isEmpty());
}

}  // namespace
}  // namespace tessivo::report::test
