#pragma once
// The report Markdown of a tracing task result: the service's own Markdown
// when it sent some, else a fallback assembled from the analysis layers.
// Both functions read only their argument, never fail on odd shapes and
// touch no widget, so any thread may call them.
#include <QString>
#include <nlohmann/json.hpp>

namespace tessivo::report {

// The nested `report` object first, then the result itself: the first
// non-blank report_markdown / llm_markdown / markdown text (trimmed), else
// the non-blank fallback of that object's layers (trimmed), else "".
QString report_markdown_from_result(const nlohmann::ordered_json& result);

// Sections for exif, watermark, ela and public_search with at most five
// search_clues link lines, chunks joined by one empty line; "" for no layers.
QString layers_to_markdown(const nlohmann::ordered_json& layers);

}  // namespace tessivo::report
