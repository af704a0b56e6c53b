// A window larger than its screen opens within the screen's available area,
// frame and title bar included; where even its minimum does not fit, the
// minimum gives way so that the window opens at the available size.
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gui/widgets/screen_fit.h"

inline void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << " x " << size.height();
}

inline void PrintTo(const QPoint& point, std::ostream* os)
{
    *os << "(" << point.x() << ", " << point.y() << ")";
}

namespace tessivo::gui {
namespace {

// Sizes as offsets from the room the screen's available area leaves inside
// the window's frame (width, height).
struct FitCase {
    const char* name;
    QSize size;
    QSize minimum;  // an empty size: no minimum of its own
    QSize expected;
    bool minimum_gives_way;  // the minimum becomes the room; otherwise it stays
};

class ScreenFit : public ::testing::TestWithParam<FitCase> {};

// Before it is shown the window's frame is not known: the style's title bar
// stands for it.
TEST_P(ScreenFit, KeepsTheWindowAndItsTitleBarWithinTheScreen)
{
    QWidget window;
    const int title_bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(0, title_bar);
    const auto in_room = [&](const QSize& offset) { return room + offset; };
    if (!GetParam().minimum.isEmpty())
        window.setMinimumSize(in_room(GetParam().minimum));
    const QSize minimum_before = window.minimumSize();
    window.resize(in_room(GetParam().size));
    fit_to_available_screen(window);
    EXPECT_EQ(window.size(), in_room(GetParam().expected));
    EXPECT_EQ(window.minimumSize(), GetParam().minimum_gives_way ? room : minimum_before);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScreenFit,
    ::testing::Values(FitCase{"fits", {-100, -100}, {}, {-100, -100}, false},
                      FitCase{"taller_than_the_screen", {-100, 300}, {}, {-100, 0}, false},
                      FitCase{"larger_than_the_screen", {400, 300}, {}, {0, 0}, false},
                      FitCase{"minimum_within_the_screen", {400, 300}, {-24, -20}, {0, 0}, false},
                      FitCase{"minimum_larger_than_the_screen", {400, 300}, {24, 20}, {0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's first size (1200 x 900) and minimum (1024 x 720) on common
// screens with a 40 px task bar, in a frame like openbox's.
struct ScreenCase {
    const char* name;
    QSize available;
    QSize expected;
    QSize expected_minimum;
};

class WindowOnScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(WindowOnScreen, TakesTheRoomInsideItsFrame)
{
    const QMargins openbox(1, 20, 1, 5);
    const WindowFit fit = fit_within(QSize(1200, 900), QSize(1024, 720), GetParam().available, openbox);
    EXPECT_EQ(fit.size, GetParam().expected);
    EXPECT_EQ(fit.minimum, GetParam().expected_minimum);
    EXPECT_LE(fit.size.height() + openbox.top() + openbox.bottom(), GetParam().available.height());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowOnScreen,
    ::testing::Values(ScreenCase{"laptop_1366x768", {1366, 728}, {1200, 703}, {1024, 703}},
                      ScreenCase{"screen_1024x768", {1024, 728}, {1022, 703}, {1022, 703}},
                      ScreenCase{"screen_1200x900", {1200, 860}, {1198, 835}, {1024, 720}},
                      ScreenCase{"full_hd", {1920, 1040}, {1200, 900}, {1024, 720}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlaceCase {
    const char* name;
    QPoint position;
    QSize frame;
    QPoint expected;
};

class FramePlacement : public ::testing::TestWithParam<PlaceCase> {};

// The available area is 1366 x 728 at the origin.
TEST_P(FramePlacement, MovesTheFrameTheLeastOntoTheScreen)
{
    EXPECT_EQ(frame_position_within(GetParam().position, GetParam().frame, QRect(0, 0, 1366, 728)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FramePlacement,
    ::testing::Values(PlaceCase{"inside", {80, 10}, {1202, 700}, {80, 10}},
                      PlaceCase{"under_the_task_bar", {80, 20}, {1202, 728}, {80, 0}},
                      PlaceCase{"off_the_right_and_top", {300, -15}, {1202, 600}, {164, 0}},
                      PlaceCase{"larger_than_the_area", {10, 10}, {1400, 800}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivo::gui
