#pragma once
// Text helpers of the engine: floats written as the shortest text that reads
// back as the same double (always with a decimal point or an exponent), and
// UTF-8 decoding with U+FFFD in place of every invalid sequence.
#include <string>
#include <string_view>

namespace tessivo::watermark_engine::detail {

// 0.064 -> "0.064", 4.8 -> "4.8", 0 -> "0.0", 1e-05 -> "1e-05", 1e16 -> "1e+16".
std::string shortest_float_text(double value);

// Decodes UTF-8; each maximal invalid subsequence becomes one U+FFFD, and the
// result is again UTF-8.
std::string decode_utf8_replacing(std::string_view bytes);

}  // namespace tessivo::watermark_engine::detail
