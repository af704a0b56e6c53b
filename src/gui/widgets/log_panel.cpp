#include "gui/widgets/log_panel.h"

#include "gui/widgets/soft_shadow_effect.h"

#include <QColor>
#include <QLabel>
#include <QScrollBar>
#include <QSizePolicy>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "utils/text_helpers.h"

namespace tessivo::gui {

const QString LogPanel::INITIAL_LOG = QStringLiteral("[系统] 引擎初始化完成，等待操作...");
const QString LogPanel::WARNING_COLOR = QStringLiteral("#D9363E");

LogPanel::LogPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("logPanel"));
    setMinimumHeight(160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("运行日志"), this);
    title->setObjectName(QStringLiteral("logTitle"));
    layout->addWidget(title);

    console_ = new QTextEdit(this);
    console_->setObjectName(QStringLiteral("logConsole"));
    console_->setReadOnly(true);
    console_->setMinimumHeight(100);
    console_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    console_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = console_->verticalScrollBar();
    bar->setSingleStep(16);
    bar->setPageStep(80);
    console_->setPlainText(INITIAL_LOG);
    layout->addWidget(console_, 1);

    // Whether the view follows the end is decided only where the position
    // moves (the user scrolls, or the range shrinks under the view). A range
    // that grows (new lines, or a shorter panel after a page switch, or a
    // relayout when the hidden panel is shown again) keeps a following view
    // at the end instead of leaving it behind.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { follows_end_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (follows_end_)
            bar->setValue(maximum);
    });

    // Drawn from a picture made once for each size: a blur here would run
    // again for every line the log takes.
    console_->setGraphicsEffect(
        new SoftShadowEffect({.corner_radius = 10, .spread = 10, .offset_y = 2, .alpha = 20}, console_));
}

void LogPanel::append(const QString& message)
{
    append_block(shown_message(message), false);
}

void LogPanel::append_warning(const QString& message)
{
    append_block(warning_markup(shown_message(message)), true);
}

QString LogPanel::shown_message(const QString& message)
{
    return utils::shown_lines(message, MESSAGE_LINES);
}

QString LogPanel::warning_markup(const QString& message)
{
    QString escaped = message;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return QStringLiteral("<span style=\"color:") + WARNING_COLOR + QStringLiteral(";\">")
        + escaped + QStringLiteral("</span>");
}

// Works like QTextEdit::append (a new paragraph at the end; a view that
// follows the end stays at the end, one the user scrolled up stays where it
// is), but never guesses the format: plain text is inserted as text, with a
// fresh character format, so it neither renders markup nor inherits the
// colour of a warning line before it.
void LogPanel::append_block(const QString& text, bool rich)
{
    QTextCursor cursor(console_->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (console_->document()->isEmpty())
        cursor.setCharFormat(QTextCharFormat());
    else
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    if (rich)
        cursor.insertHtml(text);
    else
        cursor.insertText(text, QTextCharFormat());
    cursor.endEditBlock();

    if (follows_end_) {
        QScrollBar* bar = console_->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
}

}  // namespace tessivo::gui
