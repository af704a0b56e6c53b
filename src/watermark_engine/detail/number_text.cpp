/*
 * Turns doubles into short round-trip text and repairs byte strings into valid UTF-8. The two
 * public functions share no state. The decoder walks the bytes once, checks each sequence against
 * the ranges UTF-8 permits, and hands every non-ASCII code point or replacement to one encoder, so
 * its output is well formed for any input.
 */
#include "watermark_engine/detail/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tessivo::watermark_engine::detail {

std::string shortest_float_text(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is kept out of the scientific branch so that it prints as 0.0. The bounds apply to the
    // magnitude: 0.0001 stays fixed, 0.00001 becomes 1e-05 and 1e16 becomes 1e+16.
    const bool scientific = magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      scientific ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (!scientific && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

namespace {

// U+20AC takes the third branch and yields E2 82 AC. The code point is not checked, so callers
// must pass neither surrogates nor values above U+10FFFF.
void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string decode_utf8_replacing(std::string_view bytes)
{
    constexpr std::uint32_t REPLACEMENT = 0xFFFD;
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        int length;
        std::uint32_t cp;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // C0 and C1 could only start overlong forms, so they fall through to the replacement
        // branch.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            // The narrowed second byte rejects overlong forms after E0 and F0, surrogates after ED
            // and values above U+10FFFF after F4.
            if (b0 == 0xE0)
                low = 0xA0;
            if (b0 == 0xED)
                high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                low = 0x90;
            if (b0 == 0xF4)
                high = 0x8F;
        } else {
            append_utf8(out, REPLACEMENT);
            ++i;
            continue;
        }
        std::size_t j = 1;
        bool valid = true;
        for (; j < static_cast<std::size_t>(length); ++j) {
            if (i + j >= n) {
                valid = false;
                break;
            }
            const auto b = static_cast<unsigned char>(bytes[i + j]);
            const unsigned char lo = j == 1 ? low : 0x80;
            const unsigned char hi = j == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!valid) {
            // The lead byte and the continuation bytes that fitted form one
            // maximal invalid subsequence.
            append_utf8(out, REPLACEMENT);
            // The byte that broke the sequence is not consumed, as it may start a character: E2 82
            // 41 gives one U+FFFD with j = 2, then the letter A.
            i += j;
            continue;
        }
        append_utf8(out, cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace tessivo::watermark_engine::detail
