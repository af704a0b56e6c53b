// The rights report road through the main window against the stand-in
// server: the refusals, the pending-anchoring question, the notice about an
// unmarked original, a confirmed record's report with its certificate page,
// the file name the report is written under, and failures before and inside
// the run.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "evidence/evidence_queries.h"
#include "gui/main_window_constants.h"
#include "gui/pages/rights_report_page.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/workers/rights_report_worker.h"
#include "gui/workflows/rights_report_workflow.h"
#include "report/pdf_lock.h"
#include "report/report_font.h"
#include "support/evidence_window_fixture.h"
#include "support/pdf_tools.h"
#include "support/qt_printers.h"
#include "support/synthetic_photo.h"
#include "utils/app_config.h"
#include "utils/fingerprint.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"

#include <opencv2/imgproc.hpp>

namespace tessivo::test {
namespace {

using gui::RightsReportWidget;
using Kind = FakePrompter::Kind;

// Drives the report page of a real main window by dropping files, ticking the agreement and
// clicking the button, then checks prompts, log, status label and the PDF itself. A click first
// checks the inputs and the evidence record, then a worker compares the two images. Questions
// about an unmarked original and the save path follow, and a second worker writes the report.
// Prompt answers are consumed in order, so a test queues them before the click that needs them.
// Work goes on after the click returns, so results are read after wait_for_end().
class RightsReportRoad : public EvidenceWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the window and the work directory used below come
        // from it.
        EvidenceWindowTest::SetUp();
        report::register_chinese_font();
        // Reports locked with a password the tools here can read them with.
        utils::JsonObject config = utils::load_app_config();
        config[report::PDF_OWNER_PASSWORD_SETTING] = TEST_OWNER_PASSWORD.toStdString();
        utils::save_app_config(config);
        window().go_to_stack_page(gui::NAV_RIGHTS);
        // A marked original, as the embedding page writes it, and an
        // unrelated picture.
        plain_ = work_path("original.png");
        // The plain picture has to be on disk before the next step reads it. The marked copy then
        // carries "SHOP202600", the signature that later log lines and PDF rows are checked
        // against.
        watermark_codec::imwrite_bgr(plain_, synthetic_photo(640, 480, 7, 9));
        original_ = work_path("original_encrypted.png");
        watermark_codec::embed_watermark_in_file(plain_, original_, "SHOP202600");
        suspect_ = write_test_image(work_path("suspect.png"), 4);
    }
    void TearDown() override
    {
        // A worker may still be running when a test stops early; the window and the server must
        // outlive it.
        wait_for_end();
        EvidenceWindowTest::TearDown();
    }

    RightsReportWidget& page() { return *window().rights_report_widget(); }
    gui::RightsReportWorkflow& workflow() { return window().rights_report_workflow(); }

    // A failed ASSERT in here leaves this helper but not the calling test, which then goes on with
    // an image missing.
    void choose_both(bool agree = true)
    {
        ASSERT_TRUE(drop_files(*page().original_zone(), {original_}));
        ASSERT_TRUE(drop_files(*page().suspect_zone(), {suspect_}));
        page().agreement_checkbox()->setChecked(agree);
    }
    // The limit is two minutes, and a timeout is reported without stopping the test. Settling
    // afterwards lets the events queued by the last step reach the page and the log.
    void wait_for_end()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !workflow().running(); }, 120000));
        settle();
    }
    // Stores evidence under the hash of the marked file as it is now, so it must be called before
    // that file is changed or removed. The stored name is "original.png" while the dropped file
    // has another one, so a match rests on the content. "PENDING" as the certificate id goes with
    // an empty transaction hash.
    void record(const QString& cert_id)
    {
        evidence::insert_evidence_record({.file_hash = utils::sha256_file(original_), .file_name = "original.png",
                                          .cert_id = cert_id, .tx_hash = cert_id == "PENDING" ? "" : "tx",
                                          .timestamp = "2026-01-01 00:00:00", .block_height = 1});
    }
    // Valid only after at least one prompt, since the list of calls must not be empty.
    const FakePrompter::Call& last_call() const { return prompter_.calls().back(); }

    // The original's marked copy scaled to 60 %, as a thief's listing shows it.
    QString scaled_copy()
    {
        cv::Mat smaller;
        // 640 × 0.6 = 384 and 480 × 0.6 = 288. Saving as .jpg recompresses the picture too, so the
        // copy differs from the marked file in size and in pixels while its signature is still
        // expected to be readable.
        cv::resize(watermark_codec::imread_bgr(original_), smaller, cv::Size(384, 288), 0, 0, cv::INTER_AREA);
        const QString path = work_path("listing.jpg");
        watermark_codec::imwrite_bgr(path, smaller);
        return path;
    }

    QString plain_, original_, suspect_;
};

TEST_F(RightsReportRoad, EachMissingInputHasItsOwnWarning)
{
    // One answer for each of the three refusals. Between clicks exactly one input is supplied,
    // which fixes the order of the checks: agreement, original, suspect.
    prompter_.answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
    page().generate_button()->click();
    EXPECT_EQ(last_call().text, "请先阅读并勾选同意服务协议与隐私政策！");
    page().agreement_checkbox()->setChecked(true);
    page().generate_button()->click();
    EXPECT_EQ(last_call().text, "请先上传左侧「原创原图」。");
    ASSERT_TRUE(drop_files(*page().original_zone(), {original_}));
    page().generate_button()->click();
    EXPECT_EQ(last_call().text, "请先上传右侧「涉嫌盗图」。");
    EXPECT_EQ(last_call().title, "缺少检材");
    // None of the refused clicks may have got as far as creating the report worker.
    EXPECT_FALSE(workflow().worker());
}

TEST_F(RightsReportRoad, PendingAnchoringAsksFirstAndNoCancels)
{
    record("PENDING");
    choose_both();
    // No path is queued, because a No has to end the run before any save dialog.
    prompter_.answer_button(QMessageBox::No);
    page().generate_button()->click();
    EXPECT_EQ(last_call().kind, Kind::Question);
    EXPECT_TRUE(has_log_line_starting("[系统] 用户取消生成报告：等待区块链存证编号就绪后再试"));
    EXPECT_FALSE(workflow().worker());
    EXPECT_FALSE(page().is_busy());

    // The second click needs no new drops: cancelling kept both images and the agreement. The
    // answered path has no suffix, and the report is expected at "out/report.pdf".
    prompter_.answer_button(QMessageBox::Yes).answer_path(work_path("out/report"));
    page().generate_button()->click();
    EXPECT_TRUE(page().is_busy());
    EXPECT_TRUE(has_log_line_starting("[系统] evidence.db 存证处理中，PDF 第 1 页将标注「上链确权中」"));
    wait_for_end();
    EXPECT_TRUE(QFileInfo(work_path("out/report.pdf")).isFile());
    EXPECT_TRUE(has_log_line_starting("[系统] 📄 维权技术分析报告成功导出至: "));
}

TEST_F(RightsReportRoad, ConfirmedRecordGivesReportAndCertificatePages)
{
    // The id has to be known on both sides: the server supplies the certificate, the local record
    // links the image to it.
    server().add_evidence("EVOK1");
    record("EVOK1");
    choose_both();
    // The capital suffix is deliberate: it counts as a PDF name already, so the report must appear
    // under exactly this path with nothing appended.
    const QString target = work_path("done.PDF");
    prompter_.answer_path(target);
    page().generate_button()->click();
    EXPECT_TRUE(has_log_line_starting("[系统] evidence.db 已匹配确权存证 · evId EVOK1"));
    wait_for_end();
    ASSERT_TRUE(QFileInfo(target).isFile());
    // Two pages of report plus one of certificate. The tests without a certificate expect 2.
    EXPECT_EQ(pdf_info(target).value("Pages"), "3");
    EXPECT_TRUE(has_log_line_starting("[系统] 双向隐藏水印比对完成 · 相似度 "));
    EXPECT_TRUE(has_log_line_starting("[系统] 原图提取: 'SHOP202600'"));
    EXPECT_TRUE(has_log_line_starting("[系统] PDF 包含溯源报告 + 至信链证书（共 3 页）"));
    EXPECT_EQ(page().status_label()->text(), "报告已生成：" + QDir::toNativeSeparators(target));
    // Success empties the page for the next report, whereas the cancelled and failed runs in the
    // other tests keep the images.
    EXPECT_FALSE(page().original_path());
    EXPECT_FALSE(page().is_busy());
}

TEST_F(RightsReportRoad, AnUnmarkedOriginalIsNamedBeforeAnyReportAndTheSellerMayStop)
{
    // The seller marked original_encrypted.png here; the listing is its copy.
    evidence::upsert_watermark_meta({.file_hash = utils::sha256_file(original_), .image_width = 640,
                                     .image_height = 480, .wm_payload = "SHOP202600"});
    const QString listing = scaled_copy();
    // The seller's slip this test is about: the plain picture is dropped where the marked one
    // belongs. The suspect image still carries the signature recorded above, so the question can
    // tell the seller whose it is.
    ASSERT_TRUE(drop_files(*page().original_zone(), {plain_}));
    ASSERT_TRUE(drop_files(*page().suspect_zone(), {listing}));
    page().agreement_checkbox()->setChecked(true);

    // The comparison comes before the save dialog: a seller who stops is
    // never asked where to save.
    prompter_.answer_button(QMessageBox::No);
    page().generate_button()->click();
    wait_for_end();
    // Exactly one prompt proves that no save dialog followed the No.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    ASSERT_EQ(last_call().kind, Kind::Question);
    EXPECT_EQ(last_call().title, gui::RightsReportWorkflow::UNMARKED_TITLE);
    for (const char* words : {"原创原图中未提取到隐藏签名", "_encrypted",
                              "涉嫌盗图中提取到的签名【SHOP202600】是您在本机注入并记录的签名"})
        EXPECT_TRUE(last_call().text.contains(QString::fromUtf8(words))) << words;
    EXPECT_TRUE(page().status_label()->text().startsWith("原创原图中未提取到隐藏签名"));
    EXPECT_TRUE(has_log_line_starting("[警告] 原创原图中未提取到隐藏签名"));
    EXPECT_TRUE(has_log_line_starting("[系统] 用户取消生成报告："));
    EXPECT_FALSE(page().is_busy());
    // The chosen image stays, so the second attempt below starts with a click alone.
    EXPECT_EQ(page().original_path(), plain_);

    const QString target = work_path("out/report.pdf");
    // Order matters: the first answer goes to the question, the second to the save dialog.
    prompter_.answer_button(QMessageBox::Yes).answer_path(target);
    page().generate_button()->click();
    wait_for_end();
    ASSERT_TRUE(QFileInfo(target).isFile());
    EXPECT_TRUE(has_log_line_starting("[系统] 原图提取: （未提取到有效签名）"));
    EXPECT_TRUE(has_log_line_starting("[系统] 盗图提取: 'SHOP202600'"));
    EXPECT_TRUE(has_log_line_starting("[系统] PDF 包含溯源报告（共 2 页），不含至信链证书"));
    // The letter is C, but the words differ from what case_label("C") gives. With no signature in
    // the original there is nothing to compare, so the log must not say that the images are
    // unrelated.
    EXPECT_TRUE(has_log_line_starting("[系统] 双向隐藏水印比对完成 · 相似度 0.0% · 情形 C（无法比对）"));
    // Text taken from a PDF is broken wherever a line or table cell wraps. Removing all white
    // space lets a phrase be found even if it was split across lines.
    const auto squeezed = [](QString text) { return text.remove(QRegularExpression("\\s+")); };
    // The report clears no one, and states what the seller was told.
    const QString page1 = squeezed(pdf_text(target, 1));
    const QString rows = squeezed(pdf_text(target, 2));
    EXPECT_TRUE(page1.contains("判定结果：无法比对（原创原图不含隐藏签名）")) << page1.toStdString();
    // Both pages are held to the same wording, so the verdict and the table of details cannot
    // contradict each other.
    for (const QString& text : {page1, rows}) {
        EXPECT_FALSE(text.contains("不构成盗用")) << text.toStdString();
        EXPECT_FALSE(text.contains("未发现侵权")) << text.toStdString();
        EXPECT_TRUE(text.contains("_encrypted")) << text.toStdString();
        EXPECT_TRUE(text.contains("涉嫌盗图带有签名【SHOP202600】，这是本机（本软件）注入并记录的签名")) << text.toStdString();
    }
    EXPECT_TRUE(rows.contains("原图隐藏水印签名（未提取到有效签名）")) << rows.toStdString();
    EXPECT_TRUE(rows.contains("盗图隐藏水印签名SHOP202600")) << rows.toStdString();
}

// A window closed while the two images are compared: the comparison's
// result asks no question and writes no report.
TEST_F(RightsReportRoad, AComparisonInterruptedByACloseAsksNothingAndWritesNothing)
{
    // An unmarked original is used on purpose: a comparison that ran to its end would have raised
    // the question, so its absence shows that the close was respected.
    ASSERT_TRUE(drop_files(*page().original_zone(), {plain_}));
    ASSERT_TRUE(drop_files(*page().suspect_zone(), {scaled_copy()}));
    page().agreement_checkbox()->setChecked(true);
    page().generate_button()->click();
    // The worker exists as soon as the click returns, so the close below arrives during the
    // comparison.
    ASSERT_NE(workflow().assessment_worker(), nullptr);
    window().close();
    wait_for_end();
    for (const FakePrompter::Call& call : prompter_.calls())
        EXPECT_NE(call.title, gui::RightsReportWorkflow::UNMARKED_TITLE);
    EXPECT_EQ(workflow().worker(), nullptr);
    // Stronger than the loop above, which names the particular question if it was asked: no prompt
    // of any kind may have appeared, the save dialog included.
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_FALSE(page().is_busy());
}

// A window closed while the report looks its certificate up: the report is
// not written without it, and the seller's earlier report stays as it was.
TEST_F(RightsReportRoad, AReportInterruptedByACloseLeavesTheChosenFileAsItWas)
{
    server().add_evidence("EVSLOW");
    record("EVSLOW");
    // A reply held back for 30 seconds keeps the report worker in the certificate lookup long
    // enough for the window to be closed on it.
    server().script_reply("/api/evidence/cert",
                          local_server::ScriptedReply::empty().after(std::chrono::seconds(30)));
    choose_both();
    const QString target = work_path("kept.pdf");
    write_bytes(target, "the seller's report with its certificate");
    prompter_.answer_path(target);
    page().generate_button()->click();
    // The report worker appears only after the comparison and the answered save dialog. Closing
    // earlier would interrupt the comparison instead, which is the case of the test above.
    ASSERT_TRUE(QTest::qWaitFor([this] { return workflow().worker() != nullptr; }, 120000));
    window().close();
    wait_for_end();
    // Compared byte for byte, so a file that was emptied, shortened or replaced by a partial
    // report would show.
    EXPECT_EQ(read_bytes(target), QByteArray("the seller's report with its certificate"));
    EXPECT_TRUE(has_log_line_starting("[系统] 报告生成已取消，未写入文件")) << log_text().toStdString();
    EXPECT_FALSE(has_log_line_starting("[系统] 📄 维权技术分析报告成功导出至"));
}

TEST_F(RightsReportRoad, AMarkedOriginalAsksNothingMoreAndItsCopyIsCaseB)
{
    const QString listing = scaled_copy();
    ASSERT_TRUE(drop_files(*page().original_zone(), {original_}));
    ASSERT_TRUE(drop_files(*page().suspect_zone(), {listing}));
    page().agreement_checkbox()->setChecked(true);
    // A save dialog cancelled after the comparison writes nothing and keeps both images.
    prompter_.answer_path("");
    page().generate_button()->click();
    wait_for_end();
    EXPECT_TRUE(has_log_line_starting("[系统] 用户取消生成报告：未选择保存位置"));
    EXPECT_FALSE(page().is_busy());
    EXPECT_TRUE(page().suspect_path());

    prompter_.answer_path(work_path("b.pdf"));
    page().generate_button()->click();
    wait_for_end();
    // The last prompt is the save dialog, so a marked original brought up no question after it.
    EXPECT_EQ(last_call().kind, Kind::SaveFileName);
    EXPECT_TRUE(QFileInfo(work_path("b.pdf")).isFile());
    // The signatures agree completely, hence 100.0%, but the picture was scaled and recompressed.
    // That makes it case B, an altered copy, and not case A, an exact one.
    EXPECT_TRUE(has_log_line_starting("[系统] 双向隐藏水印比对完成 · 相似度 100.0% · 情形 B（篡改盗用）"));
}

TEST_F(RightsReportRoad, ANameGivenAnotherSuffixNeverReplacesAFileNobodyConfirmed)
{
    // The answer "report.txt" is not a PDF name, so ".pdf" is appended and the result is
    // "report.txt.pdf", a name the save dialog did not ask about. As that file exists, the report
    // moves on to "report.txt_2.pdf".
    const QString taken = work_path("out/report.txt.pdf");
    write_bytes(taken, "the seller's older report");
    choose_both();
    prompter_.answer_path(work_path("out/report.txt"));
    page().generate_button()->click();
    wait_for_end();
    EXPECT_EQ(read_bytes(taken), QByteArray("the seller's older report"));
    const QString written = work_path("out/report.txt_2.pdf");
    ASSERT_TRUE(QFileInfo(written).isFile());
    // No evidence was recorded in this test, so the report has its two pages and no certificate.
    EXPECT_EQ(pdf_info(written).value("Pages"), "2");
    // Why the report has another name than the one answered.
    const QString why = "「report.txt.pdf」已有同名文件，原文件已保留，报告另存为 report.txt_2.pdf";
    // The label carries the final path and the reason for the changed name together, since the
    // seller would otherwise look for the file under the name given in the dialog.
    EXPECT_EQ(page().status_label()->text(), "报告已生成：" + QDir::toNativeSeparators(written) + "\n（" + why + "）");
    EXPECT_TRUE(has_log_line_starting("[系统] 📄 维权技术分析报告成功导出至: " + QDir::toNativeSeparators(written)));
    EXPECT_TRUE(has_log_line_starting("[系统] " + why));
}

// The first report after anchoring, before the chain has made the
// certificate: the log says what the file holds, and why the certificate is
// not in it.
TEST_F(RightsReportRoad, ACertificateNotYetMadeIsNamedAsMissing)
{
    server().add_evidence("EVNEW");
    // Makes the server know the evidence while it has no certificate address to give yet.
    server().set_certificate_ready_after(5);
    record("EVNEW");
    choose_both();
    const QString target = work_path("early.pdf");
    prompter_.answer_path(target);
    page().generate_button()->click();
    wait_for_end();
    ASSERT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(pdf_info(target).value("Pages"), "2");
    EXPECT_TRUE(has_log_line_starting("[系统] PDF 包含溯源报告（共 2 页），不含至信链证书"));
    EXPECT_TRUE(has_log_line_starting("[警告] 至信链证书：服务器尚未提供证书地址"));
    // Both outcomes begin with the same words in the log, so the line claiming a certificate is
    // ruled out explicitly.
    EXPECT_FALSE(has_log_line_starting("[系统] PDF 包含溯源报告 + 至信链证书"));
}

TEST_F(RightsReportRoad, AnExportErrorShowsTheDialogAndKeepsTheImages)
{
    // Overwritten before the drop: the page accepts the file by its name, and its content fails
    // only when the comparison reads it.
    write_bytes(suspect_, "not an image at all");
    choose_both();
    QString headline;
    // The comparison fails before any save dialog.
    prompter_.answer_dialog([&](QDialog& dialog) {
        if (auto* label = dialog.findChild<QLabel*>("pdfExportErrorHeadline"))
            headline = label->text();
        return int(QDialog::Accepted);
    });
    page().generate_button()->click();
    wait_for_end();
    EXPECT_EQ(headline, "检材图片无法读取");
    EXPECT_TRUE(has_log_line_starting("[错误] PDF 导出失败: 无法读取图片: "));
    EXPECT_EQ(page().status_label()->text(), "报告生成失败，请查看下方日志。");
    EXPECT_TRUE(page().suspect_path());
    EXPECT_FALSE(page().is_busy());
}

TEST_F(RightsReportRoad, AnImageGoneBeforeTheStartIsShownAndThePageStaysUsable)
{
    choose_both();
    // Removed after the drop, so the page still holds a path that leads nowhere.
    QFile::remove(original_);
    prompter_.answer_button(QMessageBox::Ok);
    page().generate_button()->click();
    // Checked without waiting: this failure is found during the click itself, before any
    // background work, and must still leave the page idle.
    EXPECT_EQ(last_call().kind, Kind::Warning);
    EXPECT_TRUE(has_log_line_starting("[错误] 无法开始生成报告: "));
    EXPECT_FALSE(page().is_busy());
    EXPECT_TRUE(page().generate_button()->isEnabled());
}

// Needs no window, as the label is a static function of the letter. An unknown letter gives an
// empty text and not one of the three verdicts.
TEST(RightsReportCaseLabel, NamesTheThreeCasesAndNothingElse)
{
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("A"), "完全复制");
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("B"), "篡改盗用");
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("C"), "无侵权关联");
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("D"), "");
}

}  // namespace
}  // namespace tessivo::test
