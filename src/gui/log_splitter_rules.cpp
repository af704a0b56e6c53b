/*
 * Turns a splitter height into a pair of heights, work surface first. The work surface's minimum
 * of 300 holds in each pair returned, even where the two then add up to more than the splitter
 * has.
 */
#include "gui/log_splitter_rules.h"

#include "gui/main_window_constants.h"

#include <algorithm>

namespace tessivo::gui {

LogPanelLayout log_panel_layout_for_stack(int stack_index)
{
    if (stack_index == NAV_SINGLE)
        return {LOG_PANEL_MIN_SINGLE, LOG_PANEL_RATIO_SINGLE};
    return {LOG_PANEL_MIN_DEFAULT, LOG_PANEL_RATIO_DEFAULT};
}

QList<int> split_sizes_for_layout(int total, int handle, const LogPanelLayout& layout)
{
    int log_h = std::max(layout.min_height, static_cast<int>(total * layout.ratio));
    // With total 400, handle 6 and the layout (180, 0.3), the work surface gets max(300, 214) =
    // 300.
    const int work_h = std::max(WORK_SURFACE_MIN_HEIGHT, total - log_h - handle);
    log_h = std::max(layout.min_height, total - work_h - handle);
    return {work_h, log_h};
}

QList<int> expanded_work_surface_sizes(int total, int handle)
{
    return {std::max(WORK_SURFACE_MIN_HEIGHT, total - handle), 0};
}

std::optional<QList<int>> corrected_drag_sizes(const QList<int>& sizes, int log_min)
{
    if (sizes.size() != 2 || sizes[1] >= log_min)
        return std::nullopt;
    // Sizes 500 and 100 with log_min 180 become 420 and 180.
    const int total = sizes[0] + sizes[1];
    return QList<int>{std::max(WORK_SURFACE_MIN_HEIGHT, total - log_min), log_min};
}

}  // namespace tessivo::gui
