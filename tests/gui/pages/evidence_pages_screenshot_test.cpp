// Pictures of the single-image evidence page and the certificate page as
// users see them, written under the build folder for a person to look at.
#include <QApplication>
#include <QImage>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "evidence/evidence_queries.h"
#include "support/evidence_window_fixture.h"
#include "support/page_checks.h"
#include "support/styled_window_fixture.h"
#include "gui/main_window_constants.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/styled_check_box.h"

namespace tessivo::test {
namespace {

// Adds the application style to the evidence window, so that the pictures show the pages with
// their real look.
class EvidencePagesScreenshot : public StyledWindowTest<EvidenceWindowTest> {
protected:
    // The assertion on the path ends only this helper, not the test that calls it, so callers
    // still run their remaining lines after a failure.
    void grab_page(QWidget* page, const QString& file_name)
    {
        settle(10);
        const QString path = keep_picture(window(), file_name);
        ASSERT_FALSE(path.isEmpty());
        // Reads the saved file back: a missing or broken picture loads as a null image of size 0 x
        // 0 and fails the comparison with the live window.
        EXPECT_EQ(QImage(path).size(), window().grab().size());
        const QImage page_shot = page->grab().toImage();
        EXPECT_FALSE(page_shot.isNull());
    }
};

TEST_F(EvidencePagesScreenshot, SingleEvidencePage)
{
    window().go_to_stack_page(gui::NAV_SINGLE);
    auto* page = window().single_evidence_page();
    ASSERT_TRUE(drop_files(*page->drop_zone(), {write_test_image(work_path("product.png"))}));
    page->signature_check_box()->click();
    // The running state is set by hand, with no workflow behind it, so the picture always shows
    // the same 60%.
    page->set_status("正在注入隐藏水印… 60%");
    page->set_busy(true);
    page->set_progress(60);
    window().append_log("[单次存证] 步骤 1/2：隐藏水印注入（载荷 'TSVO202600'）…");
    grab_page(page, "single_evidence_page");
    // Takes the page out of the busy state set above before the window is torn down.
    page->end_workflow_busy();
}

TEST_F(EvidencePagesScreenshot, EvidenceCertificatePage)
{
    // One complete and one pending record show both kinds of row. They are stored before the page
    // is opened, as the page reads the list when it is shown.
    evidence::insert_evidence_record({.file_hash = QString("3f").repeated(32),
                                      .file_name = "summer_dress_main_photo_encrypted.png",
                                      .cert_id = "EV-20261221-0001",
                                      .tx_hash = "0x" + QString("9c").repeated(32),
                                      .timestamp = "2026-12-21 10:15:00",
                                      .block_height = 120034});
    evidence::insert_evidence_pending({.file_hash = QString("a7").repeated(32), .file_name = "shoe_encrypted.jpg"});
    window().go_to_stack_page(gui::NAV_EVIDENCE);
    grab_page(window().evidence_page(), "evidence_certificate_page");
    EXPECT_EQ(window().evidence_page()->table()->rowCount(), 2);
}

}  // namespace
}  // namespace tessivo::test
