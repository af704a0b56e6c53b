#pragma once
// The application-wide look: the style sheet gui/styles.qss, and Qt's own
// widgets (standard buttons, file dialogs, context menus) in Chinese.
#include <QString>

class QTranslator;

namespace tessivo::gui {

inline constexpr const char* STYLESHEET_RESOURCE = "gui/styles.qss";

// The text of the application style sheet, found through the resource
// lookup; the empty string when there is no such regular file. Throws
// IoError when the file cannot be read and ValueError when it is not valid
// UTF-8.
QString load_app_stylesheet();

// Installs Qt's own Chinese translation (qtbase_zh_CN from the toolkit's
// translations folder) on the running application. Returns the installed
// translator, owned by the application, or null when the translation is not
// installed: Qt's widgets then keep their English texts.
QTranslator* install_qt_translation();

}  // namespace tessivo::gui
