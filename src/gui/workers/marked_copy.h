#pragma once
// One source image of a batch run marked in memory: decoded, marked with the
// normalised payload and encoded in the output's format, ready to be written
// under its final name. Rendering touches no file but the source, so it can
// run on any thread and be thrown away without leaving anything on disk.
#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tessivo::gui::detail {

struct MarkedCopy {
    QString payload;  // the normalised payload that was embedded
    int width = 0;    // size of the source image, which the copy keeps
    int height = 0;
    QByteArray encoded;      // the marked image in the output's format
    bool encode_refused = false;  // the encoder produced nothing
    std::exception_ptr error;     // reading or marking failed (or the encoder threw)

    bool ok() const { return !error && !encode_refused; }
};

// Memory a render takes at its peak for each pixel of the source (measured:
// about 30 bytes, most of it the engine's planes and blocks).
inline constexpr qint64 RENDER_BYTES_PER_PIXEL = 32;

// The memory the render of src takes at its peak, from the image size its
// header declares; no value when the header cannot be read.
std::optional<qint64> render_memory_estimate(const QString& src);

// Marks the image file src with normalize_wm_payload(wm_text) and encodes
// it for an output file named like output_name (its suffix picks the
// format). engine_mode is the engine's processing mode. Never throws: a
// failure is kept in the result.
MarkedCopy render_marked_copy(const QString& src, const QString& wm_text, const QString& output_name,
                              const std::string& engine_mode);

// Writes the encoded copy to dest through a temporary sibling renamed over
// it, so dest never holds a partial image. An encoder that refused the
// image is reported with the output's name. Throws IoError.
void write_marked_copy(const QString& dest, const MarkedCopy& copy);

}  // namespace tessivo::gui::detail
