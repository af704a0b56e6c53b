// The rights report page: its two single-image sides, busy state, progress
// clamping and reset, and the lock on new picks while busy.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "gui/pages/rights_report_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/styled_check_box.h"
#include "support/evidence_test_helpers.h"
#include "support/evidence_window_fixture.h"
#include "support/qt_printers.h"

namespace tessivo::test {
namespace {

using gui::RightsReportWidget;

// Drops files on the page's two zones and clicks its button as a user would, then reads the
// outcome back through the page's accessors. The images are written to a temporary directory
// declared before the page, so the directory outlives it. The page is not shown, so the progress
// bar is checked with isHidden(), which reads the bar's own flag, since isVisible() would be false
// in either state.
class RightsReportPageTest : public ::testing::Test {
protected:
    QString image(const QString& name) { return write_test_image(dir_.filePath(name)); }

    QTemporaryDir dir_;
    RightsReportWidget page_;
};

TEST_F(RightsReportPageTest, StartsIdleWithNoImagesAndTheBoxUnticked)
{
    EXPECT_EQ(page_.objectName(), "rightsReportPage");
    EXPECT_FALSE(page_.original_path());
    EXPECT_FALSE(page_.suspect_path());
    EXPECT_FALSE(page_.is_agreement_accepted());
    EXPECT_TRUE(page_.generate_button()->isEnabled());
    EXPECT_EQ(page_.generate_button()->text(), RightsReportWidget::IDLE_BUTTON_TEXT);
    EXPECT_TRUE(page_.progress_bar()->isHidden());
    EXPECT_EQ(page_.original_path_label()->text(), "未选择图片");
    EXPECT_EQ(page_.status_label()->text(), "请上传左右两侧检材后点击上方按钮");
    EXPECT_EQ(page_.status_label()->textFormat(), Qt::PlainText);

    // The page checks nothing: a click always asks.
    QSignalSpy clicked(&page_, &RightsReportWidget::generate_clicked);
    page_.generate_button()->click();
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(RightsReportPageTest, EachSideKeepsTheFirstOfSeveralImagesAndResetClearsBoth)
{
    const QString a = image("a.png"), b = image("b.png"), c = image("c.png");
    // The drop as a whole is accepted although one side holds a single image: of a, b and c, only
    // a is kept.
    ASSERT_TRUE(drop_files(*page_.original_zone(), {a, b, c}));
    ASSERT_TRUE(drop_files(*page_.suspect_zone(), {c}));
    EXPECT_EQ(page_.original_path().value_or(""), a);
    EXPECT_EQ(page_.suspect_path().value_or(""), c);
    EXPECT_EQ(page_.original_path_label()->text(), QDir::toNativeSeparators(a));

    page_.agreement_checkbox()->setChecked(true);
    // Box and status are changed before the reset, so the checks below can show that it clears the
    // picks and leaves these two alone.
    page_.set_status("kept");
    page_.reset_uploads();
    EXPECT_FALSE(page_.original_path());
    EXPECT_FALSE(page_.suspect_path());
    EXPECT_EQ(page_.suspect_path_label()->text(), "未选择图片");
    EXPECT_TRUE(page_.is_agreement_accepted());
    EXPECT_EQ(page_.status_label()->text(), "kept");
}

TEST_F(RightsReportPageTest, BusyDisablesTheButtonShowsProgressAndRefusesNewPicks)
{
    const QString a = image("a.png"), b = image("b.png");
    ASSERT_TRUE(drop_files(*page_.original_zone(), {a}));
    page_.set_busy(true);
    EXPECT_FALSE(page_.generate_button()->isEnabled());
    EXPECT_EQ(page_.generate_button()->text(), "正在双向溯源分析并生成 PDF，请稍候…");
    EXPECT_FALSE(page_.progress_bar()->isHidden());
    EXPECT_FALSE(drop_files(*page_.original_zone(), {b}));
    EXPECT_EQ(page_.original_path().value_or(""), a);

    // The first element spells out std::pair so that the list's type can be deduced; the other two
    // are then read as the same type.
    for (const auto& [given, shown] : {std::pair{150, 100}, {-5, 0}, {42, 42}}) {
        page_.set_progress(given);
        EXPECT_EQ(page_.progress_bar()->value(), shown) << given;
    }
    page_.set_status("last");
    page_.set_busy(false);
    EXPECT_TRUE(page_.progress_bar()->isHidden());
    // The loop left the bar at 42, so a value of 0 here comes from leaving the busy state.
    EXPECT_EQ(page_.progress_bar()->value(), 0);
    EXPECT_EQ(page_.status_label()->text(), "last");
    EXPECT_TRUE(drop_files(*page_.original_zone(), {b}));
}

}  // namespace
}  // namespace tessivo::test
