// The rights report road through the main window against the stand-in
// server: the refusals, the pending-anchoring question, a confirmed record's
// report with its certificate page, and failures before and inside the run.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "evidence/evidence_queries.h"
#include "gui/main_window_constants.h"
#include "gui/pages/rights_report_page.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/workers/rights_report_worker.h"
#include "gui/workflows/rights_report_workflow.h"
#include "report/report_font.h"
#include "support/evidence_window_fixture.h"
#include "support/pdf_tools.h"
#include "support/qt_printers.h"
#include "utils/fingerprint.h"

namespace tessivo::test {
namespace {

using gui::RightsReportWidget;
using Kind = FakePrompter::Kind;

class RightsReportRoad : public EvidenceWindowTest {
protected:
    void SetUp() override
    {
        EvidenceWindowTest::SetUp();
        report::register_chinese_font();
        window().go_to_stack_page(gui::NAV_RIGHTS);
        original_ = write_test_image(work_path("original.png"), 3);
        suspect_ = write_test_image(work_path("suspect.png"), 4);
    }
    void TearDown() override
    {
        wait_for_end();
        EvidenceWindowTest::TearDown();
    }

    RightsReportWidget& page() { return *window().rights_report_widget(); }
    gui::RightsReportWorkflow& workflow() { return window().rights_report_workflow(); }

    void choose_both(bool agree = true)
    {
        ASSERT_TRUE(drop_files(*page().original_zone(), {original_}));
        ASSERT_TRUE(drop_files(*page().suspect_zone(), {suspect_}));
        page().agreement_checkbox()->setChecked(agree);
    }
    void wait_for_end()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !workflow().running(); }, 120000));
        settle();
    }
    void record(const QString& cert_id)
    {
        evidence::insert_evidence_record({.file_hash = utils::sha256_file(original_), .file_name = "original.png",
                                          .cert_id = cert_id, .tx_hash = cert_id == "PENDING" ? "" : "tx",
                                          .timestamp = "2026-01-01 00:00:00", .block_height = 1});
    }
    const FakePrompter::Call& last_call() const { return prompter_.calls().back(); }

    QString original_, suspect_;
};

TEST_F(RightsReportRoad, EachMissingInputHasItsOwnWarning)
{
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
    EXPECT_FALSE(workflow().worker());
}

TEST_F(RightsReportRoad, PendingAnchoringAsksFirstAndNoCancels)
{
    record("PENDING");
    choose_both();
    prompter_.answer_path(work_path("out/report")).answer_button(QMessageBox::No);
    page().generate_button()->click();
    EXPECT_EQ(last_call().kind, Kind::Question);
    EXPECT_TRUE(has_log_line_starting("[系统] 用户取消生成报告：等待区块链存证编号就绪后再试"));
    EXPECT_FALSE(workflow().worker());
    EXPECT_FALSE(page().is_busy());

    prompter_.answer_path(work_path("out/report")).answer_button(QMessageBox::Yes);
    page().generate_button()->click();
    EXPECT_TRUE(page().is_busy());
    EXPECT_TRUE(has_log_line_starting("[系统] evidence.db 存证处理中，PDF 第 1 页将标注「上链确权中」"));
    wait_for_end();
    EXPECT_TRUE(QFileInfo(work_path("out/report.pdf")).isFile());
    EXPECT_TRUE(has_log_line_starting("[系统] 📄 维权技术分析报告成功导出至: "));
}

TEST_F(RightsReportRoad, ConfirmedRecordGivesReportAndCertificatePages)
{
    server().add_evidence("EVOK1");
    record("EVOK1");
    choose_both();
    const QString target = work_path("done.PDF");
    prompter_.answer_path(target);
    page().generate_button()->click();
    EXPECT_TRUE(has_log_line_starting("[系统] evidence.db 已匹配确权存证 · evId EVOK1"));
    wait_for_end();
    ASSERT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(pdf_info(target).value("Pages"), "3");
    EXPECT_TRUE(has_log_line_starting("[系统] 双向隐藏水印比对完成 · 相似度 "));
    EXPECT_TRUE(has_log_line_starting("[系统] 原图提取: '"));
    EXPECT_EQ(page().status_label()->text(), "报告已生成：" + QDir::toNativeSeparators(target));
    EXPECT_FALSE(page().original_path());
    EXPECT_FALSE(page().is_busy());
}

TEST_F(RightsReportRoad, AnExportErrorShowsTheDialogAndKeepsTheImages)
{
    write_bytes(suspect_, "not an image at all");
    choose_both();
    QString headline;
    prompter_.answer_path(work_path("bad.pdf")).answer_dialog([&](QDialog& dialog) {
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
    EXPECT_FALSE(QFileInfo::exists(work_path("bad.pdf")));
}

TEST_F(RightsReportRoad, AnImageGoneBeforeTheStartIsShownAndThePageStaysUsable)
{
    choose_both();
    QFile::remove(original_);
    prompter_.answer_path(work_path("x.pdf")).answer_button(QMessageBox::Ok);
    page().generate_button()->click();
    EXPECT_EQ(last_call().kind, Kind::Warning);
    EXPECT_TRUE(has_log_line_starting("[错误] 无法开始生成报告: "));
    EXPECT_FALSE(page().is_busy());
    EXPECT_TRUE(page().generate_button()->isEnabled());
}

TEST(RightsReportCaseLabel, NamesTheThreeCasesAndNothingElse)
{
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("A"), "完全复制");
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("B"), "篡改盗用");
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("C"), "无侵权关联");
    EXPECT_EQ(gui::RightsReportWorkflow::case_label("D"), "");
}

}  // namespace
}  // namespace tessivo::test
