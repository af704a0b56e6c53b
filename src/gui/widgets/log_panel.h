#pragma once
// The read-only run log under the work area. Every line carries its own
// bracketed source prefix; the panel adds no time stamp and keeps every
// line. A message, which may carry a server's text, shows its first
// MESSAGE_LINES lines, each cut to utils::SHOWN_LINE_CHARS characters.
//
// Lines from workers and the server go to append() and are always shown as
// plain text, whatever they contain. Only the window's own warnings, through
// append_warning(), are rendered as (escaped, red) rich text.
#include <QString>
#include <QWidget>

class QTextEdit;

namespace tessivo::gui {

class LogPanel : public QWidget {
    Q_OBJECT
public:
    static const QString INITIAL_LOG;
    static const QString WARNING_COLOR;  // "#D9363E"
    static constexpr int MESSAGE_LINES = 8;

    explicit LogPanel(QWidget* parent = nullptr);

    // Appends the message as a new plain-text paragraph (line breaks start
    // further paragraphs).
    void append(const QString& message);
    // Appends the message as one new red paragraph; markup characters in it
    // are shown literally.
    void append_warning(const QString& message);

    // The markup that append_warning() hands to the editor for a message.
    static QString warning_markup(const QString& message);
    // The part of a message that append() and append_warning() show.
    static QString shown_message(const QString& message);

    QTextEdit* console() const { return console_; }

private:
    void append_block(const QString& text, bool rich);

    QTextEdit* console_ = nullptr;
    // False while the user has scrolled the log up, away from its end.
    bool follows_end_ = true;
};

}  // namespace tessivo::gui
