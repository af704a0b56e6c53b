// A window larger than its screen opens within the screen's available area,
// never below its own minimum.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gui/widgets/screen_fit.h"

inline void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << " x " << size.height();
}

namespace tessivo::gui {
namespace {

// Sizes as offsets from the screen's available area (width, height).
struct FitCase {
    const char* name;
    QSize size;
    QSize minimum;  // an empty size: no minimum of its own
    QSize expected;
};

class ScreenFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ScreenFit, KeepsTheWindowWithinTheScreenAboveItsMinimum)
{
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    const auto on_screen = [&](const QSize& offset) { return available + offset; };
    QWidget window;
    if (!GetParam().minimum.isEmpty())
        window.setMinimumSize(on_screen(GetParam().minimum));
    window.resize(on_screen(GetParam().size));
    fit_to_available_screen(window);
    EXPECT_EQ(window.size(), on_screen(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScreenFit,
    ::testing::Values(FitCase{"fits", {-100, -100}, {}, {-100, -100}},
                      FitCase{"taller_than_the_screen", {-100, 300}, {}, {-100, 0}},
                      FitCase{"larger_than_the_screen", {400, 300}, {}, {0, 0}},
                      FitCase{"minimum_larger_than_the_screen", {400, 300}, {24, 20}, {24, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivo::gui
