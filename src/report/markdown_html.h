#pragma once
// The diagnosis report as an HTML page for QTextDocument: the same title,
// time line and disclaimer as the PDF. Text from the service is escaped
// (a tag in it shows as written), only http/https targets become links,
// and no image is ever referenced.
#include <QString>

namespace tessivo::report {

inline constexpr double QUARVO_PDF_TITLE_PT = 32;
inline constexpr double QUARVO_PDF_META_PT = 11;
inline constexpr double QUARVO_PDF_LEGAL_PT = 10;

QString html_escape(const QString& text);
// One line as an HTML fragment: links, bare web addresses and bold runs.
QString quarvo_md_inline_html(const QString& line);
QString quarvo_markdown_to_html(const QString& markdown, const QString& generated_at);

}  // namespace tessivo::report
