#pragma once
// JSON value rules shared by the server client, the evidence store and the
// pages: what counts as "set", a value's text form and its integer value.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessivo::utils {

using Json = nlohmann::ordered_json;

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
