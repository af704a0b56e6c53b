#pragma once
// One source image of a batch run marked away from the writing thread:
// decoded, marked with the normalised payload, encoded in the output's
// format and written to a hidden temporary file beside its final name,
// where it is fingerprinted. Placing it gives it the first free final name
// in one step that never replaces anything; a copy that is never placed is
// discarded without a trace. A staged file stays locked until then, so that
// another run tells it from the leftover of a run that was killed.
#include <QRegularExpression>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/exclusive_file.h"

#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_settings.h"

namespace tessivo::gui::detail {

struct MarkedCopy {
    QString payload;  // the normalised payload that was embedded
    int width = 0;    // size of the source image, which the copy keeps
    int height = 0;
    watermark_codec::EncodedBytes encoded;  // the marked image, until it is staged
    bool encode_refused = false;  // the encoder produced nothing
    std::exception_ptr error;     // reading, marking or staging failed
    QString staged_path;          // the written copy under its temporary name
    std::shared_ptr<platform::StagedFile> staged_file;  // holds it locked until placed or discarded
    QString file_hash;            // its fingerprint, empty when that failed
    std::exception_ptr hash_error;

    bool ok() const { return !error && !encode_refused; }
};

// Memory a render takes at its peak for each pixel of the source (about 6
// bytes: 3 for the decoded source, which the engine turns into the marked
// copy, and 3 for its block grids; the rest its row strips, the encoded
// bytes and the allocator's slack).
inline constexpr qint64 RENDER_BYTES_PER_PIXEL = 9;

// The memory the render of src takes at its peak, from the image size its
// header declares; no value when the header cannot be read.
std::optional<qint64> render_memory_estimate(const QString& src);

// Marks the image file src with normalize_wm_payload(wm_text) and the
// batch's seeds, and encodes it for an output file named like output_name
// (its suffix picks the format). engine_mode is the engine's processing
// mode. Never throws: a failure is kept in the result.
MarkedCopy render_marked_copy(const QString& src, const QString& wm_text, const QString& output_name,
                              const std::string& engine_mode, const watermark_codec::WatermarkSeeds& seeds);

// Writes the encoded copy completely (flushed to disk) to a new hidden file
// ".<name>.<16 hex digits>.tmp" in output_path's folder and fingerprints that
// file with `fingerprint`. Keeps a failure in the copy (a write that fails
// is IoError "无法写入 <output_path>：<reason>"); frees the encoded bytes.
void stage_marked_copy(MarkedCopy& copy, const QString& output_path,
                       const std::function<QString(const QString&)>& fingerprint);

// Gives the staged copy the first of name_of(1), name_of(2), ... that names
// no file-system entry, in one step that fails when the name is taken
// meanwhile (the next one is tried then). before_place runs before each
// attempt. Returns the name taken. A copy the encoder refused is reported
// with name_of(1). Throws IoError ("无法编码并保存图片: <name>", or
// "无法写入 <name>：<reason>"); the staged file is gone afterwards.
QString place_marked_copy(const MarkedCopy& copy, const std::function<QString(qint64 counter)>& name_of,
                          const std::function<void(const QString&)>& before_place = {});

// Removes the staged file of a copy that is not placed.
void discard_marked_copy(const MarkedCopy& copy);

// The names of staged copies: ".<output name>.<16 hex digits>.tmp".
const QRegularExpression& staged_copy_pattern();

// Removes the staged copies that runs which ended without placing them
// (killed, or the machine went down) left in folder; those of a run still
// going are locked and stay. Returns how many were removed.
int remove_abandoned_staged_copies(const QString& folder);

}  // namespace tessivo::gui::detail
