/*
 * Takes one image from source to final name in separate steps that share a MarkedCopy. Rendering
 * fills it with encoded bytes, staging moves those bytes to a locked temporary file and
 * fingerprints it, and placing gives that file its final name. Rendering and staging store
 * exceptions in the copy, while placing throws. Staging has to come before placing, which works
 * from staged_path alone.
 */
#include "gui/workers/marked_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <system_error>
#include <utility>

#include "gui/workers/claimed_path.h"
#include "utils/errors.h"
#include "utils/file_error_reason.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::gui::detail {

namespace {

QString write_failure_text(const QString& path, const QString& reason)
{
    return QStringLiteral("无法写入 ") + watermark_codec::detail::display_path(path) + QStringLiteral("：") + reason;
}

// The copy could not be written under path: the file and the reason in our
// words, the system's own text as the detail. An output folder that is gone
// (deleted or unmounted during the run) is named as the reason.
IoError write_failure(const QString& path, const std::error_code& code)
{
    // The folder is checked only after the write has failed, so a vanished folder is named instead
    // of the system's less direct error.
    const QString folder = QFileInfo(path).absolutePath();
    const QString reason = QFileInfo(folder).isDir()
        ? utils::file_error_reason(code, utils::FileAccess::Write)
        : QStringLiteral("输出目录 ") + watermark_codec::detail::display_path(folder) + QStringLiteral(" 已不存在");
    return IoError(write_failure_text(path, reason).toStdString(), code.message());
}

}  // namespace

std::optional<qint64> render_memory_estimate(const QString& src)
{
    try {
        const watermark_codec::ImageSize size = watermark_codec::read_image_dimensions(src);
        // Widened before multiplying, so large dimensions cannot overflow int. An image of 2000 x
        // 1000 gives 2,000,000 pixels and an estimate of 18,000,000 bytes.
        const qint64 pixels = qint64(size.width) * qint64(size.height);
        if (pixels <= 0)
            return std::nullopt;
        return pixels * RENDER_BYTES_PER_PIXEL;
    } catch (...) {
        return std::nullopt;  // the render itself reports what is wrong with the file
    }
}

MarkedCopy render_marked_copy(const QString& src, const QString& wm_text, const QString& output_name,
                              const std::string& engine_mode, const watermark_codec::WatermarkSeeds& seeds)
{
    MarkedCopy copy;
    try {
        watermark_codec::EncodedMarkedImage marked =
            watermark_codec::encode_marked_image(src, output_name, wm_text, engine_mode, seeds);
        copy.payload = marked.mark.payload;
        copy.width = marked.mark.width;
        copy.height = marked.mark.height;
        // Must be read before the bytes are moved out on the next line.
        copy.encode_refused = marked.encoded.empty();
        copy.encoded = std::move(marked.encoded);
    } catch (...) {
        copy.error = std::current_exception();
    }
    return copy;
}

void stage_marked_copy(MarkedCopy& copy, const QString& output_path,
                       const std::function<QString(const QString&)>& fingerprint)
{
    if (!copy.ok())
        return;
    try {
        // A fresh random name, created exclusively (with the usual
        // permissions of a new file) and locked while this run holds it.
        const QFileInfo target(output_path);
        // Only a name collision is retried, with a new random number each time; attempts 0 to 16
        // make 17 tries at most. Any other error ends the loop at once.
        for (int attempt = 0; !copy.staged_file; ++attempt) {
            const QString candidate = target.dir().filePath(
                QStringLiteral(".%1.%2.tmp")
                    .arg(target.fileName())
                    .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
            std::error_code error;
            copy.staged_file = platform::StagedFile::create(candidate, error);
            if (copy.staged_file)
                copy.staged_path = candidate;
            else if (attempt >= 16 || error != std::errc::file_exists)
                throw write_failure(output_path, error);
        }
        if (copy.encoded.empty())
            throw IoError(("无法编码并保存图片: " + watermark_codec::detail::display_path(output_path)).toStdString());
        if (const std::error_code error = copy.staged_file->write_all(
                reinterpret_cast<const char*>(copy.encoded.data()), static_cast<qsizetype>(copy.encoded.size())))
            throw write_failure(output_path, error);
    } catch (...) {
        // Removal needs staged_path, so it comes before the path is cleared. The cleared path
        // later tells place_marked_copy that there is nothing to place.
        discard_marked_copy(copy);
        copy.staged_path.clear();
        copy.staged_file.reset();
        copy.error = std::current_exception();
        return;
    }
    copy.encoded = watermark_codec::EncodedBytes();
    // A failed fingerprint is kept apart from copy.error: the file is completely written, ok()
    // stays true and the copy can still be placed.
    try {
        copy.file_hash = fingerprint(copy.staged_path);
    } catch (...) {
        copy.hash_error = std::current_exception();
    }
}

QString place_marked_copy(const MarkedCopy& copy, const std::function<QString(qint64 counter)>& name_of,
                          const std::function<void(const QString&)>& before_place)
{
    if (copy.encode_refused || copy.staged_path.isEmpty())
        throw IoError(("无法编码并保存图片: " + watermark_codec::detail::display_path(name_of(1))).toStdString());
    // If the names for 1 and 2 exist, both are skipped and 3 is tried. The check merely saves
    // attempts; the placing call below is what guarantees that nothing is replaced.
    for (qint64 counter = 1;; ++counter) {
        const QString candidate = name_of(counter);
        if (path_entry_exists(candidate))
            continue;
        if (before_place)
            before_place(candidate);
        const std::error_code error = platform::place_without_replacing(copy.staged_path, candidate);
        if (!error)
            return candidate;
        // Taken since the check: the next number. Anything else is a real failure.
        if (error == std::errc::file_exists || path_entry_exists(candidate))
            continue;
        discard_marked_copy(copy);
        throw write_failure(candidate, error);
    }
}

// Leaves staged_path set, since the copy is const, and ignores the result of the removal, so a
// file that is already gone does no harm.
void discard_marked_copy(const MarkedCopy& copy)
{
    if (!copy.staged_path.isEmpty())
        QFile::remove(copy.staged_path);
}

const QRegularExpression& staged_copy_pattern()
{
    // Has to stay in step with the name built in stage_marked_copy:
    // ".a_encrypted_2.png.00000000000000ff.tmp" matches, because the number is padded to 16
    // lower-case hex digits. A name without "_encrypted" is left alone by the cleanup.
    static const QRegularExpression pattern(QStringLiteral("^\\..+_encrypted[^/]*\\.[0-9a-f]{16}\\.tmp$"));
    return pattern;
}

int remove_abandoned_staged_copies(const QString& folder)
{
    return platform::remove_abandoned_files(folder, staged_copy_pattern());
}

}  // namespace tessivo::gui::detail
