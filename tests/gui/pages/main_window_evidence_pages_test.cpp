// The two evidence pages inside the main window: their builders and the
// re-read of the certificate list on every visit.
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "evidence/evidence_queries.h"
#include "support/evidence_window_fixture.h"
#include "gui/main_window_constants.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/pages/single_evidence_page.h"
#include "support/qt_printers.h"

namespace tessivo::test {
namespace {

using MainWindowEvidencePages = EvidenceWindowTest;

// The tests drive the window by stack index and read the outcome from its page accessors. One
// checks the layout each page is left with; the others insert a record and then reach the
// certificate table by two routes, a visit to the page and the notice that a record was saved. The
// insert has to come before the visit or notice that is expected to pick it up.
TEST_F(MainWindowEvidencePages, BuildersPutEachPageUnderItsHeader)
{
    const struct {
        int stack_index;
        QWidget* body;
        int spacing;
        const char* title;
        const char* desc;
    } cases[] = {
        {gui::NAV_SINGLE, window().single_evidence_page(), 10, "极速快捷存证",
         "单图快捷区块链电子数据保全（含隐藏水印注入 + 至信链存证 + 证书）。"},
        {gui::NAV_EVIDENCE, window().evidence_page(), 14, "存证证书管理",
         "本地区块链存证档案（evidence.db），与 PDF 维权报告、蚂蚁链证书页联动。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NE(c.body, nullptr);
        QWidget* page = window().page_stack()->widget(c.stack_index);
        // The body has to be a direct child of the stack's page, not of some container in between.
        EXPECT_EQ(c.body->parentWidget(), page);
        auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->spacing(), c.spacing);
        EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        // Exactly header and body; a fatal check, since the items are fetched by index below.
        ASSERT_EQ(layout->count(), 2);
        EXPECT_EQ(layout->itemAt(1)->widget(), c.body);
        // The stretch lets the body take the spare height.
        EXPECT_EQ(layout->stretch(1), 1);
        QWidget* header = layout->itemAt(0)->widget();
        ASSERT_NE(header, nullptr);
        auto* title = header->findChild<QLabel*>("pageTitle");
        auto* desc = header->findChild<QLabel*>("pageDesc");
        ASSERT_TRUE(title && desc);
        EXPECT_EQ(title->text(), c.title);
        EXPECT_EQ(desc->text(), c.desc);
        EXPECT_FALSE(title->wordWrap());
    }
}

TEST_F(MainWindowEvidencePages, EveryVisitOfTheCertificatePageReadsTheList)
{
    // Building the window must not read the list; the first visit does.
    EXPECT_FALSE(window().evidence_page()->table_loaded());
    window().go_to_stack_page(gui::NAV_EVIDENCE);
    EXPECT_TRUE(window().evidence_page()->table_loaded());
    // With no records, the first cell spans six columns.
    EXPECT_EQ(window().evidence_page()->table()->columnSpan(0, 0), 6);
    evidence::insert_evidence_pending({.file_hash = QString("b").repeated(64), .file_name = "x_encrypted.png"});
    // Going to another page first makes the return a second visit, so a list read only once would
    // miss the new record.
    window().go_to_stack_page(gui::NAV_SINGLE);
    window().go_to_stack_page(gui::NAV_EVIDENCE);
    EXPECT_EQ(window().evidence_page()->table()->rowCount(), 1);
    // The row count alone could not tell the record from the spanned row of the empty list, so the
    // name is compared too.
    EXPECT_EQ(window().evidence_page()->table()->item(0, gui::EvidenceManagementPage::COL_NAME)->text(),
              "x_encrypted.png");
}

TEST_F(MainWindowEvidencePages, SavedRecordRefreshesTheListAndIsLogged)
{
    evidence::insert_evidence_pending({.file_hash = QString("c").repeated(64), .file_name = "y_encrypted.png"});
    // The certificate page is not opened here, so the row can only come from this call.
    window().on_evidence_saved(QString("c").repeated(64));
    EXPECT_EQ(window().evidence_page()->table()->rowCount(), 1);
    // The log line carries just the first 16 of the hash's 64 characters, then an ellipsis.
    EXPECT_TRUE(has_log_line_starting("[存证] 记录已入库，原图指纹: " + QString("c").repeated(16) + "\u2026"));
}

}  // namespace
}  // namespace tessivo::test
