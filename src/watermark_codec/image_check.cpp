#include "watermark_codec/image_check.h"

#include "utils/bounded_read.h"
#include "utils/errors.h"
#include "utils/image_file_limit.h"
#include "watermark_codec/image_limits.h"

#include <QFile>
#include <opencv2/imgcodecs.hpp>

namespace tessivo::watermark_codec {

namespace {

NotFoundError undecodable(const QString& path, const std::string& decoder_text = {})
{
    return NotFoundError((QStringLiteral("无法解码图片 ") + detail::display_path(path) +
                          QStringLiteral("：图片格式不受支持或已损坏")).toStdString(),
                         decoder_text);
}

}  // namespace

ImageSize check_image_decodes(const QString& file_path)
{
    // Header, size limits and the usual file errors first, before anything is read whole.
    const ImageSize size = read_image_dimensions(file_path);
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        throw undecodable(file_path, file.errorString().toStdString());
    const QByteArray bytes = utils::read_at_most(file, static_cast<qint64>(MAX_IMAGE_FILE_BYTES) + 1);
    if (file.error() != QFileDevice::NoError || bytes.isEmpty())
        throw undecodable(file_path, file.errorString().toStdString());
    if (static_cast<std::uint64_t>(bytes.size()) > MAX_IMAGE_FILE_BYTES)  // grew since the header was read
        throw utils::image_file_too_large(detail::display_path(file_path).toStdString(),
                                          static_cast<std::uint64_t>(bytes.size()));
    const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.constData()));
    cv::Mat decoded;
    try {
        decoded = cv::imdecode(buffer, cv::IMREAD_REDUCED_COLOR_8);
    } catch (const cv::Exception& error) {
        throw undecodable(file_path, error.what());
    }
    if (decoded.empty())
        throw undecodable(file_path);
    return size;
}

}  // namespace tessivo::watermark_codec
