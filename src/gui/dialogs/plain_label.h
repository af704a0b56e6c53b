#pragma once
// A label of a dialog that shows its text literally, never as markup (texts
// from the server and from files reach these labels).
#include <QString>

class QLabel;
class QWidget;

namespace tessivo::gui {

QLabel* plain_label(const QString& text, const char* object_name, QWidget* parent, bool word_wrap = false);

}  // namespace tessivo::gui
