/*
 * Sets up the recorded values, moving both strings out of the by-value parameters so that they are
 * not copied twice.
 */
#include "evidence/watermark_meta.h"

#include <utility>

namespace tessivo::evidence {

WatermarkMeta::WatermarkMeta(QString file_hash, int image_width, int image_height, QString wm_payload)
    : file_hash_(std::move(file_hash)),
      image_width_(image_width),
      image_height_(image_height),
      wm_payload_(std::move(wm_payload))
{
}

}  // namespace tessivo::evidence
