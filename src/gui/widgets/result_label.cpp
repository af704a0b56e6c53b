/*
 * Shows an extraction outcome as plain text in one styled label. The setters replace the text, a
 * blank reading giving way to a fixed notice. All but set_result() then write the dynamic property
 * `status` and call repolish(), so that the look follows the outcome.
 */
#include "gui/widgets/result_label.h"

#include <QFont>
#include <QStyle>

#include "utils/text_helpers.h"

namespace tessivo::gui {

const QString ResultLabel::WAITING_TEXT = QStringLiteral("等待提取数字签名...");
const QString ResultLabel::EMPTY_RESULT_TEXT = QStringLiteral("（未检测到有效暗号）");

ResultLabel::ResultLabel(QWidget* parent)
    : QLabel(WAITING_TEXT, parent)
{
    setObjectName(QStringLiteral("resultLabel"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // An extracted text is whatever the image yields; never read it as markup.
    setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Microsoft YaHei"), 20);
    font.setWeight(QFont::DemiBold);
    setFont(font);
}

void ResultLabel::set_result(const QString& text)
{
    setText(utils::strip_text(text).isEmpty() ? EMPTY_RESULT_TEXT : text);
}

void ResultLabel::set_extract_result(const QString& text, bool matched)
{
    const QString display = utils::strip_text(text);
    setText(display.isEmpty() ? EMPTY_RESULT_TEXT : display);
    setProperty("status", matched ? QStringLiteral("success") : QStringLiteral("failure"));
    repolish();
}

void ResultLabel::set_uncertain_result(const QString& text)
{
    const QString display = utils::strip_text(text);
    setText(display.isEmpty() ? EMPTY_RESULT_TEXT : display);
    setProperty("status", QStringLiteral("uncertain"));
    repolish();
}

void ResultLabel::clear_result()
{
    setText(WAITING_TEXT);
    setProperty("status", QStringLiteral(""));
    repolish();
}

void ResultLabel::repolish()
{
    // Qt does not match property selectors again when a dynamic property changes. Removing and
    // reapplying the style makes it read `status` anew, so callers set the property first.
    style()->unpolish(this);
    style()->polish(this);
}

}  // namespace tessivo::gui
