#pragma once
// Tooltips of text from outside the application (file names, hashes, server
// replies). Qt shows a tooltip as rich text when it looks like markup, so
// such text is wrapped to show as typed.
#include <QString>

namespace tessivo::gui {

// The text itself when Qt would not take it for markup, else the text
// escaped inside a span that keeps its blanks and line breaks.
QString plain_tooltip(const QString& text);

}  // namespace tessivo::gui
