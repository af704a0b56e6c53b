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

// Makes Chinese (China) the locale of Qt's standard widgets whatever the
// system's locale is: the default locale, and the system locale as Qt reads
// it, which gives the file dialog its dates. Call it first, before the
// application object and before anything else uses a locale; the
// environment is left as it was for the processes the application starts.
void use_chinese_locale();

// Installs Qt's own Chinese translation (qtbase_zh_CN from the toolkit's
// translations folder) on the running application, with the few texts of the
// file dialog that it lacks. Returns the installed qtbase translator, owned
// by the application, or null when the translation is not installed: Qt's
// widgets then keep their English texts.
QTranslator* install_qt_translation();

}  // namespace tessivo::gui
