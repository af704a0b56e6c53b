#pragma once
// JSON value rules shared by the server client, the evidence store and the
// pages: reading JSON from outside, what counts as "set", a value's text form
// and its integer value.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessivo::utils {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects accepted in JSON from outside; far
// more than any reply or settings file needs.
inline constexpr int MAX_JSON_DEPTH = 64;

// Parses JSON text from outside (server replies, the settings file): none
// when the text is no JSON value or nests deeper than max_depth, which is
// checked before any value is built.
std::optional<Json> parse_bounded_json(std::string_view text, int max_depth = MAX_JSON_DEPTH);
// The deepest nesting of arrays and objects in text, counting brackets
// outside strings (well-formed or not); stops counting past limit.
int json_nesting_depth(std::string_view text, int limit);

// Absent, null, false, 0, 0.0, "", [] and {} are not set; everything else is.
bool json_is_set(const Json& value);
// Member of an object, or null when the value is no object or lacks the key.
const Json& json_member(const Json& object, const std::string& key);
// Text form: text as is, integers in decimal, floats in shortest round-trip
// form with ".0" when integral, "True"/"False", null "None", containers as
// compact JSON.
QString json_text_form(const Json& value);
// int(): integers as is, floats truncated toward zero (finite only), booleans
// 0/1, text holding a signed decimal integer with surrounding blanks.
std::optional<long long> json_to_int(const Json& value);
// Shortest round-trip text of a double, with ".0" when integral ("0.064", "3.0").
std::string float_text(double value);

}  // namespace tessivo::utils
