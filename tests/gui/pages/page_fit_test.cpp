// The pages at the window's smallest size (1024 x 720) and its first size
// (1200 x 900), with the application style: what a layout places does not
// overlap, keeps its minimum height, and the certificate table shows its
// hashes whole and keeps a file name column.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "gui/main_window.h"
#include "gui/main_window_constants.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/theme.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/styled_check_box.h"
#include "support/evidence_window_fixture.h"
#include "support/placed_widgets.h"
#include "support/temp_app_dir.h"

namespace tessivo::gui {
namespace {

std::string describe(const QWidget* widget)
{
    return std::string(widget->metaObject()->className()) + "#" + widget->objectName().toStdString();
}

// Below root, no two widgets of one layout overlap, and none is squeezed
// under the minimum height it asks for.
void expect_laid_out_cleanly(const QWidget* root, const std::string& where)
{
    QList<const QWidget*> hosts{root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        hosts.append(child);
    for (const QWidget* host : hosts) {
        if (!host->isVisible() || !host->layout())
            continue;
        const QList<QWidget*> placed = test::placed_widgets(host->layout());
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const QRect a = placed[i]->geometry();
            EXPECT_GE(a.height(), placed[i]->minimumHeight()) << where << ": " << describe(placed[i]);
            EXPECT_GT(a.height(), 0) << where << ": " << describe(placed[i]);
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(a.intersects(placed[j]->geometry()))
                    << where << ": " << describe(placed[i]) << " overlaps " << describe(placed[j]);
            }
        }
    }
}

struct WindowSize {
    int width;
    int height;
};
const WindowSize kSizes[] = {{1024, 720}, {1200, 900}};

class PageFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setStyle("Fusion");
        qApp->setStyleSheet(load_app_stylesheet());
        evidence::init_evidence_db();
        window_ = std::make_unique<MainWindow>();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        qApp->setStyleSheet(QString());
    }

    void show_at(const WindowSize& size)
    {
        window_->resize(size.width, size.height);
        test::settle(10);
        ASSERT_EQ(window_->size(), QSize(size.width, size.height));
    }

    static std::string where(const WindowSize& size, const char* state)
    {
        return std::to_string(size.width) + "x" + std::to_string(size.height) + " " + state;
    }

    // A picture of the window under the build folder, for a person to look
    // at; nothing is compared.
    void keep_picture(const QString& name)
    {
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(folder);
        window_->grab().toImage().save(QDir(folder).filePath(name + ".png"), "PNG");
    }

    test::OfflineAppDir app_dir_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(PageFit, SingleEvidencePageFitsInEveryState)
{
    window_->go_to_stack_page(NAV_SINGLE);
    SingleEvidencePage* page = window_->single_evidence_page();
    for (const WindowSize& size : kSizes) {
        page->end_workflow_busy();
        page->clear_workflow_inputs();
        show_at(size);
        expect_laid_out_cleanly(page, where(size, "idle"));

        page->signature_check_box()->click();
        test::settle();
        expect_laid_out_cleanly(page, where(size, "signature ticked"));

        page->set_busy(true);
        page->set_progress(60);
        test::settle();
        expect_laid_out_cleanly(page, where(size, "busy"));
        // With room to spare the zone keeps its full look.
        if (size.height >= 900) {
            EXPECT_GE(page->drop_zone()->height(), 220) << where(size, "busy");
        }
        keep_picture(QStringLiteral("single_evidence_%1x%2").arg(size.width).arg(size.height));
        page->end_workflow_busy();
    }
}

TEST_F(PageFit, CertificateTableShowsHashesWholeAndKeepsTheFileName)
{
    evidence::insert_evidence_record({.file_hash = QString("3f").repeated(32),
                                      .file_name = "summer_dress_main_photo_encrypted.png",
                                      .cert_id = "EV-20261221-0001",
                                      .tx_hash = "0x08fa22c1" + QString("9c").repeated(27) + "fa7250",
                                      .timestamp = "2026-12-21 10:15:00",
                                      .block_height = 120034});
    evidence::insert_evidence_pending({.file_hash = QString("a7").repeated(32), .file_name = "shoe_encrypted.jpg"});
    window_->go_to_stack_page(NAV_EVIDENCE);
    EvidenceManagementPage* page = window_->evidence_page();
    QTableWidget* table = page->table();
    for (const WindowSize& size : kSizes) {
        show_at(size);
        const std::string at = where(size, "");
        expect_laid_out_cleanly(page, at);
        ASSERT_EQ(table->rowCount(), 2);
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column : {EvidenceManagementPage::COL_HASH, EvidenceManagementPage::COL_TX,
                               EvidenceManagementPage::COL_TIME}) {
                const QTableWidgetItem* item = table->item(row, column);
                ASSERT_NE(item, nullptr);
                const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : table->font();
                EXPECT_LE(QFontMetricsF(font).horizontalAdvance(item->text()),
                          table->columnWidth(column) - 2 * margin - 1)
                    << at << " row " << row << " column " << column << ": " << item->text().toStdString();
            }
        }
        const QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < table->columnCount(); ++column) {
            if (column != EvidenceManagementPage::COL_NAME) {
                EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                    << at << " header of column " << column;
            }
        }
        // The file name column stays at least as wide as its own header.
        EXPECT_GE(table->columnWidth(EvidenceManagementPage::COL_NAME),
                  header->sectionSizeHint(EvidenceManagementPage::COL_NAME)) << at;
        EXPECT_LE(header->length(), table->viewport()->width()) << at << ": the table scrolls sideways";
        keep_picture(QStringLiteral("evidence_certificates_%1x%2").arg(size.width).arg(size.height));
    }
}

// The other pages as they stand, at both sizes, for a person to look at.
TEST_F(PageFit, PicturesOfEveryPage)
{
    for (const WindowSize& size : kSizes) {
        show_at(size);
        for (int index = 0; index < window_->page_stack()->count(); ++index) {
            window_->go_to_stack_page(index);
            test::settle(5);
            keep_picture(QStringLiteral("page_%1_%2x%3").arg(index).arg(size.width).arg(size.height));
        }
    }
}

}  // namespace
}  // namespace tessivo::gui
