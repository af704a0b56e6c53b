// The extraction page as the window builds it: its items and texts, the
// help button, the guide's rich text, and its fit at the window's two sizes
// with the application style.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/main_window_constants.h"
#include "gui/pages/extract_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/extract_drop_section.h"
#include "gui/widgets/result_label.h"
#include "support/evidence_window_fixture.h"
#include "support/page_checks.h"
#include "support/styled_window_fixture.h"
#include "support/qt_printers.h"

namespace tessivo::test {
namespace {

using gui::ExtractPage;
using Kind = FakePrompter::Kind;

class ExtractPageTest : public EvidenceWindowTest {
protected:
    // The base SetUp goes first because the switch to the extraction page needs the window it
    // prepares.
    void SetUp() override
    {
        EvidenceWindowTest::SetUp();
        window().go_to_stack_page(gui::NAV_EXTRACT);
    }
    ExtractPage& page() { return *window().extract_page(); }
};

TEST_F(ExtractPageTest, StandsAtItsStackIndexWithHeaderGuideAndWaitingResult)
{
    // The stack holds a surrounding widget, not the page itself. The title and description are
    // looked up in that widget, while the other parts are looked up in the page.
    QWidget* stacked = window().page_stack()->widget(gui::NAV_EXTRACT);
    ASSERT_TRUE(stacked->isAncestorOf(&page()));
    EXPECT_EQ(stacked->findChild<QLabel*>("pageTitle")->text(), "一键溯源提取");
    EXPECT_EQ(stacked->findChild<QLabel*>("pageDesc")->text(),
              "上传疑似盗图即可隐藏水印提取，无需预知原始暗号（定长 512 bits 协议）。");

    EXPECT_TRUE(page().extract_section()->drop_zone->single_file());
    // No file is chosen at first, which is a missing path and not just an empty label.
    EXPECT_FALSE(page().extract_section()->file_path());
    const auto* guide = page().findChild<QLabel*>("extractGuideHint");
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->textFormat(), Qt::RichText);
    EXPECT_TRUE(guide->wordWrap());
    EXPECT_EQ(guide->text(), ExtractPage::GUIDE_HTML);
    EXPECT_EQ(page().extract_button()->text(), "一键提取电子签名");
    EXPECT_EQ(page().extract_button()->objectName(), "primaryButton");
    EXPECT_EQ(page().findChild<QLabel*>("guideText")->text(), "提取结果");
    EXPECT_EQ(page().result_label()->text(), gui::ResultLabel::WAITING_TEXT);
}

TEST_F(ExtractPageTest, HelpButtonOpensTheEvidenceGuide)
{
    QPushButton* help = page().help_button();
    EXPECT_EQ(help->objectName(), "secretInputInfoBtn");
    EXPECT_EQ(help->size(), QSize(20, 20));
    EXPECT_EQ(help->toolTip(), "最佳举证姿势说明");
    // The answer is set up before the click, because the click itself opens the dialog and the
    // recorded calls are checked right after it.
    prompter_.answer_dialog(0);
    help->click();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Dialog);
    EXPECT_EQ(prompter_.calls()[0].title, "最佳举证姿势说明");
}

TEST_F(ExtractPageTest, ChosenPathIsShownAsPlainText)
{
    // The name holds a tag and an entity. A label that guessed its text format could swallow "<b>"
    // or turn "&amp;" into "&", and the user would see a path that does not exist.
    const QString odd = write_test_image(work_path("a<b>&amp;c.png"));
    ASSERT_TRUE(drop_files(*page().extract_section()->drop_zone, {odd}));
    EXPECT_EQ(page().extract_section()->path_label->text(), QDir::toNativeSeparators(odd));
    EXPECT_EQ(page().extract_section()->path_label->textFormat(), Qt::PlainText);
}

// Runs on the same page and navigation as the plain fixture, but with the application style, since
// sizes and margins depend on it.
class ExtractPageFit : public StyledWindowTest<ExtractPageTest> {};

TEST_F(ExtractPageFit, FitsAtBothWindowSizesWithAResult)
{
    ASSERT_TRUE(drop_files(*page().extract_section()->drop_zone, {write_test_image(work_path("suspect.png"))}));
    // The result is set directly, without an extraction, so that the fit is checked with an answer
    // in place of the waiting text.
    page().result_label()->set_extract_result("🎉 成功提取数字签名：SHOP420000", true);
    for (const QSize size : {QSize(1024, 720), QSize(1200, 900)}) {
        window().resize(size);
        settle(10);
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // A scroll area keeps its widget inside a viewport, so it is two parents above the page.
        // The next check stops the test if another layer is put in between.
        const auto* scroll = qobject_cast<QScrollArea*>(page().parentWidget()->parentWidget());
        ASSERT_TRUE(scroll && scroll->widget() == &page());
        expect_laid_out_cleanly(&page(), at, HeightFloor::MinimumSizeHint);
        EXPECT_GE(page().extract_section()->drop_zone->height(), ExtractPage::DROP_MIN_HEIGHT) << at;
        // Only the taller size has to show the page without scrolling; at 720 a scroll bar is
        // allowed.
        if (size.height() >= 900) {
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << at;
        }
        // The answer is brought into sight also where the page has to scroll.
        page().reveal_result();
        settle();
        // The visible region is clipped by the viewport, so equal heights mean that no part of the
        // answer is cut off at the top or bottom.
        EXPECT_EQ(page().result_label()->visibleRegion().boundingRect().height(), page().result_label()->height())
            << at;
        // The size is part of the name, as in extract_1024x720, so the second picture does not
        // overwrite the first.
        keep_picture(window(), QStringLiteral("extract_%1x%2").arg(size.width()).arg(size.height()));
    }
}

}  // namespace
}  // namespace tessivo::test
