// Links of one Markdown line: what makes a label and a target, the escapes a
// label may hold, clue titles read back as written, and lines made of
// nothing but brackets.
#include "report/diagnosis_report.h"
#include "report/markdown_html.h"
#include "report/markdown_text.h"
#include "report/trace_report_text.h"
#include "support/qt_printers.h"
#include "utils/text_helpers.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <random>

namespace tessivo::report::test {
namespace {

// "T(text)" for text, "L(label|target|literal)" for a link.
QString describe(const QList<MarkdownSegment>& segments)
{
    // Segments are joined by one space on top of their own spaces, so "a [l](u) b" gives "T(a )
    // L(l|u|[l](u)) T( b)". The three-argument arg() fills all places in one pass, so a "%2"
    // inside a label stays as it is.
    QStringList parts;
    for (const MarkdownSegment& s : segments)
        parts << (s.is_link ? QStringLiteral("L(%1|%2|%3)").arg(s.text, s.target, s.literal)
                            : QStringLiteral("T(%1)").arg(s.text));
    return parts.join(QChar(' '));
}

// The same rules as one regular expression, matched left to right: a label
// of escape pairs, lone backslashes and characters other than "]" or "\",
// then "(", a target without ")" and ")".
QList<MarkdownSegment> links_by_pattern(const QString& line)
{
    // The lookahead keeps the alternatives apart: a backslash before "[", "]" or another backslash
    // can only be read as an escape pair. Without it the match could back up on "[a\](u)", take
    // the backslash as a lone one and report a link where the case table expects plain text.
    static const QRegularExpression link(
        QStringLiteral(R"re(\[((?:\\[\\\[\]]|\\(?![\\\[\]])|[^\\\]])+)\]\(([^)]+)\))re"));
    static const QRegularExpression escape(QStringLiteral(R"re(\\([\\\[\]]))re"));
    QList<MarkdownSegment> segments;
    qsizetype at = 0;
    for (auto it = link.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text between two matches becomes its own segment. The guard keeps links that touch, or
        // one at the start of the line, from producing an empty segment.
        if (m.capturedStart() > at)
            segments.append({line.mid(at, m.capturedStart() - at), {}, false, {}});
        MarkdownSegment s;
        s.is_link = true;
        // Replacement runs left to right and doesn't look again at what it has written, so each
        // pair loses exactly one backslash: a\\\] becomes a\]. The "\\1" is the regex
        // back-reference to the escaped character.
        s.text = QString(m.captured(1)).replace(escape, QStringLiteral("\\1"));
        s.target = utils::strip_text(m.captured(2));
        // The literal keeps the label's escapes but takes the stripped target, so "[l]( u )" has
        // the literal "[l](u)".
        s.literal = QStringLiteral("[") + m.captured(1) + QStringLiteral("](") + s.target + QStringLiteral(")");
        segments.append(s);
        at = m.capturedEnd();
    }
    // An empty line reaches this point with nothing to add and returns no segments, which
    // describe() shows as an empty string.
    if (at < line.size())
        segments.append({line.mid(at), {}, false, {}});
    return segments;
}

TEST(MarkdownLinks, LabelsTargetsAndEscapes)
{
    // A label may contain "[" but ends at the first unescaped "]", and the "(" must follow at
    // once; otherwise the search goes on from a later bracket. That is why "[x] [y](z)" links only
    // y. A target ends at the first ")", whatever precedes it, so "[a]([b](c)" has the target
    // "[b](c".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain", "T(plain)"},
        {"a [l](u) b", "T(a ) L(l|u|[l](u)) T( b)"},
        {"[l]( u )", "L(l|u|[l](u))"},
        {"[](u) [l]() [l] (u) [a](b", "T([](u) [l]() [l] (u) [a](b)"},
        {"[[l](u)", "L([l|u|[[l](u))"},
        {"[x] [y](z)", "T([x] ) L(y|z|[y](z))"},
        {"[a]b[c](d)", "T([a]b) L(c|d|[c](d))"},
        {"[a](b)(c) [d](e)", "L(a|b|[a](b)) T((c) ) L(d|e|[d](e))"},
        {"[a]([b](c)", "L(a|[b](c|[a]([b](c))"},
        // Escapes inside a label.
        {R"([a\]b](c))", R"(L(a]b|c|[a\]b](c)))"},
        {R"([a\[b](c))", R"(L(a[b|c|[a\[b](c)))"},
        {R"([A\\B](c))", R"(L(A\B|c|[A\\B](c)))"},
        {R"([\\](c))", R"(L(\|c|[\\](c)))"},
        {R"([a\\\](x)](d))", R"(L(a\](x)|d|[a\\\](x)](d)))"},
        {R"([C:\dir](u))", R"(L(C:\dir|u|[C:\dir](u)))"},
        {R"([a\](u))", R"(T([a\](u)))"},
        {R"([a\](javascript:x) \[b](https://s))", R"(L(a](javascript:x) [b|https://s|[a\](javascript:x) \[b](https://s)))"},
        // A backslash outside a label, or in a target, is only text.
        {R"(\[a](u))", R"(T(\) L(a|u|[a](u)))"},
        {R"([a](u\))", R"(L(a|u\|[a](u\)))"},
    };
    // Both the splitter and the pattern are held to the same expected strings, so the pattern is
    // itself checked before the random test below relies on it.
    for (const auto& [line, expected] : cases) {
        const QString text = QString::fromUtf8(line);
        EXPECT_EQ(describe(split_markdown_links(text)), QString::fromUtf8(expected)) << line;
        EXPECT_EQ(describe(links_by_pattern(text)), QString::fromUtf8(expected)) << line;
    }
}

TEST(MarkdownLinks, AgreesWithThePatternOnLinesOfBracketsAndBackslashes)
{
    // Apart from "a" and the space, each of the seven characters has a meaning in the link rules,
    // so short random lines often form labels, escapes and broken links.
    const QString alphabet = QStringLiteral("[]()\\a ");
    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> length(0, 24);
    // The bounds of the distribution are inclusive, hence the minus one: picks run from 0 to 6.
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    for (int round = 0; round < 5000; ++round) {
        QString line;
        for (int k = length(random); k > 0; --k)
            line += alphabet[pick(random)];
        // The comparison covers text, target and literal of each segment. The assertion stops at
        // the first difference and prints the line, which can then be added to the case table.
        ASSERT_EQ(describe(split_markdown_links(line)), describe(links_by_pattern(line))) << line.toStdString();
    }
}

TEST(MarkdownLinks, LongLinesOfBracketsGiveTheirText)
{
    // At this length a splitter that searched to the end of the line again from each "[" would
    // need about 200000 squared, or 40 billion, steps. No time is measured here, so such a change
    // would show up as a very slow run rather than a failed check.
    constexpr qsizetype N = 200000;
    const QString opens(N, QChar('['));
    // Each line fails at a different point: no "]" at all, no ")" to end a target, a space between
    // "]" and "(", only escaped closes, and closes that all come before the opens.
    const std::pair<QString, QString> no_links[] = {
        {opens, QStringLiteral("opens")},
        {QStringLiteral("[a](").repeated(N / 4), QStringLiteral("unclosed targets")},
        {QStringLiteral("[a] ").repeated(N / 4), QStringLiteral("labels without targets")},
        {QStringLiteral("[\\]").repeated(N / 3), QStringLiteral("escaped closes")},
        {QStringLiteral("]").repeated(N) + opens, QStringLiteral("closes before opens")},
    };
    for (const auto& [line, name] : no_links) {
        const QList<MarkdownSegment> segments = split_markdown_links(line);
        // Failed brackets must be merged into one text segment, not returned piece by piece. The
        // assertion also guards the index used below.
        ASSERT_EQ(segments.size(), 1) << name.toStdString();
        EXPECT_FALSE(segments[0].is_link);
        EXPECT_EQ(segments[0].text, line) << name.toStdString();
    }

    // The first "[" opens a label that runs up to the only "]".
    const QList<MarkdownSegment> one = split_markdown_links(opens + QStringLiteral("x](https://a.test) ."));
    ASSERT_EQ(one.size(), 2);
    EXPECT_TRUE(one[0].is_link);
    // The first "[" is the delimiter, so the label text holds the other 199999 brackets and the
    // "x".
    EXPECT_EQ(one[0].text, opens.mid(1) + QStringLiteral("x"));
    EXPECT_EQ(one[0].target, QStringLiteral("https://a.test"));
    EXPECT_EQ(one[1].text, QStringLiteral(" ."));

    const QList<MarkdownSegment> many = split_markdown_links(QStringLiteral("[a](b)").repeated(N / 6));
    // 200000 / 6 rounds down to 33333 links, with no text segments between them.
    ASSERT_EQ(many.size(), N / 6);
    EXPECT_EQ(many.back().literal, QStringLiteral("[a](b)"));
}

// A clue title reaches the diagnosis PDF, the HTML page and the preview
// exactly as the server wrote it, as the text of its link.
TEST(MarkdownLinks, ClueTitlesReadBackAsWritten)
{
    // Written into a label unescaped, several of these would change the link: a final backslash
    // would escape the closing bracket, and "a](javascript:x) [b" would end the label early and
    // start a second link.
    const char* titles[] = {
        R"(A\B)", R"(end\)", R"(\)", "[x]", "a](javascript:x) [b", R"(\[\]\\)", "店铺 (旗舰)", R"(C:\dir\)",
    };
    const QString url = QStringLiteral("https://shop.test/item");
    for (const char* title : titles) {
        const QString expected = QString::fromUtf8(title);
        // The explicit array() makes the list a JSON array of one clue; the inner braces, being
        // pairs that start with a string, become an object.
        const nlohmann::ordered_json layers{
            {"search_clues", nlohmann::ordered_json::array({{{"title", title}, {"url", url.toStdString()}}})}};
        const QString markdown = layers_to_markdown(layers);

        QList<TextRun> links;
        for (const ReportBlock& block : markdown_to_report_blocks(markdown))
            for (const TextRun& run : block.runs)
                if (!run.href.isEmpty())
                    links.append(run);
        // A title that broke its link gives no run with an href, and one that split it gives more
        // than one.
        ASSERT_EQ(links.size(), 1) << title;
        EXPECT_EQ(links[0].text, expected) << title;
        EXPECT_EQ(links[0].href, url) << title;

        QTextDocument page;
        page.setHtml(quarvo_markdown_to_html(markdown, QStringLiteral("t")));
        // The title must fill a whole line of the page's text, so a leftover backslash or bracket
        // on either side fails.
        EXPECT_TRUE(page.toPlainText().contains(QStringLiteral("\n") + expected + QStringLiteral("\n")))
            << title << "\n" << page.toPlainText().toStdString();

        QTextDocument preview;
        // The preview is read by Qt's own Markdown parser, so the escapes written by
        // layers_to_markdown must also mean the same there.
        preview.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                       QTextDocument::MarkdownNoHTML));
        EXPECT_TRUE(preview.toPlainText().endsWith(expected)) << title << "\n" << preview.toPlainText().toStdString();
    }
}

}  // namespace
}  // namespace tessivo::report::test
