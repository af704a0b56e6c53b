#pragma once
// How the work area's splitter divides its height between the work surface
// (index 0) and the log panel (index 1). Pure arithmetic, so the window only
// applies the results.
#include <QList>
#include <optional>

namespace tessivo::gui {

struct LogPanelLayout {
    int min_height;  // the log panel's minimum height in pixels
    double ratio;    // the share of the splitter's height the log panel aims at
};

// (148, 0.2) on the single-image evidence page, (180, 0.3) for every other
// index, also one that names no page.
LogPanelLayout log_panel_layout_for_stack(int stack_index);

// The sizes [work, log] for a splitter of total height with the given handle
// width: the work surface gets at least WORK_SURFACE_MIN_HEIGHT first, the
// log panel what is left but never less than its minimum (so the two may add
// up to more than total on a small splitter).
QList<int> split_sizes_for_layout(int total, int handle, const LogPanelLayout& layout);

// The sizes that give the work surface the whole splitter (tracing page).
QList<int> expanded_work_surface_sizes(int total, int handle);

// The correction of a handle drag that left the log panel below log_min;
// none when the sizes need no change (or are not a pair).
std::optional<QList<int>> corrected_drag_sizes(const QList<int>& sizes, int log_min);

}  // namespace tessivo::gui
