#include "gui/workers/marked_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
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
// words, the system's own text as the detail.
IoError write_failure(const QString& path, const QString& system_text)
{
    return IoError(
        write_failure_text(path, utils::file_error_reason_of_text(system_text, utils::FileAccess::Write)).toStdString(),
        system_text.toStdString());
}

IoError write_failure(const QString& path, const std::error_code& code)
{
    return IoError(write_failure_text(path, utils::file_error_reason(code, utils::FileAccess::Write)).toStdString(),
                   code.message());
}

}  // namespace

std::optional<qint64> render_memory_estimate(const QString& src)
{
    try {
        const watermark_codec::ImageSize size = watermark_codec::read_image_dimensions(src);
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
        copy.encode_refused = marked.encoded.isEmpty();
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
        // permissions of a new file); QSaveFile then fills it completely or
        // not at all.
        const QFileInfo target(output_path);
        for (int attempt = 0; copy.staged_path.isEmpty(); ++attempt) {
            const QString candidate = target.dir().filePath(
                QStringLiteral(".%1.%2.tmp")
                    .arg(target.fileName())
                    .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
            QFile holder(candidate);
            if (holder.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                copy.staged_path = candidate;
            else if (attempt >= 16 || !path_entry_exists(candidate))
                throw write_failure(output_path, holder.errorString());
        }

        try {
            watermark_codec::write_encoded_image(copy.staged_path, copy.encoded);
        } catch (const Error& error) {
            // Its message names the temporary file, which the user never
            // sees: the copy is reported under its own name.
            if (error.kind() != ErrorKind::Io || error.detail().empty())
                throw;
            throw write_failure(output_path, QString::fromStdString(error.detail()));
        }
    } catch (...) {
        discard_marked_copy(copy);
        copy.staged_path.clear();
        copy.error = std::current_exception();
        return;
    }
    copy.encoded = QByteArray();
    try {
        copy.file_hash = fingerprint(copy.staged_path);
    } catch (...) {
        copy.hash_error = std::current_exception();
    }
}

void place_marked_copy(const MarkedCopy& copy, const QString& dest)
{
    if (copy.encode_refused || copy.staged_path.isEmpty())
        throw IoError(("无法编码并保存图片: " + watermark_codec::detail::display_path(dest)).toStdString());
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(copy.staged_path.toStdU16String()),
                            std::filesystem::path(dest.toStdU16String()), error);
    if (error) {
        discard_marked_copy(copy);
        throw write_failure(dest, error);
    }
}

void discard_marked_copy(const MarkedCopy& copy)
{
    if (!copy.staged_path.isEmpty())
        QFile::remove(copy.staged_path);
}

}  // namespace tessivo::gui::detail
