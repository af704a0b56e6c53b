// The pages at the window's smallest size (1024 x 720), its first size
// (1200 x 900) and the sizes it takes on a 1366 x 768 and a 1024 x 768 screen
// with a 40 px task bar and a window frame, with the application style: what
// a layout places does not overlap, keeps its minimum height, and the
// certificate table shows its hashes whole and keeps a file name column.
// The main controls are checked in the states a run leaves each page in too.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QHash>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "gui/main_window.h"
#include "gui/main_window_constants.h"
#include "gui/log_splitter_rules.h"
#include "gui/pages/batch_embed_page.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/pages/extract_page.h"
#include "gui/pages/image_trace_page.h"
#include "gui/pages/judicial_forensics_page.h"
#include "gui/pages/rights_report_page.h"
#include "gui/pages/trace_history_page.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/theme.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/extract_drop_section.h"
#include "gui/widgets/log_panel.h"
#include "gui/widgets/result_label.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/styled_check_box.h"
#include "support/evidence_window_fixture.h"
#include "support/fake_desktop.h"
#include "support/fake_prompter.h"
#include "support/page_checks.h"
#include "support/temp_app_dir.h"

namespace tessivo::gui {
namespace {

using test::describe_widget;
using test::expect_laid_out_cleanly;

struct WindowSize {
    int width;
    int height;
};

// The window's size on a screen of the given size with a task bar of 40 px
// at its foot, inside a frame like openbox's (1 px sides, a 20 px title bar,
// a 5 px foot).
WindowSize on_laptop_screen(int screen_width, int screen_height)
{
    const WindowFit fit = fit_within(QSize(1200, 900), QSize(1024, 720),
                                     QSize(screen_width, screen_height - 40), QMargins(1, 20, 1, 5));
    return {fit.size.width(), fit.size.height()};
}

const WindowSize kSizes[] = {{1024, 720}, {1200, 900}, on_laptop_screen(1366, 768), on_laptop_screen(1024, 768)};

struct PageCase;

class PageFit : public ::testing::Test {
protected:
    void expect_pages_whole(const PageCase* pages, std::size_t count);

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
        // On a screen smaller than the window's minimum the fit lowers it.
        window_->setMinimumSize(window_->minimumSize().boundedTo(QSize(size.width, size.height)));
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
    void keep_picture(const QString& name) { test::keep_picture(*window_, name); }

    // No server and no person: a box from the start-up checks fails the test
    // instead of waiting for an answer.
    test::OfflineAppDir app_dir_;
    test::FakePrompter prompter_;
    test::FakeDesktop desktop_;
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

// A control the user needs on its page: shown whole, not cut by the window,
// the work surface or a scrolled body, and at least at the size its text needs.
void expect_whole_in_view(const QWidget* control, const std::string& where)
{
    ASSERT_NE(control, nullptr) << where;
    EXPECT_TRUE(control->isVisible()) << where << ": " << describe_widget(control);
    EXPECT_EQ(control->visibleRegion().boundingRect(), control->rect())
        << where << ": " << describe_widget(control) << " is cut or scrolled out of view";
    if (control->hasHeightForWidth()) {
        EXPECT_GE(control->height(), control->heightForWidth(control->width())) << where << ": " << describe_widget(control);
    } else if (!control->inherits("QProgressBar")) {  // the style sheet draws bars thinner than their hint
        EXPECT_GE(control->width(), control->minimumSizeHint().width()) << where << ": " << describe_widget(control);
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << where << ": " << describe_widget(control);
    }
}

struct PageCase {
    const char* name;
    int stack_index;
    // The page's main controls, after bringing the page into the state shown.
    std::function<QList<QWidget*>(MainWindow&)> controls;
};

const PageCase kPages[] = {
    {"image_tracing", NAV_QUARVO,
     [](MainWindow& w) -> QList<QWidget*> {
         QuarvoPage* page = w.quarvo_page();
         page->show_trace_page();
         return {page->agreement_checkbox(), page->start_button(), page->history_button(),
                 page->export_pdf_button(), page->manual_review_button()};
     }},
    {"tracing_history", NAV_QUARVO,
     [](MainWindow& w) -> QList<QWidget*> {
         w.quarvo_page()->show_history_page();
         return {w.quarvo_page()->findChild<QuarvoHistoryPage*>()->back_button(),
                 w.quarvo_page()->findChild<QuarvoHistoryPage*>()->refresh_button()};
     }},
    {"batch_embedding", NAV_EMBED,
     [](MainWindow& w) -> QList<QWidget*> {
         BatchEmbedPage* page = w.batch_embed_page();
         return {page->blockchain_check(), page->embed_button(), page->secret_help_button(),
                 page->blockchain_help_button()};
     }},
    {"extraction", NAV_EXTRACT,
     [](MainWindow& w) -> QList<QWidget*> {
         return {w.extract_page()->extract_button(), w.extract_page()->help_button()};
     }},
    {"rights_report", NAV_RIGHTS,
     [](MainWindow& w) -> QList<QWidget*> {
         RightsReportWidget* page = w.rights_report_widget();
         return {page->agreement_checkbox(), page->generate_button()};
     }},
    {"certificates", NAV_EVIDENCE,
     [](MainWindow& w) -> QList<QWidget*> { return {w.evidence_page()->refresh_button()}; }},
    {"single_evidence", NAV_SINGLE,
     [](MainWindow& w) -> QList<QWidget*> {
         return {w.single_evidence_page()->signature_check_box(), w.single_evidence_page()->submit_button()};
     }},
    {"forensics_service", NAV_FORENSICS,
     [](MainWindow& w) -> QList<QWidget*> {
         w.forensics_page()->tabs()->setCurrentIndex(0);
         return {w.forensics_page()->tabs()->tabBar()};
     }},
    {"forensics_request", NAV_FORENSICS,
     [](MainWindow& w) -> QList<QWidget*> {
         JudicialForensicsPage* page = w.forensics_page();
         page->tabs()->setCurrentIndex(1);
         return {page->type_web_checkbox(), page->type_video_checkbox(), page->submit_button()};
     }},
    {"legal_notice", NAV_LEGAL, [](MainWindow&) -> QList<QWidget*> { return {}; }},
};

// At every size, each page of pages brought into its state: its main
// controls whole in view, nothing overlapping or squeezed; and a picture of
// each for a person to look at.
void PageFit::expect_pages_whole(const PageCase* pages, std::size_t count)
{
    for (const WindowSize& size : kSizes) {
        show_at(size);
        for (const PageCase& page : std::span(pages, count)) {
            const std::string at = where(size, page.name);
            window_->go_to_stack_page(page.stack_index);
            const QList<QWidget*> controls = page.controls(*window_);
            test::settle(5);
            expect_laid_out_cleanly(window_->page_stack()->currentWidget(), at);
            for (const QWidget* control : controls)
                expect_whole_in_view(control, at);
            keep_picture(QStringLiteral("page_%1_%2x%3")
                             .arg(QString::fromLatin1(page.name))
                             .arg(size.width)
                             .arg(size.height));
        }
    }
}

// Every page at both sizes: its main controls whole in view without
// scrolling, nothing overlapping or squeezed; and a picture of each for a
// person to look at.
TEST_F(PageFit, EveryPageShowsItsMainControlsWhole)
{
    expect_pages_whole(kPages, std::size(kPages));
}

// The states a run leaves a page in: what it adds (a report preview and a
// third button, a warning, a progress bar, a result) keeps the main controls
// whole in view.
const PageCase kPagesAfterARun[] = {
    {"image_tracing_after_an_export", NAV_QUARVO,
     [](MainWindow& w) -> QList<QWidget*> {
         QuarvoPage* page = w.quarvo_page();
         page->show_trace_page();
         page->show_report_preview(QStringLiteral("## 溯源结论\n\n疑似盗用，相似度 97%。"));
         page->preview_title()->show();
         page->report_preview()->show();
         page->progress()->setValue(100);
         page->export_pdf_button()->setEnabled(true);
         page->manual_review_button()->setEnabled(true);
         page->new_trace_button()->show();
         return {page->start_button(), page->progress(), page->export_pdf_button(),
                 page->manual_review_button(), page->new_trace_button()};
     }},
    {"batch_embedding_anchored", NAV_EMBED,
     [](MainWindow& w) -> QList<QWidget*> {
         BatchEmbedPage* page = w.batch_embed_page();
         page->progress_bar()->hide();
         if (!page->blockchain_check()->isChecked())
             page->blockchain_check()->click();
         return {page->blockchain_check(), page->blockchain_warning(), page->embed_button(),
                 page->status_label()};
     }},
    {"batch_embedding_running", NAV_EMBED,
     [](MainWindow& w) -> QList<QWidget*> {
         BatchEmbedPage* page = w.batch_embed_page();
         page->progress_bar()->setValue(40);
         page->progress_bar()->show();
         page->reveal_progress();
         return {page->status_label(), page->progress_bar()};
     }},
    {"extraction_with_a_result", NAV_EXTRACT,
     [](MainWindow& w) -> QList<QWidget*> {
         ExtractPage* page = w.extract_page();
         page->result_label()->set_extract_result(QStringLiteral("TSVO2026"), true);
         page->reveal_result();
         return {page->extract_button(), page->result_label()};
     }},
    {"extraction_first_state", NAV_EXTRACT,
     [](MainWindow& w) -> QList<QWidget*> {
         ExtractPage* page = w.extract_page();
         page->result_label()->clear_result();
         // As the page first shows: scrolled to its top.
         for (QWidget* up = page; up; up = up->parentWidget())
             if (auto* area = qobject_cast<QScrollArea*>(up))
                 area->verticalScrollBar()->setValue(0);
         return {page->extract_section()->drop_zone, page->extract_button(), page->result_label()};
     }},
    {"extraction_uncertain", NAV_EXTRACT,
     [](MainWindow& w) -> QList<QWidget*> {
         ExtractPage* page = w.extract_page();
         page->result_label()->set_uncertain_result(QStringLiteral("⚠️ 疑似签名：M3N7A0F2EE\n（读取可信度低，可能有误读）"));
         page->reveal_result();
         return {page->extract_button(), page->result_label()};
     }},
};

TEST_F(PageFit, EveryPageKeepsItsMainControlsWholeInTheStatesARunLeaves)
{
    expect_pages_whole(kPagesAfterARun, std::size(kPagesAfterARun));
}

// The button that appears after an export takes a place kept for it: the
// buttons beside it stay where the pointer left them.
TEST_F(PageFit, TheTracingButtonsStayPutWhenTheNewTraceButtonAppears)
{
    window_->go_to_stack_page(NAV_QUARVO);
    QuarvoPage* page = window_->quarvo_page();
    page->show_trace_page();
    for (const WindowSize& size : kSizes) {
        show_at(size);
        page->new_trace_button()->hide();
        test::settle(5);
        const auto place = [&](QWidget* button) { return QRect(button->mapTo(window_.get(), QPoint(0, 0)), button->size()); };
        const QRect export_before = place(page->export_pdf_button());
        const QRect review_before = place(page->manual_review_button());
        page->new_trace_button()->show();
        test::settle(5);
        EXPECT_EQ(place(page->export_pdf_button()), export_before) << where(size, "export");
        EXPECT_EQ(place(page->manual_review_button()), review_before) << where(size, "review");
        EXPECT_FALSE(place(page->new_trace_button()).intersects(review_before)) << where(size, "new trace");
    }
}

// A report run shows its progress in view, also where the page scrolls.
TEST_F(PageFit, TheRightsReportProgressComesIntoViewWhenARunStarts)
{
    window_->go_to_stack_page(NAV_RIGHTS);
    RightsReportWidget* page = window_->rights_report_widget();
    for (const WindowSize& size : kSizes) {
        show_at(size);
        page->set_busy(true);
        test::settle();
        const QWidget* bar = page->progress_bar();
        EXPECT_EQ(bar->visibleRegion().boundingRect(), bar->rect()) << where(size, "busy");
        page->set_busy(false);
        // What a run ends with is in view as well, wherever the seller had
        // scrolled the page to.
        for (QWidget* up = page->status_label(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                area->verticalScrollBar()->setValue(0);
        test::settle();
        page->set_status(QStringLiteral("原创原图中未提取到隐藏签名：这张图不带本软件注入的隐藏水印，比对无法得出匹配结论。"
                                        "请改用注入水印后生成的副本（文件名带 _encrypted 的图片）作为原创原图。"));
        test::settle();
        const QWidget* status = page->status_label();
        EXPECT_EQ(status->visibleRegion().boundingRect(), status->rect()) << where(size, "status");
    }
}

// Below the page the log panel keeps at least what its title and console
// need, and on a tall window the division of the splitter is the ordinary one.
TEST_F(PageFit, TheLogPanelGivesWayOnlyOnAShortWindow)
{
    for (const WindowSize& size : kSizes) {
        show_at(size);
        for (int index : LOG_PANEL_INDICES) {
            window_->go_to_stack_page(index);
            test::settle(5);
            const QWidget* log = window_->findChild<LogPanel*>();
            const std::string at = where(size, "") + "page " + std::to_string(index);
            EXPECT_GE(log->height(), log->minimumSizeHint().height()) << at;
            if (size.height >= 900) {
                EXPECT_EQ(log->minimumHeight(), log_panel_layout_for_stack(index).min_height) << at;
            }
        }
    }
}

// The style sheet must not replace the sizes the code fixes: a style-sheet
// minimum height on a button, for one, overrides the button's own.
TEST_F(PageFit, TheStyleSheetKeepsTheSizesTheCodeSets)
{
    // Taking a style sheet away also takes away what it set: start unstyled.
    window_.reset();
    qApp->setStyleSheet(QString());
    window_ = std::make_unique<MainWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QHash<const QWidget*, QPair<QSize, QSize>> unstyled;
    for (const QWidget* widget : window_->findChildren<QWidget*>())
        unstyled.insert(widget, {widget->minimumSize(), widget->maximumSize()});
    qApp->setStyleSheet(load_app_stylesheet());
    test::settle();
    for (auto it = unstyled.cbegin(); it != unstyled.cend(); ++it) {
        const QWidget* widget = it.key();
        if (widget->objectName().startsWith(QLatin1String("qt_")))
            continue;  // the toolkit's own parts, sized by the style
        const bool sized_by_code = it->first != QSize(0, 0) || it->second != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (!sized_by_code)
            continue;
        EXPECT_EQ(widget->minimumSize(), it->first) << describe_widget(widget);
        EXPECT_EQ(widget->maximumSize(), it->second) << describe_widget(widget);
    }
}

}  // namespace
}  // namespace tessivo::gui
