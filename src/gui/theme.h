#pragma once
// The application-wide look: the style sheet gui/styles.qss.
#include <QString>

namespace tessivo::gui {

inline constexpr const char* STYLESHEET_RESOURCE = "gui/styles.qss";

// The text of the application style sheet, found through the resource
// lookup; the empty string when there is no such regular file. Throws
// IoError when the file cannot be read and ValueError when it is not valid
// UTF-8.
QString load_app_stylesheet();

}  // namespace tessivo::gui
