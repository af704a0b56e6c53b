// The arithmetic by which the work area is divided between page and log.
#include "support/qt_printers.h"
#include "gui/log_splitter_rules.h"
#include "gui/main_window_constants.h"

#include <gtest/gtest.h>

namespace {

using namespace tessivo::gui;

TEST(LogPanelLayoutForStack, SingleImagePageHasItsOwnMinimumAndShare)
{
    // Runs from one below the first index to one past the last, so unknown pages are shown to get
    // the general values too.
    for (int stack_index = -1; stack_index <= NAV_PAGE_COUNT; ++stack_index) {
        const LogPanelLayout layout = log_panel_layout_for_stack(stack_index);
        if (stack_index == NAV_SINGLE) {
            EXPECT_EQ(layout.min_height, 148);
            EXPECT_DOUBLE_EQ(layout.ratio, 0.2);
        } else {
            EXPECT_EQ(layout.min_height, 180) << stack_index;
            EXPECT_DOUBLE_EQ(layout.ratio, 0.3) << stack_index;
        }
    }
}

// The first three fields are the input and the last two the expected heights of page and log.
struct SplitCase {
    int total;
    int handle;
    int stack_index;
    int work;
    int log;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << "total " << c.total << ", handle " << c.handle << ", page " << c.stack_index;
}

class SplitSizes : public ::testing::TestWithParam<SplitCase> {};

// The log gets the larger of its minimum and its truncated share of the whole height, handle
// included; the page gets the rest, but at least 300. For 700 with a handle of 6, the log takes
// 0.3 × 700 = 210 and the page 700 − 6 − 210 = 484.
TEST_P(SplitSizes, FollowsTheMinimumsThenTheShare)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(split_sizes_for_layout(c.total, c.handle, log_panel_layout_for_stack(c.stack_index)),
              (QList<int>{c.work, c.log}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitSizes,
    ::testing::Values(
        SplitCase{700, 6, NAV_EMBED, 484, 210},    // share above the minimum
        SplitCase{700, 6, NAV_SINGLE, 546, 148},   // share below the minimum
        SplitCase{400, 6, NAV_EMBED, 300, 180},    // both minimums bind, sum exceeds the height
        SplitCase{486, 6, NAV_EMBED, 300, 180},    // exactly 300 + handle + minimum
        SplitCase{487, 6, NAV_EMBED, 301, 180},
        SplitCase{1000, 6, NAV_EMBED, 694, 300},
        SplitCase{1001, 6, NAV_EVIDENCE, 695, 300},  // 300.3 truncated
        SplitCase{1000, 6, NAV_SINGLE, 794, 200},
        SplitCase{739, 6, NAV_SINGLE, 585, 148},   // 147.8 truncated, minimum wins
        SplitCase{100, 6, NAV_SINGLE, 300, 148},
        SplitCase{700, 0, NAV_RIGHTS, 490, 210}),
    [](const auto& info) {
        // GoogleTest wants unique names made of letters, digits and underscores, so all three
        // inputs go in; the total of 700 alone occurs more than once.
        return "total" + std::to_string(info.param.total) + "_handle" + std::to_string(info.param.handle) +
               "_page" + std::to_string(info.param.stack_index);
    });

struct ExpandCase {
    int total;
    int handle;
    int work;
};

TEST(ExpandedWorkSurface, TakesTheWholeHeightButNeverLessThanItsMinimum)
{
    // 306 − 6 meets the minimum of 300 exactly, while 305 − 6 = 299 is raised to it.
    const ExpandCase cases[] = {{700, 6, 694}, {306, 6, 300}, {305, 6, 300}, {100, 6, 300}, {900, 0, 900}};
    for (const ExpandCase& c : cases)
        EXPECT_EQ(expanded_work_surface_sizes(c.total, c.handle), (QList<int>{c.work, 0})) << c.total;
}

struct DragCase {
    QList<int> sizes;
    int log_min;
    // Empty when the dragged sizes may stay as they are.
    std::optional<QList<int>> corrected;
};

TEST(CorrectedDragSizes, LiftsTheLogPanelBackToItsMinimum)
{
    // A correction keeps the sum where it can: 500 + 100 leaves 600 − 180 = 420 for the page. With
    // 200 + 100 only 120 would remain, so the page is held at 300 and the sum grows to 480.
    const DragCase cases[] = {
        {{500, 100}, 180, QList<int>{420, 180}},
        {{500, 180}, 180, std::nullopt},  // at the minimum: left alone
        {{400, 300}, 180, std::nullopt},
        {{500, 140}, 148, QList<int>{492, 148}},
        {{200, 100}, 180, QList<int>{300, 180}},  // the work surface keeps its 300
        {{500}, 180, std::nullopt},               // not a pair
        {{300, 50, 50}, 180, std::nullopt},
    };
    // Comparing the optionals tells "no correction" apart from a correction that returns the same
    // sizes.
    for (const DragCase& c : cases)
        EXPECT_EQ(corrected_drag_sizes(c.sizes, c.log_min), c.corrected);
}

}  // namespace
