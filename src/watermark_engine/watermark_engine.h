#pragma once
// The watermark engine package: the WaterMark facade and its core, the
// banner and version, and at top level the attack simulations and the crop
// recovery.
#include "watermark_engine/att.h"
#include "watermark_engine/notes.h"
#include "watermark_engine/recover.h"
#include "watermark_engine/watermark.h"
#include "watermark_engine/watermark_core.h"

namespace tessivo::watermark_engine {

using att::anti_cut_att;
using att::anti_cut_att_old;
using att::bright_att;
using att::cut_att;
using att::cut_att2;
using att::cut_att3;
using att::cut_att_height;
using att::cut_att_width;
using att::resize_att;
using att::rot_att;
using att::salt_pepper_att;
using att::shelter_att;
using recover::recover_crop;

}  // namespace tessivo::watermark_engine
