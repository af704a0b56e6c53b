// The rights report as a file: the texts of the three cases, the pages with
// and without certificate, locking, the one font, the background object and
// the text frame, checked with poppler-utils and qpdf.
#include "evidence/evidence_queries.h"
#include "support/pdf_tools.h"
#include "report/report_constants.h"
#include "report/rights_report_export.h"
#include "report_fixture.h"
#include "utils/errors.h"
#include "watermark_engine/crafted_images.h"

#include "support/qt_printers.h"

#include <QFile>
#include <QRegularExpression>

#include <unistd.h>
#include <sys/wait.h>
#include <csignal>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace tessivo::report::test {
namespace {

using evidence::EvidenceChainState;
using evidence::EvidenceRecord;

// A fixed time makes the report number predictable: its digits give RX-20260101123456.
const QString GENERATED_AT = QStringLiteral("2026-01-01 12:34:56");

// Text read back from a PDF breaks wherever a line wrapped, so a phrase may be cut by a newline.
// With white space removed from the page and from the expected phrase, they match across such
// breaks; "2026-01-01 12:34:56" becomes "2026-01-0112:34:56".
QString squeeze(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

class RightsReportExport : public ReportTest {
protected:
    // Sets the paths, hashes and time; evidence, chain state, locker and callback keep their
    // defaults until a test fills them in.
    RightsReportInputs inputs(const QString& suspect, const QString& suspect_sha) const
    {
        const SampleImages& s = sample_images();
        return {.original_path = s.original,
                .suspect_path = suspect,
                .original_sha = s.original_sha,
                .suspect_sha = suspect_sha,
                .generated_at = GENERATED_AT};
    }

    // A confirmed record of the original whose certificate the stand-in serves.
    EvidenceRecord confirmed_record(const std::string& ev_id, const QString& cert_url = QString())
    {
        // The server has to know the evidence id before the export asks for its certificate. The
        // record is then stored without an address unless one is given, and read back so that the
        // test works with the stored form.
        server.add_evidence(ev_id);
        const QString sha = sample_images().original_sha;
        evidence::insert_evidence_record({.file_hash = sha, .file_name = QStringLiteral("original.png"),
                                          .cert_id = QString::fromStdString(ev_id), .tx_hash = QStringLiteral("tx1"),
                                          .timestamp = GENERATED_AT, .block_height = 7, .cert_url = cert_url});
        return *evidence::get_evidence_by_hash(sha);
    }

    QString export_with(const RightsReportInputs& in, const QString& name = QStringLiteral("report.pdf"))
    {
        const QString path = out(name);
        export_rights_report_pdf(path, in);
        return path;
    }
};

TEST_F(RightsReportExport, CompleteCopyIsCaseAWithBothFingerprintsOnTwoLockedPages)
{
    const SampleImages& s = sample_images();
    QList<int> progress;
    // The original is passed as its own suspect, so both the hashes and the watermarks agree,
    // which is what makes case A.
    RightsReportInputs in = inputs(s.original, s.original_sha);
    in.progress_callback = [&](int percent, const QString&) { progress.append(percent); };
    // The folders a/b do not exist yet and are made by the export.
    const QString path = out(QStringLiteral("a/b/报告.pdf"));
    const TraceAssessment result = export_rights_report_pdf(path, in).assessment;

    EXPECT_EQ(result.case_id, "A");
    // The signature was read from the picture, as the inputs do not contain it.
    EXPECT_EQ(result.ext_original, SAMPLE_PAYLOAD);
    // Progress is reported at these steps, in rising order and without repeats.
    EXPECT_EQ(progress, (QList<int>{10, 40, 70, 80, 95}));
    EXPECT_EQ(run_tool("qpdf", {"--check", path}).exit_code, 0);
    const auto info = pdf_info(path);
    EXPECT_EQ(info.value("Pages"), "2");
    EXPECT_TRUE(info.value("Page size").contains("A4")) << info.value("Page size").toStdString();
    EXPECT_TRUE(info.value("Encrypted").startsWith("yes")) << info.value("Encrypted").toStdString();

    const QString page1 = squeeze(pdf_text(path, 1));
    for (const char* text : {"数字图像溯源技术分析报告", "报告编号：RX-20260101123456", "报告生成时间：2026-01-0112:34:56",
                             "判定结果：高度疑似盗用", "样本数字指纹完全一致；双向隐藏水印特征提取结果一致",
                             "区块链存证：未开启", "【原创原图】", "【涉嫌盗图】"})
        EXPECT_TRUE(page1.contains(squeeze(QString::fromUtf8(text)))) << text;
    const QString page2 = squeeze(pdf_text(path, 2));
    EXPECT_TRUE(page2.contains(s.original_sha)) << page2.toStdString();
    for (const char* text : {"检测项目", "分析结果", "原图隐藏水印签名", "AB12CD34EF", "100.0%（跨维度综合比对）",
                             "确系完全复制的非法盗用", "免责声明：本报告由「Tessivo」客户端"})
        EXPECT_TRUE(page2.contains(squeeze(QString::fromUtf8(text)))) << text;
}

TEST_F(RightsReportExport, AlteredCopyIsCaseBAndUnrelatedPictureIsCaseC)
{
    const SampleImages& s = sample_images();
    // The copy was scaled and saved as JPEG, so its hash differs while its watermark can still be
    // read. That pair of findings leads to the wording about altered copies.
    const QString b = export_with(inputs(s.copy, s.copy_sha), QStringLiteral("b.pdf"));
    const QString b2 = squeeze(pdf_text(b, 2));
    EXPECT_TRUE(b2.contains(s.copy_sha));
    EXPECT_TRUE(b2.contains(squeeze(QStringLiteral("确系基于原图的非法盗用与篡改"))));
    EXPECT_TRUE(b2.contains(squeeze(QStringLiteral("隐藏水印签名完全相同，提取签名【AB12CD34EF】"))));
    EXPECT_TRUE(squeeze(pdf_text(b, 1)).contains(squeeze(QStringLiteral("隐藏水印签名完全相同【AB12CD34EF】"))));

    const TraceAssessment c = export_rights_report_pdf(out(QStringLiteral("c.pdf")), inputs(s.unrelated, s.unrelated_sha)).assessment;
    EXPECT_EQ(c.case_id, "C");
    const QString c1 = squeeze(pdf_text(out(QStringLiteral("c.pdf")), 1));
    // The phrase stops before the similarity figure, which depends on the pictures.
    EXPECT_TRUE(c1.contains(squeeze(QStringLiteral("判定结果：未发现侵权（双向特征相似度 "))));
    EXPECT_TRUE(c1.contains(squeeze(QStringLiteral("涉嫌盗图未提取到有效签名，不构成同源性判定条件。"))));
    const QString c2 = squeeze(pdf_text(out(QStringLiteral("c.pdf")), 2));
    EXPECT_TRUE(c2.contains(s.unrelated_sha));
    EXPECT_TRUE(c2.contains(squeeze(QStringLiteral("盗图隐藏水印签名（未提取到有效签名）")))) << c2.toStdString();
}

}  // namespace
}  // namespace tessivo::report::test

namespace tessivo::report::test {
namespace {

class RightsReportPages : public RightsReportExport {};

TEST_F(RightsReportPages, OneEmbeddedFaceOneBackgroundObjectAndEveryWordInsideTheFrame)
{
    const SampleImages& s = sample_images();
    const QString path = export_with(inputs(s.copy, s.copy_sha));
    // A single entry shows that the whole report uses one face, and its ending "|yes" that the
    // face is embedded, so the text does not depend on the reader's fonts.
    const QStringList fonts = pdf_fonts(path);
    ASSERT_EQ(fonts.size(), 1) << fonts.join(", ").toStdString();
    EXPECT_TRUE(fonts.first().endsWith("|yes")) << fonts.first().toStdString();

    const QList<PdfImage> images = pdf_images(path);
    QMap<int, QList<PdfImage>> by_page;
    for (const PdfImage& image : images)
        by_page[image.page].append(image);
    ASSERT_EQ(by_page.size(), 2);
    // -1 stands for no background seen yet. If none turns up, the count further down is not 2 and
    // the test fails.
    int background = -1;
    for (const PdfImage& image : images) {
        // One above the 300 ppi limit, to allow for rounding.
        EXPECT_LE(image.x_ppi, 301) << image.object;
        if (image.width == 941 && image.height == 1672) {
            EXPECT_TRUE(background == -1 || background == image.object) << "a second background object";
            background = image.object;
        }
    }
    // Two uses of one object number mean the picture is stored once and drawn on both pages, which
    // keeps the file small.
    EXPECT_EQ(std::count_if(images.begin(), images.end(), [&](const PdfImage& i) { return i.object == background; }), 2);
    // The 640 x 480 original is drawn 170 x 127.5 pt: 271 ppi.
    EXPECT_TRUE(std::any_of(images.begin(), images.end(), [](const PdfImage& i) {
        return i.width == 640 && std::abs(i.x_ppi - 640 / (170.0 / 72)) < 1.5;
    }));

    const QRectF frame(MARGIN_LEFT_PT, MARGIN_TOP_PT, FRAME_WIDTH_PT, FRAME_HEIGHT_PT);
    const QList<PdfWord> words = pdf_words(path);
    ASSERT_GT(words.size(), 20);
    // The large start values differ from real positions; if one of the words is not found, the
    // difference at the end is far from the column width.
    double label_left = 1e9, value_left = 1e9;
    for (const PdfWord& word : words) {
        // Half a point of slack on each side absorbs rounding in the reported boxes.
        EXPECT_TRUE(frame.adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.box))
            << word.text.toStdString() << " on page " << word.page << " at " << word.box.x() << "," << word.box.y();
        // Page 1 shows the same words above the picture, so the label is looked for on page 2,
        // where the table is.
        if (word.text == QStringLiteral("原创原图") && word.page == 2)
            label_left = word.box.left();
        // The first eight characters are enough to know the hash, which may be wrapped within its
        // cell.
        if (word.text.startsWith(s.original_sha.left(8)))
            value_left = word.box.left();
    }
    // Both columns start their text after the same padding: the distance is the label column.
    EXPECT_NEAR(value_left - label_left, DATA_LABEL_COL_W, 1.0);
}

// The longest horizontal run of pixels in the grid's colour (#cbd5e1) on
// the page: a line of the grid is one across the table's width, while the
// background has that colour only in specks.
int longest_grid_coloured_run(const QImage& page)
{
    int longest = 0;
    for (int y = 0; y < page.height(); ++y) {
        // The run starts anew on each row, so pixels at the end of one row and the start of the
        // next are not joined.
        int run = 0;
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            // A tolerance of 8 per channel still accepts a line whose colour was changed slightly
            // by rendering.
            const bool grid = std::abs(qRed(p) - 0xcb) <= 8 && std::abs(qGreen(p) - 0xd5) <= 8 &&
                              std::abs(qBlue(p) - 0xe1) <= 8;
            run = grid ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// The data table starts page 2; none of its grid may be drawn on page 1,
// where the layout leaves its top a rounding step above the page's end.
TEST_F(RightsReportPages, FirstPageShowsNoLineOfTheDataTableGrid)
{
    const SampleImages& s = sample_images();
    for (const auto& [name, suspect, sha] : {std::tuple{"copy", s.copy, s.copy_sha},
                                             std::tuple{"unrelated", s.unrelated, s.unrelated_sha}}) {
        SCOPED_TRACE(name);
        const QString path = export_with(inputs(suspect, sha), QString::fromUtf8(name) + ".pdf");
        // The name has no extension because pdftoppm adds .png itself, and with -singlefile no
        // page number. Page 2 therefore overwrites the picture of page 1, which has been measured
        // by then.
        const QString png = app_dir.file(QStringLiteral("page-") + QString::fromUtf8(name));
        QList<int> runs;
        for (const int page : {1, 2}) {
            ASSERT_EQ(run_tool("pdftoppm", {"-r", "144", "-png", "-f", QString::number(page), "-l",
                                            QString::number(page), "-singlefile", path, png})
                          .exit_code,
                      0);
            const QImage image(png + ".png");
            ASSERT_FALSE(image.isNull());
            runs.append(longest_grid_coloured_run(image));
        }
        // 385 pt of table are 770 pixels at 144 dpi.
        EXPECT_LT(runs[0], 100) << "a grid line on page 1";
        // 700 leaves some slack below the expected 770 pixels, while the limit of 100 for page 1
        // lets the specks of the background pass.
        EXPECT_GT(runs[1], 700) << "the grid on page 2";
    }
}

TEST_F(RightsReportPages, ConfirmedRecordCarriesItsCertificatePages)
{
    const SampleImages& s = sample_images();
    // Gives the certificate a known length and page names, so that the merged pages can be told
    // from the report's own.
    server.script_reply("/files/cert/EV3.pdf", local_server::ScriptedReply::text(sample_pdf(3).toStdString(), 200,
                                                                                 "application/pdf"));
    RightsReportInputs in = inputs(s.original, s.original_sha);
    in.evidence = confirmed_record("EV3");
    const QString path = export_with(in);
    // Two report pages and three of the certificate. Page 5 is thus the certificate's third, which
    // the next check confirms by its name.
    EXPECT_EQ(pdf_info(path).value("Pages"), "5");
    EXPECT_TRUE(pdf_text(path, 5).contains("CERTPAGE3"));
    EXPECT_TRUE(squeeze(pdf_text(path, 1)).contains("区块链存证：已确权·evIdEV3"));
    // The address the server gave is kept in the record.
    EXPECT_TRUE(evidence::get_evidence_by_hash(s.original_sha)->cert_url().endsWith("/files/cert/EV3.pdf"));
    // Only the report pages carry the background.
    for (const PdfImage& image : pdf_images(path))
        EXPECT_LE(image.page, 2);
    EXPECT_EQ(run_tool("qpdf", {"--check", path}).exit_code, 0);
}

TEST_F(RightsReportPages, ImageCertificateIsOnePageOfItsOwnFittedBelowItsTitle)
{
    const SampleImages& s = sample_images();
    // The server now hands out a PNG instead of a PDF, so the export has to lay the picture out on
    // a page itself rather than append a document.
    server.set_certificate_format(local_server::CertificateFormat::Png);
    server.script_reply("/files/cert/EVP.png", local_server::ScriptedReply::text(
                                                   sample_image_bytes(1240, 1754, "PNG").toStdString(), 200, "image/png"));
    RightsReportInputs in = inputs(s.original, s.original_sha);
    in.evidence = confirmed_record("EVP");
    const QString path = export_with(in);
    EXPECT_EQ(pdf_info(path).value("Pages"), "3");
    EXPECT_TRUE(squeeze(pdf_text(path, 3)).contains("区块链存证证书（至信链）"));
    // The title is drawn above the image, not hidden under it: its box holds
    // the title's dark ink when the page is rendered.
    QRectF title;
    // Keeps the title's box in points from the top left, which serves below as a range of pixels.
    for (const PdfWord& word : pdf_words(path))
        if (word.page == 3 && word.text.startsWith(QStringLiteral("区块链")))
            title = word.box;
    ASSERT_FALSE(title.isNull());
    const QString png = app_dir.file(QStringLiteral("page3"));
    // At 72 dpi one pixel is one point, so the box can be used on the rendered page without
    // conversion.
    run_tool("pdftoppm", {"-r", "72", "-png", "-f", "3", "-l", "3", "-singlefile", path, png});
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    // The middle third of the title, where the image would cover it.
    int darkest = 255;
    const int third = int(title.width() / 3);
    for (int y = int(title.top()); y < int(title.bottom()); ++y)
        for (int x = int(title.left()) + third; x < int(title.right()) - third; ++x)
            darkest = std::min(darkest, qGray(page.pixel(x, y)));
    // The darkest colour in the sample image, #1d4ed8, has a qGray of 82, so a value below 50 can
    // come from the title's ink but not from an image lying over it.
    EXPECT_LT(darkest, 50);
    bool found = false;
    for (const PdfImage& image : pdf_images(path)) {
        // The width of 1240 shows that the picture was embedded with its full number of pixels.
        // Its drawn height follows from 1754 pixels and the resolution, and must fill the space
        // below the title.
        if (image.page == 3 && image.width == 1240) {
            found = true;
            // pdfimages rounds the resolution to whole dots per inch.
            EXPECT_NEAR(1754 * 72.0 / image.y_ppi, CERT_IMAGE_SPACE_H, 3.0);
        }
    }
    // Without this the loop would pass even if the picture were not on the page.
    EXPECT_TRUE(found);
}

TEST_F(RightsReportPages, PendingRecordOrCertificateNotReadyGivesTwoPages)
{
    const SampleImages& s = sample_images();
    RightsReportInputs pending = inputs(s.original, s.original_sha);
    // No record is supplied, so the pending text on page 1 comes from the state alone.
    pending.chain_state = EvidenceChainState::PENDING;
    const QString a = export_with(pending, QStringLiteral("pending.pdf"));
    EXPECT_EQ(pdf_info(a).value("Pages"), "2");
    EXPECT_TRUE(squeeze(pdf_text(a, 1)).contains("区块链存证：上链确权中（证书生成中）"));
    // While the record is pending there is no certificate to fetch, so the server must not be
    // asked for one.
    EXPECT_TRUE(server.requests_to("/api/evidence/cert").empty());

    // The certificate would be ready only after several requests. The export asks once and goes on
    // without it, so that the user does not have to wait for the report.
    server.set_certificate_ready_after(5);
    RightsReportInputs not_ready = inputs(s.original, s.original_sha);
    not_ready.evidence = confirmed_record("EVN");
    const QString b = export_with(not_ready, QStringLiteral("not_ready.pdf"));
    EXPECT_EQ(pdf_info(b).value("Pages"), "2");
    // The pending export above made no request, so this single one belongs to the second export.
    EXPECT_EQ(server.requests_to("/api/evidence/cert").size(), 1u);
    // No address is recorded for a certificate that was not ready.
    EXPECT_TRUE(evidence::get_evidence_by_hash(s.original_sha)->cert_url().isEmpty());
}

TEST_F(RightsReportPages, FailedExportLeavesTheExistingFileAsItWasAndNoTemporaryFile)
{
    const SampleImages& s = sample_images();
    const QByteArray older("the user's older report");
    const QString target = app_dir.write_file(QStringLiteral("locked/report.pdf"), older);

    RightsReportInputs failing = inputs(s.copy, s.copy_sha);
    // The locker is replaced by one that throws, so the layout runs as usual and the failure comes
    // just before the file would be written.
    failing.locker = [](const QByteArray&, const QList<QByteArray>&) -> LockedReport {
        throw RuntimeError("PDF 报告加密失败: forced");
    };
    EXPECT_THROW(export_rights_report_pdf(target, failing), RuntimeError);
    EXPECT_EQ(app_dir.read_file(QStringLiteral("locked/report.pdf")), older);
    EXPECT_TRUE(others_beside(target).isEmpty()) << others_beside(target).join(",").toStdString();

    // A folder the user may not write to (root may write anywhere).
    if (::geteuid() != 0) {
        const QString folder = QFileInfo(target).absolutePath();
        // Without write permission on the folder a new file cannot be created in it, even though
        // the old report itself may be writable.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        try {
            export_rights_report_pdf(target, inputs(s.copy, s.copy_sha));
            ADD_FAILURE() << "expected a write error";
        } catch (const IoError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains("Permission denied")) << error.what();
        }
        // The permission has to be restored, or the temporary folder could not be emptied when the
        // test ends.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(app_dir.read_file(QStringLiteral("locked/report.pdf")), older);
        EXPECT_TRUE(others_beside(target).isEmpty()) << others_beside(target).join(",").toStdString();
    }

    // A missing suspect copy fails after 40 and before 70, leaving the file alone.
    QList<int> progress;
    // The hash is valid but the file is not there, so the failure comes from reading the picture
    // and not from the inputs at the start.
    RightsReportInputs missing = inputs(app_dir.file(QStringLiteral("gone.png")), s.copy_sha);
    missing.progress_callback = [&](int percent, const QString&) { progress.append(percent); };
    EXPECT_THROW(export_rights_report_pdf(target, missing), NotFoundError);
    EXPECT_EQ(progress, (QList<int>{10, 40}));
    EXPECT_EQ(app_dir.read_file(QStringLiteral("locked/report.pdf")), QByteArray("the user's older report"));
}

// A name the user did not confirm is taken only by the complete report: a
// kill while it is laid out and locked (a forked child kills itself in its
// locker) or a failure leaves no file under that name; a name taken before
// moves on to the next one.
TEST_F(RightsReportPages, AnUnconfirmedNameIsTakenOnlyByTheCompleteReport)
{
    const SampleImages& s = sample_images();
    const QString chosen = out(QStringLiteral("x.txt.pdf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(chosen).absolutePath()));
    // Worked out once before the fork, so the child and the later exports share it and just the
    // writing of the report is under test.
    const TraceAssessment assessment = run_trace_assessment(
        {.original_path = s.original, .suspect_path = s.copy, .original_sha = s.original_sha, .suspect_sha = s.copy_sha});
    // Lists hidden names and folders as well, so that an empty result means nothing at all was
    // left.
    const auto entries = [&] {
        return QDir(QFileInfo(chosen).absolutePath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RightsReportInputs killed = inputs(s.copy, s.copy_sha);
        // SIGKILL cannot be caught, so no destructor or handler of the export gets a chance to
        // tidy up. What is on disk at this moment is what a real kill would leave.
        killed.locker = [](const QByteArray&, const QList<QByteArray>&) -> LockedReport {
            ::raise(SIGKILL);
            return {};
        };
        // The child must not leave this block by return or exception, or it would carry on with
        // the parent's tests and remove the folder they share. _exit ends it without running
        // destructors.
        try {
            write_rights_report_pdf(ReportDestination{chosen, false}, killed, assessment);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code of 3 would mean that the child got past the export alive, in which case the
    // empty folder would prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(entries().isEmpty()) << entries().join(",").toStdString();

    // The same demand for an ordinary failure, where the export does run its cleanup.
    RightsReportInputs failing = inputs(s.copy, s.copy_sha);
    failing.locker = [](const QByteArray&, const QList<QByteArray>&) -> LockedReport {
        throw RuntimeError("PDF 报告加密失败: forced");
    };
    EXPECT_THROW(write_rights_report_pdf(ReportDestination{chosen, false}, failing, assessment), RuntimeError);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(",").toStdString();

    const QByteArray older("the user's older report");
    app_dir.write_file(QStringLiteral("out/x.txt.pdf"), older);
    const RightsReportResult result =
        write_rights_report_pdf(ReportDestination{chosen, false}, inputs(s.copy, s.copy_sha), assessment);
    // The number goes before the last extension, so x.txt.pdf becomes x.txt_2.pdf, and the result
    // carries the name really used, not the one asked for.
    EXPECT_EQ(result.saved_path, out(QStringLiteral("x.txt_2.pdf")));
    EXPECT_EQ(app_dir.read_file(QStringLiteral("out/x.txt.pdf")), older);
    EXPECT_TRUE(app_dir.read_file(QStringLiteral("out/x.txt_2.pdf")).startsWith("%PDF-"));
    // Exactly two names: the older report, untouched, and the new one, with no temporary file
    // beside them.
    EXPECT_EQ(entries(), (QStringList{"x.txt.pdf", "x.txt_2.pdf"}));
}

}  // namespace
}  // namespace tessivo::report::test

namespace tessivo::report::test {
namespace {

using watermark_engine::testing::png_header;

TEST_F(RightsReportPages, AnOriginalAboveThePixelLimitIsRefusedByNameBeforeAnyWork)
{
    const QString huge = app_dir.write_file(QStringLiteral("huge.png"),
                                             QByteArray::fromStdString(png_header(20000, 20000)));
    QList<int> progress;
    // The suspect is a usable picture, so the refusal can only be due to the original.
    RightsReportInputs in = inputs(sample_images().copy, sample_images().copy_sha);
    in.original_path = huge;
    in.progress_callback = [&](int percent, const QString&) { progress.append(percent); };
    try {
        export_rights_report_pdf(out(QStringLiteral("huge.pdf")), in);
        ADD_FAILURE() << "expected the limit error";
    } catch (const Error& error) {
        // The message has to name the file, since the user chose two pictures and must know which
        // one to replace.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("huge.png"))) << error.what();
    }
    // Not even the first step, 10, was reported, so the size is checked before the assessment
    // starts.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("huge.pdf"))));
}

}  // namespace
}  // namespace tessivo::report::test
