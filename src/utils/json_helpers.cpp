/*
 * Parses JSON from outside and converts its values under one set of rules. The raw text is scanned
 * for nesting before the parser sees it, and both excess depth and a syntax error come back as an
 * empty optional, not as an exception. The conversions switch on the stored type of the value, and
 * the two that decode text share text_of. Floats get their text from float_text, which rearranges
 * the digits of std::to_chars.
 */
#include "utils/json_helpers.h"

#include "utils/text_helpers.h"

#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <system_error>

namespace tessivo::utils {

namespace {

// JSON text as a QString, keeping a leading U+FEFF: QString::fromUtf8 would
// drop it, so "\uFEFF12" would pass for the number 12.
QString text_of(const Json& value)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(value.get_ref<const std::string&>()));
}

}  // namespace

int json_nesting_depth(std::string_view text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    // Brackets inside strings do not count: [{"a":"]"}] gives 2, because the quoted bracket is
    // passed over.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            // Past the limit the result is only the first depth above it, 65 for a limit of 64,
            // not the true depth.
            if (deepest > limit)
                return deepest;
            break;
        case ']':
        case '}':
            // Stray closing brackets must not push the depth below zero, or later opening ones
            // would be undercounted.
            depth = std::max(0, depth - 1);
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::optional<Json> parse_bounded_json(std::string_view text, int max_depth)
{
    if (json_nesting_depth(text, max_depth) > max_depth)
        return std::nullopt;
    // With exceptions switched off, the parser reports bad text as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

bool json_is_set(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value.get<double>() != 0.0;  // NaN counts as set
    case Json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    case Json::value_t::binary:
        return !value.get_binary().empty();
    }
    return false;
}

const Json& json_member(const Json& object, const std::string& key)
{
    // The result is a reference, so the null must outlive the call. A member that is found lives
    // only as long as its object, so do not keep the result for a temporary object.
    static const Json null_value;
    if (!object.is_object())
        return null_value;
    const auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

QString json_text_form(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QStringLiteral("None");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return QString::fromStdString(float_text(value.get<double>()));
    case Json::value_t::string:
        return text_of(value);
    default:
        // Invalid UTF-8 inside a container is replaced by U+FFFD; the default handler would throw.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

std::optional<long long> json_to_int(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        // The parser stores non-negative integers as unsigned, so a parsed 12 arrives here. Values
        // above 2^63 - 1 are refused, not wrapped to negative.
        const std::uint64_t u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(u);
    }
    case Json::value_t::number_float: {
        // Truncation gives 2 for 2.9 and -2 for -2.9. It leaves NaN and infinity as they are, and
        // the check below must refuse them because casting them is undefined.
        const double d = std::trunc(value.get<double>());
        // 2^63 is exactly representable; every double below it fits.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<long long>(d);
    }
    case Json::value_t::string: {
        const QString text = strip_text(text_of(value));
        const std::string digits = text.toStdString();
        const char* begin = digits.data();
        const char* end = begin + digits.size();
        // from_chars accepts a minus but no plus, so the plus is skipped by hand. Without the
        // check after it, "+-5" would be read as -5.
        if (begin != end && *begin == '+') {
            ++begin;
            if (begin == end || *begin == '-')
                return std::nullopt;
        }
        long long result = 0;
        const auto [ptr, error] = std::from_chars(begin, end, result, 10);
        // An empty or overflowing text sets the error; "12a" and "1.5" stop before the end and are
        // refused as well.
        if (error != std::errc() || ptr != end)
            return std::nullopt;
        return result;
    }
    default:
        return std::nullopt;
    }
}

std::string float_text(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";

    // Shortest round-trip digits, then laid out as fixed or scientific
    // notation by the exponent: fixed for 1e-4 <= |x| < 1e16.
    char buffer[64];
    // From here 0.064 becomes "6.4e-02", which is split into the digits "64" and the exponent -2.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    const bool negative = !sci.empty() && sci.front() == '-';
    if (negative)
        sci.erase(0, 1);
    const std::size_t e_pos = sci.find('e');
    std::string digits = sci.substr(0, e_pos);
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        // Leading zeros fill the gap after the point: for 0.064 one zero precedes "64".
        if (exponent < 0) {
            out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
        } else if (std::size_t(exponent) + 1 >= digits.size()) {
            // No digit is left for the fraction: 1500 has the digits "15" and exponent 3, so two
            // zeros are added to give "1500.0".
            out += digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0') + ".0";
        } else {
            // The point falls inside the digits: 12.5 has "125" and exponent 1, so two digits
            // stand before it.
            out += digits.substr(0, std::size_t(exponent) + 1) + "." + digits.substr(std::size_t(exponent) + 1);
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    char exp_text[16];
    // The exponent has a sign and at least two digits, as in "1e-05" and "1.5e+16".
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp_text;
}

}  // namespace tessivo::utils
