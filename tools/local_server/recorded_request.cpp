/*
 * Decodes form and query text into ordered name and value pairs and looks values up in a recorded
 * request. decode_form() splits the text first and decodes each side afterwards, so an encoded "&"
 * or "=" stays part of its value. Lookups scan the pairs in order and return the first match;
 * header names ignore case, query names do not.
 */
#include "local_server/recorded_request.h"

#include <algorithm>
#include <cctype>

namespace tessivo::local_server {
namespace {

// The size test comes first because std::equal() is given no end for b and would read past a
// shorter one. The casts matter since std::tolower() is undefined for negative char values.
bool same_name(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "x+y%21" becomes "x y!": 2 * 16 + 1 is 33, the code of "!". A "%" without two hex digits after
// it is kept as it stands.
std::string decode_component(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> decode_form(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    // For "a=1&b=x+y" (9 bytes) the pieces start at 0 and 4; start then becomes 10 and the loop
    // ends. Empty pieces, as in "a=1&&b=2", are skipped.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (!piece.empty()) {
            // Only the first "=" separates, so "a=b=c" gives "b=c". A piece without one becomes a
            // name with an empty value.
            const size_t eq = piece.find('=');
            if (eq == std::string::npos)
                items.emplace_back(decode_component(piece), std::string());
            else
                items.emplace_back(decode_component(piece.substr(0, eq)),
                                   decode_component(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return items;
}

// An empty result can also mean a header sent without a value; has_header() tells the two apart.
std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (same_name(key, name))
            return value;
    return {};
}

bool RecordedRequest::has_header(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return same_name(h.first, name); });
}

std::string RecordedRequest::query_value(const std::string& name) const
{
    for (const auto& [key, value] : query_items)
        if (key == name)
            return value;
    return {};
}

bool RecordedRequest::has_query(const std::string& name) const
{
    return std::any_of(query_items.begin(), query_items.end(),
                       [&](const auto& item) { return item.first == name; });
}

}  // namespace tessivo::local_server
