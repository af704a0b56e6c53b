#pragma once
// One request as the stand-in server received it, kept for test assertions.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tessivo::local_server {

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;          // form field name
    std::string file_name;     // empty for a plain field
    std::string content_type;  // as the part declared it
    std::string content;       // raw bytes
};

struct RecordedRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query, e.g. "/api/evidence"
    std::string query;   // raw text after "?", exactly as sent (still encoded)
    std::vector<std::pair<std::string, std::string>> query_items;  // decoded, in order
    std::vector<std::pair<std::string, std::string>> headers;      // names as sent
    std::string content_type;                                      // Content-Type header
    std::string body;                 // raw body bytes (empty for multipart, see parts)
    nlohmann::ordered_json json;      // parsed JSON body; null when the body is no JSON
    std::vector<FormPart> parts;      // multipart parts, in the order received

    // Value of a header (names compared without regard to case); empty when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
    // First decoded value of a query parameter; empty when absent.
    std::string query_value(const std::string& name) const;
    bool has_query(const std::string& name) const;
};

// Decodes an application/x-www-form-urlencoded text ("a=1&b=x+y") in order.
std::vector<std::pair<std::string, std::string>> decode_form(const std::string& text);

}  // namespace tessivo::local_server
