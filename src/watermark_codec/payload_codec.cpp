/*
 * Converts a signature to a fixed run of payload bits and back, and judges the text that comes
 * back. Encoding goes through normalize_wm_payload, so every input gives the same number of bits.
 * The decoding overloads differ in how they check and convert elements, then share bytes_to_text.
 * Of the two judgements, recognised_signature demands the exact payload form, while
 * is_meaningful_signature accepts looser text.
 */
#include "watermark_codec/payload_codec.h"

#include "utils/errors.h"
#include "utils/text_helpers.h"

#include <algorithm>
#include <cmath>

namespace tessivo::watermark_codec {

namespace {

bool is_ascii_alnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// Upper-cases the text and keeps only its ASCII letters and digits.
QString upper_ascii_alnum(const QString& text)
{
    // Upper-casing comes before the filter because it can produce ASCII letters: "ß" becomes "SS"
    // and adds two characters.
    const QString upper = text.toUpper();
    QString out;
    out.reserve(upper.size());
    for (QChar c : upper) {
        if (is_ascii_alnum(c))
            out.append(c);
    }
    return out;
}

QString remove_trailing_nuls(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() == 0)
        --end;
    return text.left(end);
}

QString bytes_to_text(const std::vector<int>& values)
{
    QString text;
    const std::size_t groups = values.size() / 8;
    for (std::size_t g = 0; g < groups; ++g) {
        int byte = 0;
        // The first bit is the most significant: 0,1,0,0,0,0,0,1 gives 65, "A".
        for (std::size_t k = 0; k < 8; ++k)
            byte = (byte << 1) | values[g * 8 + k];
        if (byte < 128)
            text.append(QChar(static_cast<char16_t>(byte)));
    }
    // NULs go first, since strip_text does not count them as white space and would stop at them.
    text = utils::strip_text(remove_trailing_nuls(text));
    return text.left(WM_PAYLOAD_CHAR_LEN);
}

[[noreturn]] void throw_bad_bit(long double value)
{
    throw ValueError("invalid bit value " + std::to_string(static_cast<double>(value)) +
                     ": every bit must be 0 or 1");
}

}  // namespace

QString normalize_wm_payload(const QString& text, int length)
{
    QString compact = upper_ascii_alnum(utils::strip_text(text));
    if (compact.isEmpty())
        compact = QStringLiteral("WM");
    // A negative count would make left() return the whole text.
    if (length <= 0)
        return QString();
    // "ab-1" has become "AB1" here and ends as "AB10000000"; the fallback gives "WM00000000".
    QString core = compact.left(length);
    while (core.size() < length)
        core.append(QLatin1Char('0'));
    return core;
}

std::vector<int> text_to_fixed_bit_array(const QString& text)
{
    const QString payload = normalize_wm_payload(text);
    std::vector<unsigned char> bytes;
    for (QChar c : payload) {
        if (c.unicode() < 128)
            bytes.push_back(static_cast<unsigned char>(c.unicode()));
    }
    bytes.resize(WM_PAYLOAD_BYTES, 0);
    std::vector<int> bits;
    bits.reserve(WM_PAYLOAD_BITS);
    for (unsigned char b : bytes) {
        for (int k = 7; k >= 0; --k)
            bits.push_back((b >> k) & 1);
    }
    return bits;
}

QString fixed_bits_to_text(std::span<const int> bits)
{
    // Bits of an incomplete last group are dropped before the check, so a bad value there does not
    // throw.
    std::vector<int> values(bits.begin(), bits.begin() + (bits.size() / 8) * 8);
    for (int v : values) {
        if (v != 0 && v != 1)
            throw_bad_bit(v);
    }
    return bytes_to_text(values);
}

QString fixed_bits_to_text(std::span<const double> bits)
{
    std::vector<int> values;
    const std::size_t used = (bits.size() / 8) * 8;
    values.reserve(used);
    for (std::size_t i = 0; i < used; ++i) {
        const double t = std::trunc(bits[i]);
        // Written as a negation so that NaN, which fails both comparisons, throws before the cast
        // to int. 1.9 is taken as 1 and -0.5 as 0.
        if (!(t == 0.0 || t == 1.0))
            throw_bad_bit(bits[i]);
        values.push_back(static_cast<int>(t));
    }
    return bytes_to_text(values);
}

QString fixed_bits_to_text(const std::vector<bool>& bits)
{
    std::vector<int> values(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>((bits.size() / 8) * 8));
    return bytes_to_text(values);
}

bool is_meaningful_signature(const QString& text)
{
    const QString cleaned = utils::strip_text(remove_trailing_nuls(text));
    if (cleaned.isEmpty())
        return false;
    const QString core = upper_ascii_alnum(cleaned);
    if (core.size() < 4)
        return false;
    // "AB12----" gives 4/8 and passes, "AB12-----" gives 4/9 and fails.
    const double ratio = static_cast<double>(core.size()) /
                         static_cast<double>(std::max<qsizetype>(1, utils::code_point_count(cleaned)));
    return ratio >= 0.5;
}

bool has_payload_form(const QString& text)
{
    if (text.size() != WM_PAYLOAD_CHAR_LEN)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

std::optional<QString> recognised_signature(const QString& extracted)
{
    const QString cleaned = utils::strip_text(remove_trailing_nuls(extracted));
    // The text is tested without normalising, which would give any noise the payload form;
    // lower-case letters are therefore refused.
    if (!has_payload_form(cleaned))
        return std::nullopt;
    return cleaned;
}

int signature_score(const QString& text)
{
    return static_cast<int>(upper_ascii_alnum(text).size());
}

}  // namespace tessivo::watermark_codec
