#pragma once
// The main window's pages, sidebar entries, log-panel layout and version.
#include <array>

#include "utils/app_version.h"

namespace tessivo::gui {

// Position of each page in the window's page stack.
inline constexpr int NAV_EMBED = 0;      // batch watermark embedding
inline constexpr int NAV_EXTRACT = 1;    // watermark extraction
inline constexpr int NAV_RIGHTS = 2;     // rights-protection report
inline constexpr int NAV_EVIDENCE = 3;   // evidence certificates
inline constexpr int NAV_FORENSICS = 4;  // judicial forensics requests
inline constexpr int NAV_SINGLE = 5;     // single-image evidence
inline constexpr int NAV_LEGAL = 6;      // legal notice
inline constexpr int NAV_QUARVO = 7;     // image tracing, the start page
inline constexpr int NAV_PAGE_COUNT = 8;

// One sidebar button: its label, the page it opens and the object name the
// style sheet addresses. The position in NAV_MENU_ENTRIES is the button's
// menu index (top to bottom), which differs from the stack order.
struct NavMenuEntry {
    const char* label;
    int stack_index;
    const char* object_name;
};

inline constexpr std::array<NavMenuEntry, NAV_PAGE_COUNT> NAV_MENU_ENTRIES{{
    {"图片溯源", NAV_QUARVO, "navButton"},
    {"隐藏水印注入", NAV_EMBED, "navButton"},
    {"一键溯源提取", NAV_EXTRACT, "navButton"},
    {"极速快捷存证", NAV_SINGLE, "navButton"},
    {"出具维权报告", NAV_RIGHTS, "navButton"},
    {"存证证书管理", NAV_EVIDENCE, "navButton"},
    {"云端可信数据保全", NAV_FORENSICS, "navButton"},
    {"法律合规说明", NAV_LEGAL, "navButton"},
}};

// The pages below which the log panel is shown.
inline constexpr std::array<int, 5> LOG_PANEL_INDICES{NAV_EMBED, NAV_SINGLE, NAV_EXTRACT, NAV_RIGHTS,
                                                      NAV_EVIDENCE};

constexpr bool shows_log_panel(int stack_index)
{
    for (int index : LOG_PANEL_INDICES)
        if (index == stack_index)
            return true;
    return false;
}

inline constexpr int LOG_PANEL_MIN_DEFAULT = 180;
inline constexpr int LOG_PANEL_MIN_SINGLE = 148;
inline constexpr double LOG_PANEL_RATIO_DEFAULT = 0.3;
inline constexpr double LOG_PANEL_RATIO_SINGLE = 0.2;
inline constexpr int NAV_BUTTON_HEIGHT = 38;
inline constexpr const char* CURRENT_VERSION = utils::APP_VERSION;

// Sidebar and work-area geometry, in pixels.
inline constexpr int SIDEBAR_WIDTH = 248;
inline constexpr int WORK_SURFACE_MIN_HEIGHT = 300;
inline constexpr int CONTENT_SPLITTER_HANDLE_WIDTH = 6;
inline constexpr int CONTENT_SPLITTER_INITIAL_WORK = 480;
inline constexpr int CONTENT_SPLITTER_INITIAL_LOG = 220;
// Work surface : log panel stretch, ordinary pages and the single-image page.
inline constexpr int WORK_STRETCH_DEFAULT = 3;
inline constexpr int WORK_STRETCH_SINGLE = 5;
inline constexpr int LOG_STRETCH = 1;

// Delays after construction of the two start-up checks.
inline constexpr int UPDATE_CHECK_DELAY_MS = 600;
inline constexpr int PENDING_TASK_CHECK_DELAY_MS = 1500;
// How long a close waits for a running worker.
inline constexpr int WORKER_STOP_WAIT_MS = 3000;
inline constexpr int REPORT_WORKER_STOP_WAIT_MS = 5000;

}  // namespace tessivo::gui
