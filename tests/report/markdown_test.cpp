// The Markdown of the tracing service: normalisation, line rules, inline
// runs, the HTML page, and the diagnosis PDF.
#include "support/pdf_tools.h"
#include "report/diagnosis_report.h"
#include "report/markdown_html.h"
#include "report/markdown_text.h"
#include "report/report_font.h"
#include "report_fixture.h"
#include "support/qt_printers.h"

#include <QRawFont>
#include <QRegularExpression>
#include <QTextDocument>

namespace tessivo::report::test {
namespace {

// Bold and link targets don't show in this summary; the inline run test checks those.
QString describe(const QList<ReportBlock>& blocks)
{
    QStringList parts;
    for (const ReportBlock& b : blocks)
        parts << (b.is_space ? QStringLiteral("space %1").arg(b.space_pt) : b.style + QStringLiteral(": ") + b.text());
    return parts.join(QStringLiteral(" | "));
}

TEST(QuarvoMarkdown, NormalisesLineEndsAndAnOpeningFence)
{
    // "\r\n" counts as one line end and a lone "\r" as another, and white space around the whole
    // text is dropped.
    EXPECT_EQ(normalize_quarvo_markdown("  \r\n a\r\nb\rc \n"), "a\nb\nc");
    // The opening fence goes together with its language word, and so do the backticks at the end,
    // even the incomplete pair. Without an opening fence, as in the next case, a closing one is
    // kept.
    EXPECT_EQ(normalize_quarvo_markdown("```markdown\n# T\ntext\n```\n``"), "# T\ntext");
    EXPECT_EQ(normalize_quarvo_markdown("text\n```"), "text\n```");
    EXPECT_EQ(normalize_quarvo_markdown("```\n```"), "");
    // The literal is split after \x1c because a hex escape takes every hex digit that follows and
    // would swallow the "d". The final newline ends "g" and adds no empty line.
    EXPECT_EQ(split_markdown_lines(QStringLiteral("a\vb\fc\x1c" "d\u2028e\u0085f\r\ng\n")),
              (QStringList{"a", "b", "c", "d", "e", "f", "g"}));
}

TEST(QuarvoMarkdown, EachLineFollowsTheFirstRuleThatFits)
{
    // Order and exact form decide the block. Three equal marks make a 10 pt space while four
    // hyphens are body text; "* * *" is a bullet with the text "* *". A number needs text after
    // its dot, and digits of other scripts count. Each blank line adds its own 6 pt space, and one
    // of full-width spaces is blank too.
    const std::pair<const char*, const char*> cases[] = {
        {"", "QuarvoBody: 报告内容为空"},
        {"```\n```", "QuarvoBody: 报告内容为空"},
        {"a\n\n\nb", "QuarvoBody: a | space 6 | space 6 | QuarvoBody: b"},
        {"x\n```py\ny", "QuarvoBody: x | QuarvoBody: y"},
        {"---\n***\n___\n----", "space 10 | space 10 | space 10 | QuarvoBody: ----"},
        {"### H3\n## H2\n# H1\n#### four\n###", "QuarvoH3: H3 | QuarvoH2: H2 | QuarvoH2: H1 | QuarvoBody: #### four | QuarvoBody: ###"},
        {"一、概述\n十二．细节", "QuarvoH2: 一、概述 | QuarvoH2: 十二．细节"},
        {"- a\n* b\n• c\n* * *", "QuarvoBullet: • a | QuarvoBullet: • b | QuarvoBullet: • c | QuarvoBullet: • * *"},
        {"1. first\n12.\ttab\n3.\n٣. arabic", "QuarvoBullet: 1. first | QuarvoBullet: 12.\ttab | QuarvoBody: 3. | QuarvoBullet: ٣. arabic"},
        {"a\n\u3000\u3000\nx", "QuarvoBody: a | space 6 | QuarvoBody: x"},
    };
    for (const auto& [markdown, expected] : cases)
        EXPECT_EQ(describe(markdown_to_report_blocks(QString::fromUtf8(markdown))), QString::fromUtf8(expected))
            << markdown;
}

TEST(QuarvoMarkdown, InlineRunsKeepTextLiteralAndLinkOnlyWebTargets)
{
    const QList<TextRun> runs = inline_markdown_runs(QStringLiteral("a **b [l](https://x.test/p q) c** <i>&"));
    // Bold spans the link: the text before it, the label and the text after it are three separate
    // bold runs, and only the label carries an href. With the plain text at both ends that makes
    // five.
    ASSERT_EQ(runs.size(), 5);
    EXPECT_EQ(runs[0].text, "a ");
    EXPECT_TRUE(runs[1].bold && runs[1].text == "b ");
    EXPECT_TRUE(runs[2].bold);
    EXPECT_EQ(runs[2].text, "l");
    EXPECT_EQ(runs[2].href, "https://x.test/p%20q");
    EXPECT_EQ(runs[3].text, " c");
    EXPECT_EQ(runs[4].text, " <i>&");
    EXPECT_TRUE(runs[4].href.isEmpty());

    // Neither target begins with a lower-case web scheme, so both links fall back to their
    // literals. The stars in the label stay as characters, the spaces around the ftp target are
    // gone, and everything joins into a single plain run.
    const QList<TextRun> refused = inline_markdown_runs(QStringLiteral("[**x**](HTTPS://a) [y]( ftp://b )"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].text, "[**x**](HTTPS://a) [y](ftp://b)");
    EXPECT_FALSE(refused[0].bold);
    const QList<TextRun> quoted = inline_markdown_runs(QStringLiteral("[q](https://a/\"x\")"));
    // value(0) returns a default run when the list is empty, so a lost link fails the comparison
    // instead of indexing past the end.
    EXPECT_EQ(quoted.value(0).href, "https://a/%22x%22");
}

TEST(QuarvoHtml, EscapesTagsAndBuildsListsAndLinks)
{
    EXPECT_EQ(quarvo_md_inline_html("<img src=x> & **b**"), "&lt;img src=x&gt; &amp; <b>b</b>");
    // A bare address becomes a link to itself, with its "&" escaped in both the attribute and the
    // visible text.
    EXPECT_EQ(quarvo_md_inline_html("see https://a.test/x?y=1&z"),
              "see <a href=\"https://a.test/x?y=1&amp;z\" style=\"color:#1d4ed8;text-decoration:underline;\">"
              "https://a.test/x?y=1&amp;z</a>");
    EXPECT_EQ(quarvo_md_inline_html("[**L**](https://a.test)"),
              "<a href=\"https://a.test\" style=\"color:#1d4ed8;text-decoration:underline;\"><b>L</b></a>");
    // A target ends at the first ")", so the last one lies outside the link; the whole input must
    // still come back unchanged.
    EXPECT_EQ(quarvo_md_inline_html("[x](javascript:alert(1))"), "[x](javascript:alert(1))");

    // A blank line closes the list, so "c" opens a second one, and the indented "- d" is a
    // paragraph rather than an item. The fence and "---" also stay as paragraphs here, whereas the
    // report blocks drop a fence line and turn "---" into a space.
    const QString page = quarvo_markdown_to_html(QStringLiteral("- a\n- b\n\n- c\n  - d\n```\n---"), "T<1>");
    EXPECT_TRUE(page.contains("<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<ul>\n<li>c</li>\n</ul>\n<p>  - d</p>\n<p>```</p>\n<p>---</p>"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("报告生成时间：T&lt;1&gt;"));
    EXPECT_TRUE(quarvo_markdown_to_html("", "t").contains("<p>报告内容为空</p>"));
    EXPECT_FALSE(quarvo_markdown_to_html("<img src=\"file:///etc/passwd\">", "t").contains("<img"));

    // Reading the page back shows that the escaping is undone exactly once: "&" and "<b>" appear
    // as typed.
    QTextDocument document;
    document.setHtml(quarvo_markdown_to_html("x [l](https://a.test) & <b>", "t"));
    EXPECT_TRUE(document.toPlainText().contains("x l & <b>"));
}

class DiagnosisReport : public ReportTest {};

TEST_F(DiagnosisReport, LockedReportWithTitleBodyAndDisclaimer)
{
    const QString path = out(QStringLiteral("new/diagnosis.pdf"));
    export_quarvo_diagnosis_pdf(path, QStringLiteral("```markdown\n## 一、结论\n- 图像 **高度相似** <script>\n1. 第一步\n```"),
                                QStringLiteral("2026-02-03 04:05:06"));
    // qpdf returns a non-zero code for warnings as well as errors, so 0 means neither was found.
    EXPECT_EQ(run_tool("qpdf", {"--check", path}).exit_code, 0);
    // P is the permission field of the PDF's encryption dictionary, a set of bits read as a signed
    // number; changing any one permission changes this value.
    EXPECT_TRUE(run_tool("qpdf", {"--show-encryption", path}).out.contains("P = -3388"));
    // Text extraction may break or space lines differently from the source, so all white space is
    // removed. The expected strings are therefore written without it, as in "2026-02-0304:05:06".
    const QString text = pdf_text(path).remove(QRegularExpression(QStringLiteral("\\s+")));
    for (const char* expected : {"Tessivo·图像深度诊断技术分析报告", "报告生成时间：2026-02-0304:05:06", "一、结论",
                                 "•图像高度相似<script>", "1.第一步", "免责声明：本报告由「Tessivo」图像溯源引擎"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("```"));
    // A second font would mean that some characters, such as the bullet, were drawn from a
    // fallback face.
    EXPECT_EQ(pdf_fonts(path).size(), 1);
    // The face drawn has the bullet itself (no box in its place).
    QFont face(report_font_family());
    // With merging on, Qt may fill a missing glyph from another family, which would hide a gap in
    // the report's own face.
    face.setStyleStrategy(QFont::NoFontMerging);
    EXPECT_TRUE(QRawFont::fromFont(face).supportsCharacter(0x2022u)) << report_font_family().toStdString();
}

}  // namespace
}  // namespace tessivo::report::test
