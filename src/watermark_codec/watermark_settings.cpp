/*
 * Turns the settings file into two checked seeds and builds engine objects from them. Construction
 * does not set the strengths, so a caller applies them to each new object before embedding or
 * reading.
 */
#include "watermark_codec/watermark_settings.h"

#include "utils/app_config.h"
#include "utils/errors.h"
#include "utils/json_helpers.h"
#include "watermark_engine/watermark.h"

#include <limits>

namespace tessivo::watermark_codec {

namespace {

std::uint32_t seed_setting(const utils::JsonObject& config, const char* key, std::uint32_t fallback)
{
    // Only an absent key or a config that is no object gives the default; a present key with a bad
    // value throws.
    if (!config.is_object() || !config.contains(key))
        return fallback;
    const auto& value = config.at(key);
    std::optional<long long> number;
    // A boolean leaves number empty and is refused below.
    if (!value.is_boolean())
        number = utils::json_to_int(value);
    // Compared as long long before the cast, which would turn 4294967296 into seed 0.
    if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) {
        throw ValueError(std::string("设置项 ") + key +
                         " 无效：水印种子必须是 0 到 4294967295 之间的整数");
    }
    return static_cast<std::uint32_t>(*number);
}

}  // namespace

WatermarkSeeds load_watermark_seeds()
{
    const utils::JsonObject config = utils::load_app_config();
    // Braces evaluate left to right, so with both values bad the error names WM_PASSWORD_WM_KEY.
    return {seed_setting(config, WM_PASSWORD_WM_KEY, WM_PASSWORD_WM),
            seed_setting(config, WM_PASSWORD_IMG_KEY, WM_PASSWORD_IMG)};
}

std::unique_ptr<watermark_engine::WaterMark> create_watermark()
{
    return create_watermark(load_watermark_seeds());
}

std::unique_ptr<watermark_engine::WaterMark> create_watermark(const WatermarkSeeds& seeds, const std::string& mode,
                                                              std::optional<int> threads)
{
    return std::make_unique<watermark_engine::WaterMark>(seeds.password_wm, seeds.password_img, WM_BLOCK_SHAPE,
                                                         mode, threads);
}

void apply_robust_embed_strength(watermark_engine::WaterMark& bwm)
{
    bwm.engine_core.d1 = WM_EMBED_D1;
    bwm.engine_core.d2 = WM_EMBED_D2;
}

}  // namespace tessivo::watermark_codec
