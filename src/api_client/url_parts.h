#pragma once
// Splitting an address into scheme and network location, and the form
// encoding of query parameters.
#include <string>
#include <utility>
#include <vector>

namespace tessivo::api_client {

struct UrlParts {
    std::string scheme;  // lower case; empty when the address names none
    std::string netloc;  // the authority as written (user info, host, port)
    std::string path;
    std::string query;
    std::string fragment;
};

// Splits like a generic URL parser: the scheme is the text before the first
// ":" when it starts with a letter and holds only letters, digits, "+", "-"
// and "."; the network location follows a "//". Leading control characters
// and spaces are dropped, tabs and line breaks removed. Throws ValueError
// when the network location holds an unbalanced "[" or "]".
UrlParts split_url(const std::string& url);

// Scheme, "://" and network location (no check that either is present).
std::string origin_of(const UrlParts& parts);

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: letters, digits and "_.-~" stay, a
// space becomes "+", every other byte of the UTF-8 text becomes %XX.
std::string form_quote(const std::string& text);
std::string form_encode(const QueryItems& items);

}  // namespace tessivo::api_client
