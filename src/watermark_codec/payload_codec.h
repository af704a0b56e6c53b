#pragma once
// The watermark payload: exactly ten characters of A-Z and 0-9, carried as
// 80 bits (8 per character, most significant bit first). A signature is
// reduced to a payload, turned into bits for embedding, and the bits read
// back are turned into text and judged plausible or not. Pure functions.
#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace tessivo::watermark_codec {

inline constexpr int WM_PAYLOAD_CHAR_LEN = 10;
inline constexpr int WM_PAYLOAD_BYTES = WM_PAYLOAD_CHAR_LEN;
inline constexpr int WM_PAYLOAD_BITS = WM_PAYLOAD_BYTES * 8;

// Trims, upper-cases (full mapping), keeps only ASCII letters and digits,
// falls back to "WM", cuts to length and fills with '0' on the right.
QString normalize_wm_payload(const QString& text, int length = WM_PAYLOAD_CHAR_LEN);
// WM_PAYLOAD_BITS values of 0 and 1: the bits of the normalised payload.
std::vector<int> text_to_fixed_bit_array(const QString& text);
// Reads whole groups of 8 bits as bytes, drops bytes of 128 and above,
// removes trailing NULs, trims and returns at most WM_PAYLOAD_CHAR_LEN
// characters. Each element is truncated toward zero and must then be 0 or 1;
// anything else throws ValueError.
QString fixed_bits_to_text(std::span<const int> bits);
QString fixed_bits_to_text(std::span<const double> bits);
QString fixed_bits_to_text(const std::vector<bool>& bits);
// True when at least 4 ASCII letters or digits make up at least half of the
// cleaned text.
bool is_meaningful_signature(const QString& text);

// True only for a text of exactly WM_PAYLOAD_CHAR_LEN characters of A-Z and
// 0-9: the form every embedded payload has.
bool has_payload_form(const QString& text);
// The signature a read-back text carries: the text without trailing NULs,
// trimmed, when it has the payload form; no value for anything else, which
// is no signature of this program (noise read from unmarked pixels).
std::optional<QString> recognised_signature(const QString& extracted);
// Number of ASCII letters and digits left after upper-casing the text.
int signature_score(const QString& text);

}  // namespace tessivo::watermark_codec
