/*
 * Turns the JSON result of a tracing task into the Markdown text of its report. The entry point
 * walks one or two candidate objects and takes the first usable text, either Markdown found in the
 * object or sections built from its layers. Values are tested for being set and not too deeply
 * nested before they are rendered, so odd input leaves a part out instead of failing. Nothing is
 * shared between calls; the helpers pass JSON references down and strings back up.
 */
#include "report/trace_report_text.h"

#include <QStringList>

#include <utility>
#include <vector>

#include "utils/json_helpers.h"
#include "utils/text_helpers.h"

namespace tessivo::report {

namespace {

using Json = nlohmann::ordered_json;

// Replies are parsed with a nesting limit, but a result may come from
// elsewhere; a value nested deeper than this is left out rather than
// written out recursively.
constexpr int MAX_RENDER_DEPTH = 64;
constexpr int MAX_SEARCH_CLUES = 5;

// Walks the value with its own stack, because a recursive check could itself exhaust the call
// stack on the input it should reject. The root counts as depth 1, so 64 nested arrays pass and a
// 65th fails, even when empty.
bool nested_too_deep(const Json& value)
{
    std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        // Copied, not bound by reference: pop_back destroys the element.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // Scalars add no nesting, so a number at depth 65 is accepted.
        if (!node->is_structured())
            continue;
        if (depth > MAX_RENDER_DEPTH)
            return true;
        for (const Json& child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

// Present: set (not null, false, 0, "", [] or {}) and renderable.
bool present(const Json& value)
{
    return utils::json_is_set(value) && !nested_too_deep(value);
}

// The value must be a string, since get_ref throws for another type; callers test is_string first.
QString text_value(const Json& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// Text unchanged, integers in decimal, anything else on one line.
QString plain_text_form(const Json& value)
{
    if (value.is_string())
        return text_value(value);
    return utils::json_text_form(value);
}

QString pretty_or_plain(const Json& value)
{
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    if (value.is_object())
        return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
    return plain_text_form(value);
}

bool is_blank(const QString& text)
{
    return utils::strip_text(text).isEmpty();
}

// Brackets and backslashes of a clue title would end or reshape the link;
// escaped, the title reads as written both in the preview and in the PDF,
// whose link reader undoes these escapes in a label.
QString escape_link_text(const QString& title)
{
    QString escaped;
    escaped.reserve(title.size());
    for (const QChar c : title) {
        // For example, a[1] becomes a\[1\].
        if (c == QLatin1Char('\\') || c == QLatin1Char('[') || c == QLatin1Char(']'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

QString clue_line(const Json& clue)
{
    const Json& title_value = utils::json_member(clue, "title");
    const QString title =
        present(title_value) ? plain_text_form(title_value) : QStringLiteral("未知来源");
    const Json& url_value = utils::json_member(clue, "url");
    const QString url = present(url_value) ? utils::strip_text(plain_text_form(url_value)) : QString();
    // The prefix test is case sensitive and also covers a missing url, whose empty text matches
    // neither prefix; such a clue keeps only its title.
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        return QStringLiteral("- [") + escape_link_text(title) + QStringLiteral("](") + url +
               QStringLiteral(")");
    return QStringLiteral("- ") + title;
}

// The first Markdown field of a candidate that holds non-blank text.
QString markdown_field(const Json& candidate)
{
    for (const char* key : {"report_markdown", "llm_markdown", "markdown"}) {
        const Json& value = utils::json_member(candidate, key);
        // Besides passing over other types, this test meets the precondition of text_value.
        if (value.is_string()) {
            const QString text = text_value(value);
            if (!is_blank(text))
                return utils::strip_text(text);
        }
    }
    return QString();
}

}  // namespace

QString layers_to_markdown(const Json& layers)
{
    if (!layers.is_object())
        return QString();
    QStringList chunks;
    const Json& exif = utils::json_member(layers, "exif");
    if (present(exif)) {
        chunks << QStringLiteral("## 一、底层数据与物理指纹分析") << pretty_or_plain(exif);
    }
    const Json& watermark = utils::json_member(layers, "watermark");
    if (present(watermark)) {
        chunks << QStringLiteral("## 盲水印检测") << pretty_or_plain(watermark);
    }
    const Json& ela = utils::json_member(layers, "ela");
    if (present(ela)) {
        chunks << QStringLiteral("## ELA 篡改检测") << plain_text_form(ela);
    }
    const Json& search = utils::json_member(layers, "public_search");
    const Json& clues = utils::json_member(layers, "search_clues");
    const bool search_present = present(search);
    if (search_present || present(clues)) {
        chunks << QStringLiteral("## 二、全域公网图源追踪");
        if (search_present)
            chunks << plain_text_form(search);
        // Clues can get here untested for depth when public_search opened the section; clue_line
        // tests title and url itself.
        if (clues.is_array()) {
            int taken = 0;
            for (const Json& clue : clues) {
                // Entries that are no objects use up a place too: with five strings first, an
                // object in sixth place is not listed.
                if (taken++ >= MAX_SEARCH_CLUES)
                    break;
                if (clue.is_object())
                    chunks << clue_line(clue);
            }
        }
    }
    return chunks.join(QStringLiteral("\n\n"));
}

QString report_markdown_from_result(const Json& result)
{
    if (!result.is_object())
        return QString();
    std::vector<const Json*> candidates;
    const Json& nested = utils::json_member(result, "report");
    if (nested.is_object())
        candidates.push_back(&nested);
    candidates.push_back(&result);
    // Each candidate is exhausted before the next, so layers in the nested report win over a
    // report_markdown at the top level.
    for (const Json* candidate : candidates) {
        const QString markdown = markdown_field(*candidate);
        if (!markdown.isEmpty())
            return markdown;
        const QString fallback = layers_to_markdown(utils::json_member(*candidate, "layers"));
        if (!is_blank(fallback))
            return utils::strip_text(fallback);
    }
    return QString();
}

}  // namespace tessivo::report
