/*
 * Connects Qt files and paths to the engine's header parser and limit checks. An open QFile is
 * handed over as a callback that reads n bytes at an offset.
 */
#include "watermark_codec/image_limits.h"

#include <QFile>
#include <filesystem>

#include "watermark_codec/image_files.h"

namespace tessivo::watermark_codec {

namespace {

std::string shown(const QString& path)
{
    return detail::display_path(path).toStdString();
}

}  // namespace

std::optional<watermark_engine::HeaderDimensions> read_header_dimensions(QFile& file)
{
    return watermark_engine::read_header_dimensions(
        [&file](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
            // A failed seek or read is reported as zero bytes, so the parser cannot tell it from a
            // short file; read_image_dimensions checks file.error() afterwards for that reason.
            if (!file.seek(static_cast<qint64>(offset)))
                return 0;
            const qint64 got = file.read(reinterpret_cast<char*>(out), static_cast<qint64>(n));
            return got < 0 ? 0 : static_cast<std::size_t>(got);
        });
}

void check_image_file_limits(const QString& path)
{
    watermark_engine::check_image_file_limits(std::filesystem::path(path.toStdU16String()), shown(path));
}

}  // namespace tessivo::watermark_codec
