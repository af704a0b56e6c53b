#include "watermark_codec/image_files.h"

#include "utils/bounded_read.h"
#include "utils/errors.h"
#include "utils/file_error_reason.h"
#include "watermark_codec/image_limits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace tessivo::watermark_codec {

namespace detail {

QString display_path(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral(".");
    const QString slashed = QDir::fromNativeSeparators(path);
    const bool absolute = slashed.startsWith(QLatin1Char('/'));
    QStringList kept;
    const QStringList parts = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        kept.append(part);
    }
    QString joined = kept.join(QLatin1Char('/'));
    if (absolute)
        joined.prepend(QLatin1Char('/'));
    if (joined.isEmpty())
        joined = QStringLiteral(".");
    return QDir::toNativeSeparators(joined);
}

static QString file_suffix(const QString& file_path)
{
    QString name = QDir::fromNativeSeparators(file_path);
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // From the last dot on; none when there is no dot or the only one leads
    // the name. A name ending in a dot has the suffix ".", which no encoder
    // takes.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

QString encoder_extension(const QString& file_path)
{
    const QString suffix = file_suffix(file_path).toLower();
    if (suffix.isEmpty())
        return QStringLiteral(".png");
    if (suffix == QLatin1String(".jpeg"))
        return QStringLiteral(".jpg");
    return suffix;
}

}  // namespace detail

namespace {

std::string message_with_path(const char* prefix, const QString& path)
{
    return (QString::fromUtf8(prefix) + detail::display_path(path)).toStdString();
}

// "<action> <path>：<reason>", the reason in our words; the system's own
// text, which alone does not say which file failed, is the detail.
IoError file_failure(const char* action, const QString& path, const QString& system_text,
                     utils::FileAccess access)
{
    const QString reason = utils::file_error_reason_of_text(system_text, access);
    return IoError((QString::fromUtf8(action) + QLatin1Char(' ') + detail::display_path(path) +
                    QStringLiteral("：") + reason).toStdString(),
                   system_text.toStdString());
}

IoError file_failure(const char* action, const QString& path, const std::error_code& code,
                     utils::FileAccess access)
{
    return IoError((QString::fromUtf8(action) + QLatin1Char(' ') + detail::display_path(path) +
                    QStringLiteral("：") + utils::file_error_reason(code, access)).toStdString(),
                   code.message());
}

// Whatever the decoder refuses, the message is the same: the file and what
// it means for the user. The decoder's own text is the detail.
NotFoundError undecodable(const QString& path, const std::string& decoder_text = {})
{
    return NotFoundError((QStringLiteral("无法解码图片 ") + detail::display_path(path) +
                          QStringLiteral("：图片格式不受支持或已损坏")).toStdString(),
                         decoder_text);
}

// Rounds every sample to the nearest integer and limits it to 0..255, in row
// strips on OpenCV's worker threads (a marked photograph has tens of millions
// of samples).
cv::Mat to_eight_bit(const cv::Mat& img)
{
    cv::Mat out(img.rows, img.cols, CV_MAKETYPE(CV_8U, img.channels()));
    if (img.empty())
        return out;
    cv::parallel_for_(cv::Range(0, img.rows), [&](const cv::Range& rows) {
        img.rowRange(rows).convertTo(out.rowRange(rows), CV_8U);
    }, std::max(1, img.rows / 64));
    return out;
}

}  // namespace

namespace {

// Opens an existing, non-empty image file for reading, with the errors every
// reader shares.
void open_image_file(QFile& file, const QString& file_path)
{
    const QFileInfo info(file_path);
    if (file_path.isEmpty() || !info.isFile())
        throw NotFoundError(message_with_path("找不到图片文件: ", file_path));
    if (!file.open(QIODevice::ReadOnly))
        throw file_failure("无法读取图片文件", file_path, file.errorString(), utils::FileAccess::Read);
    if (file.size() == 0)
        throw NotFoundError(message_with_path("图片文件为空或无法读取: ", file_path));
}

}  // namespace

namespace detail {

cv::Mat decode_image_file(const QString& file_path, int imread_flags)
{
    QFile file(file_path);
    open_image_file(file, file_path);
    // The size bounds the read; the header is checked below, in the bytes
    // decoded. Reads at most one byte past the limit, so a file that grows
    // after the check is refused as well instead of being read whole.
    watermark_engine::check_image_limits(static_cast<std::uint64_t>(file.size()), std::nullopt,
                                         detail::display_path(file_path).toStdString());
    const QByteArray bytes = utils::read_at_most(file, static_cast<qint64>(MAX_IMAGE_FILE_BYTES) + 1);
    if (file.error() != QFileDevice::NoError)
        throw file_failure("无法读取图片文件", file_path, file.errorString(), utils::FileAccess::Read);
    if (bytes.isEmpty())
        throw NotFoundError(message_with_path("图片文件为空或无法读取: ", file_path));
    // The header is checked in memory, where it is the one decoded, whatever
    // happens to the file meanwhile. Every format the decoder reads has a
    // header known here: a file whose size cannot be told is not decoded at
    // all.
    const auto header = watermark_engine::read_header_dimensions(
        reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    if (!header)
        throw undecodable(file_path);
    watermark_engine::check_image_limits(static_cast<std::uint64_t>(bytes.size()), header,
                                         detail::display_path(file_path).toStdString());
    const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8UC1,
                         const_cast<char*>(bytes.constData()));
    cv::Mat img;
    try {
        img = cv::imdecode(buffer, imread_flags);
    } catch (const cv::Exception& error) {
        // A header the decoder does not take after all (a BMP a million
        // pixels wide, say): an assertion of its own, in its own words.
        throw undecodable(file_path, error.what());
    }
    if (img.empty())
        throw undecodable(file_path);
    return img;
}

}  // namespace detail

cv::Mat imread_bgr(const QString& file_path)
{
    return detail::decode_image_file(file_path, cv::IMREAD_COLOR);
}

cv::Mat load_bgr_image(const QString& file_path)
{
    return imread_bgr(file_path);
}

namespace {

void create_parent_folder(const QString& file_path)
{
    const QString parent = QFileInfo(file_path).absolutePath();
    try {
        std::filesystem::create_directories(std::filesystem::path(parent.toStdU16String()));
    } catch (const std::filesystem::filesystem_error& e) {
        throw file_failure("无法创建文件夹", parent, e.code(), utils::FileAccess::Write);
    }
}

// Replaces the file atomically with the encoded image; no bytes are the
// encoder's refusal.
void save_encoded_image(const QString& file_path, const EncodedBytes& encoded)
{
    if (encoded.empty())
        throw IoError(message_with_path("无法编码并保存图片: ", file_path));

    QSaveFile out(file_path);
    const auto write_failed = [&] {
        return file_failure("无法写入", file_path, out.errorString(), utils::FileAccess::Write);
    };
    // Unbuffered, so that a full disk fails the write: a buffered QSaveFile
    // flushes its last bytes in commit() and renames even when that failed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw write_failed();
    const auto size = static_cast<qint64>(encoded.size());
    if (out.write(reinterpret_cast<const char*>(encoded.data()), size) != size)
        throw write_failed();
    if (!out.commit())
        throw write_failed();
}

}  // namespace

EncodedBytes encode_bgr(const QString& file_path, cv::Mat img)
{
    if (img.depth() != CV_8U)
        img = to_eight_bit(img);
    EncodedBytes encoded;
    const std::string ext = detail::encoder_extension(file_path).toStdString();
    if (!cv::imencode(ext, img, encoded))
        return {};
    return encoded;
}

void imwrite_bgr(const QString& file_path, const cv::Mat& img)
{
    create_parent_folder(file_path);
    save_encoded_image(file_path, encode_bgr(file_path, img));
}

void write_encoded_image(const QString& file_path, const EncodedBytes& encoded)
{
    create_parent_folder(file_path);
    save_encoded_image(file_path, encoded);
}

ImageSize read_image_dimensions(const QString& file_path)
{
    QFile file(file_path);
    open_image_file(file, file_path);
    const auto header = read_header_dimensions(file);
    if (file.error() != QFileDevice::NoError)
        throw file_failure("无法读取图片文件", file_path, file.errorString(), utils::FileAccess::Read);
    watermark_engine::check_image_limits(static_cast<std::uint64_t>(file.size()), header,
                                         detail::display_path(file_path).toStdString());
    // A header declaring no pixels is no image either: the decoder refuses it.
    if (!header || header->pixels() == 0)
        throw undecodable(file_path);
    return {static_cast<int>(header->width), static_cast<int>(header->height)};
}

cv::Mat resize_bgr_to_dimensions(const cv::Mat& img, int width, int height)
{
    if (width <= 0 || height <= 0)
        return img;
    if (img.cols == width && img.rows == height)
        return img;
    cv::Mat out;
    cv::resize(img, out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    return out;
}

}  // namespace tessivo::watermark_codec
