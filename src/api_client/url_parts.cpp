/*
 * Takes addresses apart and builds form-encoded query text, with no state kept between calls.
 * split_url peels the parts off one working string in a fixed order: scheme, network location,
 * fragment, query, and what is left is the path. origin_of joins the first two again, and
 * form_encode runs each name and value through form_quote.
 */
#include "api_client/url_parts.h"

#include "utils/errors.h"

#include <algorithm>

namespace tessivo::api_client {
namespace {

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_alnum(char c)
{
    return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

bool is_scheme_char(char c)
{
    return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.';
}

}  // namespace

UrlParts split_url(const std::string& input)
{
    std::string url = input;
    // The length 33 must be given: the set begins with a zero byte, where a plain C string would
    // end.
    const size_t first = url.find_first_not_of(std::string("\x00\x01\x02\x03\x04\x05\x06\x07"
                                                           "\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                                                           "\x10\x11\x12\x13\x14\x15\x16\x17"
                                                           "\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20",
                                                           33));
    url = first == std::string::npos ? std::string() : url.substr(first);
    url.erase(std::remove_if(url.begin(), url.end(),
                             [](char c) { return c == '\t' || c == '\r' || c == '\n'; }),
              url.end());

    UrlParts parts;
    const size_t colon = url.find(':');
    // A host without "//" can pass as a scheme: "localhost:8080" gives scheme "localhost" and path
    // "8080", with an empty netloc.
    if (colon != std::string::npos && colon > 0 && is_ascii_letter(url[0]) &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        parts.scheme = url.substr(0, colon);
        std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        url = url.substr(colon + 1);
    }
    if (url.compare(0, 2, "//") == 0) {
        // "//h:80/a?b" gives netloc "h:80" and leaves "/a?b" for the steps below.
        const size_t end = url.find_first_of("/?#", 2);
        parts.netloc = url.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        url = end == std::string::npos ? std::string() : url.substr(end);
        const bool open = parts.netloc.find('[') != std::string::npos;
        const bool close = parts.netloc.find(']') != std::string::npos;
        // Thrown when only one kind of bracket occurs, as in "[::1".
        if (open != close)
            throw ValueError("Invalid IPv6 URL");
    }
    // The fragment goes before the query because a "?" after "#" belongs to the fragment: "/a#b?c"
    // has fragment "b?c" and no query.
    if (const size_t hash = url.find('#'); hash != std::string::npos) {
        parts.fragment = url.substr(hash + 1);
        url = url.substr(0, hash);
    }
    if (const size_t question = url.find('?'); question != std::string::npos) {
        parts.query = url.substr(question + 1);
        url = url.substr(0, question);
    }
    parts.path = url;
    return parts;
}

std::string origin_of(const UrlParts& parts)
{
    return parts.scheme + "://" + parts.netloc;
}

std::string form_quote(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // A plain char may be negative for bytes from 0x80 up, which would make a negative index
        // into hex. Byte 0xE4 becomes "%E4".
        const auto u = static_cast<unsigned char>(c);
        if (is_ascii_alnum(c) || c == '_' || c == '.' || c == '-' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string form_encode(const QueryItems& items)
{
    std::string out;
    for (const auto& [name, value] : items) {
        // Each pair adds at least "=", so out is empty only before the first one, even if names
        // are empty.
        if (!out.empty())
            out += '&';
        out += form_quote(name) + "=" + form_quote(value);
    }
    return out;
}

}  // namespace tessivo::api_client
