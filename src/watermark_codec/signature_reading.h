#pragma once
// What one read-back attempt makes of the engine's block estimates: the
// payload the 80 bits most likely carry, and how likely that is misread.
//
// A bit is carried by many blocks of each of the three planes (Y, U, V). The
// planes are weighed by how clearly each one tells ones from zeros: a copy
// recompressed as JPEG keeps the luminance mark but blurs the colour planes,
// whose estimates would otherwise drown it. Each character is then the one
// of A-Z and 0-9 whose eight bits fit best, so a flip that leaves that range
// is mended, and the runners-up tell how likely a character is wrong: the
// payload form alone cannot catch a flip that stays inside A-Z and 0-9.
#include <QString>

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

namespace tessivo::watermark_codec {

struct SignatureReading {
    // The engine's own two-level split of the averaged estimates, as text
    // (what fixed_bits_to_text makes of its bits).
    QString text;
    // The most likely payload (ten of A-Z and 0-9); empty when no plane
    // shows two levels.
    QString signature;
    // The chance, by the reading's own statistics, that signature differs
    // from what was embedded.
    double misread_risk = 1.0;
    friend bool operator==(const SignatureReading&, const SignatureReading&) = default;
};

// A reading this likely to be right is shown as a signature. Measured on
// photographs resized to 0.5x-0.8x and recompressed at JPEG q40-q70, read at
// their recorded size, every reading at or below it was exact.
inline constexpr double SURE_MISREAD_RISK = 1e-4;
// Noise (an unmarked image, or a marked one at a size it was not marked at)
// read with a risk of 0.75 and more in 1,760 attempts on 44 pictures; a
// reading below this bound, or whose own split has the payload form, comes
// from a mark, misread or not.
inline constexpr double UNCERTAIN_MISREAD_RISK = 0.5;

bool is_sure(const SignatureReading& reading);
// A mark was read, but possibly misread: not sure, yet no noise either.
bool is_uncertain(const SignatureReading& reading);

// Puts per-bit values from the order they are embedded in into payload order.
using BitUnscatter = std::function<void(std::vector<double>&)>;

// block_estimates: planes x blocks (CV_64F) as the engine's extract_raw
// gives them for WM_PAYLOAD_BITS bits; block k carries bit k mod
// WM_PAYLOAD_BITS. Throws ValueError for fewer blocks than bits.
SignatureReading read_signature(const cv::Mat& block_estimates, const BitUnscatter& unscatter);

}  // namespace tessivo::watermark_codec
