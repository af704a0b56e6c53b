// The batch embedding page as the window builds it: its items and texts,
// the chain option's warning, the signature input's limits, the help
// buttons, the drop zone's lock during a run, and its fit at the window's
// two sizes with the application style.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/main_window_constants.h"
#include "gui/pages/batch_embed_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/operation_guide.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/widget_constants.h"
#include "support/evidence_window_fixture.h"
#include "support/styled_window_fixture.h"
#include "support/page_checks.h"
#include "support/qt_printers.h"

namespace tessivo::test {
namespace {

using gui::BatchEmbedPage;
using Kind = FakePrompter::Kind;

// Every test here starts with the embedding page in front, inside the real window, so it sees the
// page as the window has wired it. The prompter, the work folder and the window come from the base
// fixture.
class BatchEmbedPageTest : public EvidenceWindowTest {
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the next line already uses the window.
        EvidenceWindowTest::SetUp();
        window().go_to_stack_page(gui::NAV_EMBED);
    }
    BatchEmbedPage& page() { return *window().batch_embed_page(); }
};

TEST_F(BatchEmbedPageTest, StandsAtItsStackIndexWithHeaderAndIdleState)
{
    // The stack holds a container around the page, not the page itself. The title and description
    // are therefore looked up from the container.
    QWidget* stacked = window().page_stack()->widget(gui::NAV_EMBED);
    ASSERT_TRUE(stacked->isAncestorOf(&page()));
    const auto* title = stacked->findChild<QLabel*>("pageTitle");
    const auto* desc = stacked->findChild<QLabel*>("pageDesc");
    ASSERT_TRUE(title && desc);
    EXPECT_EQ(title->text(), "隐藏水印注入");
    EXPECT_EQ(desc->text(), "批量为商品主图嵌入不可见防伪暗号，便于后续维权举证。");
    EXPECT_EQ(stacked->layout()->spacing(), 14);

    EXPECT_TRUE(page().findChild<gui::OperationGuide*>());
    EXPECT_FALSE(page().drop_zone()->single_file());
    const auto* hint = page().findChild<QLabel*>("secretInputHint");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), gui::SECRET_INPUT_HINT);
    // Clicks on the hint go through to the widget below it, so the text does not get in the way of
    // the input.
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(page().secret_input()->objectName(), "secretWatermarkInput");
    EXPECT_EQ(page().secret_input()->placeholderText(), gui::SECRET_INPUT_PLACEHOLDER);
    EXPECT_TRUE(page().secret_input()->text().isEmpty());
    EXPECT_EQ(page().blockchain_check()->text(), "附加区块链时间戳存证");
    EXPECT_FALSE(page().blockchain_check()->isChecked());
    // isHidden() reads the widget's own state. isVisible() would also be false if just the window
    // had not been shown.
    EXPECT_TRUE(page().blockchain_warning()->isHidden());
    EXPECT_EQ(page().embed_button()->text(), "一键批量加密");
    EXPECT_TRUE(page().embed_button()->isEnabled());
    EXPECT_EQ(page().status_label()->text(), "等待添加图片与专属标识");
    EXPECT_TRUE(page().progress_bar()->isHidden());
    EXPECT_EQ(page().progress_bar()->minimum(), 0);
    EXPECT_EQ(page().progress_bar()->maximum(), 100);
    EXPECT_FALSE(page().progress_bar()->isTextVisible());
}

TEST_F(BatchEmbedPageTest, ChainOptionShowsItsWarningOnlyWhileTicked)
{
    // isVisible() is true only when all parents are visible too, so without a shown window the
    // check after the first click would fail.
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_FALSE(page().blockchain_warning()->isVisible());
    // A real click at the middle of the box, so the test covers the mouse handling as well as the
    // checked state.
    QTest::mouseClick(page().blockchain_check(), Qt::LeftButton);
    EXPECT_TRUE(page().blockchain_check()->isChecked());
    EXPECT_TRUE(page().blockchain_warning()->isVisible());
    EXPECT_EQ(page().blockchain_warning()->text(), "⚠️ 注意：区块链存证一图一证");
    EXPECT_TRUE(page().blockchain_warning()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(page().blockchain_check(), Qt::LeftButton);
    EXPECT_FALSE(page().blockchain_warning()->isVisible());
}

TEST_F(BatchEmbedPageTest, SignatureInputTakesTenLettersOrDigitsAndShowsAClearButton)
{
    // The dash and the blank are refused as they are typed and do not count towards the limit.
    // That leaves "ab12cd34ef56gh", of which the first ten characters stay and "56gh" is dropped.
    QTest::keyClicks(page().secret_input(), "ab-12 cd34ef56gh");
    EXPECT_EQ(page().secret_input()->text(), "ab12cd34ef");
    EXPECT_TRUE(page().secret_input()->isClearButtonEnabled());
}

TEST_F(BatchEmbedPageTest, EachHelpButtonOpensItsOwnDialog)
{
    // Both help buttons carry the same object name, so a search by name finds the pair; the page's
    // accessors tell them apart.
    const QList<QPushButton*> buttons = page().findChildren<QPushButton*>("secretInputInfoBtn");
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton* button : buttons) {
        EXPECT_EQ(button->text(), "i");
        EXPECT_EQ(button->size(), QSize(20, 20));
        EXPECT_FALSE(button->isFlat());
    }
    // One answer for each dialog, queued before the clicks because each dialog asks for its answer
    // while its click is handled. The recorded calls then follow the order of the clicks.
    prompter_.answer_dialog(0).answer_dialog(0);
    page().secret_help_button()->click();
    page().blockchain_help_button()->click();
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Dialog);
    EXPECT_EQ(prompter_.calls()[0].title, "版权签名说明");
    EXPECT_EQ(prompter_.calls()[1].title, "至信链存证说明");
    EXPECT_EQ(page().secret_help_button()->toolTip(), "版权签名说明");
    EXPECT_EQ(page().blockchain_help_button()->toolTip(), "至信链存证说明");
}

TEST_F(BatchEmbedPageTest, DropZoneTakesSeveralImagesAndRefusesThemWhileRunning)
{
    const QStringList first = {write_test_image(work_path("a.png")), write_test_image(work_path("b.jpg"))};
    // drop_files tells whether the zone took the drop, which is how the refusal during a run is
    // seen below.
    ASSERT_TRUE(drop_files(*page().drop_zone(), first));
    EXPECT_EQ(page().drop_zone()->file_paths(), first);

    page().set_running(true);
    EXPECT_FALSE(page().embed_button()->isEnabled());
    // The refused image is still written to disk here; the drop after the run uses the same file
    // by its path alone.
    EXPECT_FALSE(drop_files(*page().drop_zone(), {write_test_image(work_path("c.png"))}));
    // A click on the zone opens no file dialog either.
    QTest::mouseClick(page().drop_zone(), Qt::LeftButton);
    // The prompter would have recorded a file dialog, so an empty log shows that the click had no
    // effect.
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_EQ(page().drop_zone()->file_paths(), first);

    page().set_running(false);
    EXPECT_TRUE(drop_files(*page().drop_zone(), {work_path("c.png")}));
    // A new drop replaces the earlier choice: a.png and b.jpg are gone, and only c.png is left.
    EXPECT_EQ(page().drop_zone()->file_paths(), QStringList{work_path("c.png")});
}

// A prompt of the status line goes once what it asks for is given: images
// picked after "no images", a signature typed after "no signature".
TEST_F(BatchEmbedPageTest, StatusPromptGoesOnceItsInputIsGiven)
{
    // Images and signature are both missing at this point, and the prompt for images wins. The
    // signature is asked for only once there are images.
    page().embed_button()->click();
    EXPECT_EQ(page().status_label()->text(), BatchEmbedPage::NEED_IMAGES_STATUS);
    page().secret_input()->setText("shop01");  // not what the prompt asks for
    EXPECT_EQ(page().status_label()->text(), BatchEmbedPage::NEED_IMAGES_STATUS);
    ASSERT_TRUE(drop_files(*page().drop_zone(), {write_test_image(work_path("a.png"))}));
    EXPECT_EQ(page().status_label()->text(), BatchEmbedPage::IDLE_STATUS);

    // The images from the drop are still there, so this time the click gets as far as the missing
    // signature.
    page().secret_input()->clear();
    page().embed_button()->click();
    EXPECT_EQ(page().status_label()->text(), BatchEmbedPage::NEED_SIGNATURE_STATUS);
    page().secret_input()->setText("   ");  // blanks are no signature
    EXPECT_EQ(page().status_label()->text(), BatchEmbedPage::NEED_SIGNATURE_STATUS);
    page().secret_input()->setText("shop01");
    EXPECT_EQ(page().status_label()->text(), BatchEmbedPage::IDLE_STATUS);

    // Other texts of the status line stay.
    page().status_label()->setText("成功 1 张");
    // Both inputs change while a result is on the line. Only the two prompts may be replaced by
    // the idle text; otherwise the outcome of a run would vanish at the next edit.
    page().secret_input()->setText("shop02");
    ASSERT_TRUE(drop_files(*page().drop_zone(), {write_test_image(work_path("b.png"))}));
    EXPECT_EQ(page().status_label()->text(), "成功 1 张");
}

// The styled layer wraps the fixture above, so page() and the switch to the embedding page work
// here as they do there. Tests declared for the plain fixture are not run again with the style.
class BatchEmbedPageFit : public StyledWindowTest<BatchEmbedPageTest> {
protected:
    // Nothing overlaps and nothing is squeezed below its minimum; the page
    // scrolls only when asked to.
    void expect_fits(const std::string& where, bool may_scroll)
    {
        // A scroll area puts its widget inside a viewport, so the area is two parents up. The next
        // check makes sure that this really is the page's own scroll area.
        const auto* scroll = qobject_cast<QScrollArea*>(page().parentWidget()->parentWidget());
        ASSERT_TRUE(scroll && scroll->widget() == &page());
        // With no placed widgets the layout check would have nothing to compare and could pass
        // without testing anything.
        ASSERT_FALSE(placed_widgets(page().layout()).isEmpty());
        expect_laid_out_cleanly(&page(), where, HeightFloor::MinimumSizeHint);
        EXPECT_GE(page().drop_zone()->height(), BatchEmbedPage::DROP_MIN_HEIGHT) << where;
        // may_scroll permits a scroll bar but does not demand one, so a page that fits without
        // scrolling passes either way.
        if (!may_scroll)
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << where;
    }
};

TEST_F(BatchEmbedPageFit, FitsAtBothWindowSizesIdleAndRunning)
{
    // Only the smaller window may scroll: 720 is below 900, so may_scroll is true there and false
    // at 1200 x 900.
    for (const QSize size : {QSize(1024, 720), QSize(1200, 900)}) {
        window().resize(size);
        // Geometry is read only after the resize has been given time to reach the layouts.
        settle(10);
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        expect_fits(at + " idle", size.height() < 900);

        // The running state is put together by hand, with no real run behind it. Two files, the
        // ticked option with its warning and the visible bar make the page fuller than when idle.
        ASSERT_TRUE(drop_files(*page().drop_zone(), {write_test_image(work_path("a.png")),
                                                     write_test_image(work_path("b.png"))}));
        page().secret_input()->setText("shop01");
        page().blockchain_check()->setChecked(true);
        page().set_running(true);
        page().progress_bar()->show();
        page().progress_bar()->setValue(40);
        page().status_label()->setText("正在处理 1 / 2 张… (40%)");
        // Called after the bar is shown and the texts are set, since these are what has to be
        // brought into view. The settling that follows lets the scrolling take effect before
        // anything is measured.
        page().reveal_progress();
        settle(10);
        expect_fits(at + " running", size.height() < 900);
        // The progress is in sight also where the page has to scroll.
        EXPECT_EQ(page().progress_bar()->visibleRegion().boundingRect().height(),
                  page().progress_bar()->height())
            << at;
        keep_picture(window(), QStringLiteral("batch_embed_%1x%2").arg(size.width()).arg(size.height()));

        // The same window serves the next size, so the lock, the bar, the option and the files are
        // put back before its idle check.
        page().set_running(false);
        page().progress_bar()->hide();
        page().blockchain_check()->setChecked(false);
        page().drop_zone()->reset();
    }
}

// The progress bar's place is kept while it is hidden: nothing on the page
// moves when a run shows it.
TEST_F(BatchEmbedPageFit, NothingMovesWhenTheProgressBarAppears)
{
    // The larger size is the one where the page has to fit without scrolling, so hardly any spare
    // room could hide a shift.
    window().resize(1200, 900);
    settle(10);
    // The drop zone is watched as well because it could give up height to make room for the bar
    // while the other widgets stay put.
    const QList<QWidget*> watched = {page().embed_button(), page().status_label(), page().drop_zone()};
    QList<QRect> before;
    for (const QWidget* widget : watched)
        before.append(widget->geometry());
    // The page could also grow to take in the bar without moving a watched widget; comparing the
    // height catches that.
    const int height_before = page().height();
    page().progress_bar()->show();
    settle(10);
    // geometry() is relative to the parent, so the comparison covers both position and size within
    // the page, whatever the scroll position.
    for (qsizetype i = 0; i < watched.size(); ++i)
        EXPECT_EQ(watched[i]->geometry(), before[i]) << describe_widget(watched[i]);
    EXPECT_EQ(page().height(), height_before);
    page().progress_bar()->hide();
}

}  // namespace
}  // namespace tessivo::test
