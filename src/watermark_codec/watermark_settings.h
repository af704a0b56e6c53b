#pragma once
// The engine settings every embedding and every read-back share: the two
// shuffle seeds, the block shape handed to the engine, the processing mode and
// the two quantisation strengths. A mark reads back only under the same
// seeds and strengths it was made with.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tessivo::watermark_engine {
class WaterMark;
}

namespace tessivo::watermark_codec {

// Default seeds; the settings keys below override them.
inline constexpr std::uint32_t WM_PASSWORD_WM = 58317264;   // payload-bit shuffle
inline constexpr std::uint32_t WM_PASSWORD_IMG = 90426173;  // per-block permutations
inline constexpr const char* WM_PASSWORD_WM_KEY = "wm_password_wm";
inline constexpr const char* WM_PASSWORD_IMG_KEY = "wm_password_img";

inline constexpr std::pair<int, int> WM_BLOCK_SHAPE{8, 8};
inline constexpr double WM_EMBED_D1 = 60;
inline constexpr double WM_EMBED_D2 = 30;

struct WatermarkSeeds {
    std::uint32_t password_wm = WM_PASSWORD_WM;
    std::uint32_t password_img = WM_PASSWORD_IMG;
};

// The seeds from the settings file: each key, when present, must hold an
// integer from 0 to 4294967295 (a number or a text of digits); an absent key
// gives the default. Throws ValueError for any other value.
WatermarkSeeds load_watermark_seeds();

// A new engine object with the settings' seeds, WM_BLOCK_SHAPE and the
// sequential mode "common". Never cached or shared.
std::unique_ptr<watermark_engine::WaterMark> create_watermark();
// The same with seeds already read and an engine processing mode of choice
// ("common" or "multithreading" on `threads` threads, absent: one per
// processor; both modes give identical results).
std::unique_ptr<watermark_engine::WaterMark> create_watermark(const WatermarkSeeds& seeds,
                                                              const std::string& mode = "common",
                                                              std::optional<int> threads = std::nullopt);
// Sets d1 = WM_EMBED_D1 and d2 = WM_EMBED_D2 on the object's engine core.
void apply_robust_embed_strength(watermark_engine::WaterMark& bwm);

}  // namespace tessivo::watermark_codec
