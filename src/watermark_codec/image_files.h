#pragma once
// Image files for any path: the bytes are read and written by Qt and decoded
// or encoded in memory by OpenCV, so paths with non-ASCII characters work on
// every platform. Images are 8-bit B, G, R arrays, height x width x 3.
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

namespace tessivo::watermark_codec {

// An image size, always (width, height).
struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// Decodes the file as a three-channel colour image. Throws NotFoundError
// "找不到图片文件: " (no regular file) or "图片文件为空或无法读取: " (empty),
// each followed by the path, or "无法解码图片 <path>：图片格式不受支持或已损坏"
// (not an image, or one the decoder refuses; its own text is the error's
// detail); IoError "无法读取图片文件 <path>：<reason>" when the file cannot be
// read (utils/file_error_reason.h; the system's text is the detail);
// ValueError "图片过大: ..." past the limits of image_limits.h, before the
// file is read whole or decoded. A file whose header does not tell its size
// (watermark_engine/image_header.h) counts as not an image.
cv::Mat imread_bgr(const QString& file_path);
// The same as imread_bgr.
cv::Mat load_bgr_image(const QString& file_path);
// Encodes img in the format the file's suffix selects (PNG without suffix),
// with the encoder's defaults, and replaces the file atomically. A non-8-bit
// array is rounded and limited to 0..255 first. Missing parent folders are
// created. Throws IoError "无法写入 <path>：<reason>" or
// "无法创建文件夹 <path>：<reason>" (the system's text is the detail), or
// OpenCV's own error for a suffix it cannot encode.
void imwrite_bgr(const QString& file_path, const cv::Mat& img);
// The bytes of an encoded image as the encoder leaves them (no copy of a
// marked photograph's tens of megabytes on the way to the file).
using EncodedBytes = std::vector<unsigned char>;
// img encoded as imwrite_bgr writes it for file_path; empty when the encoder
// refuses the image, OpenCV's own error for a suffix it cannot encode. Takes
// img by value, so that a caller who moves its array in frees it as soon as
// the 8-bit copy exists.
EncodedBytes encode_bgr(const QString& file_path, cv::Mat img);
// Replaces the file atomically with bytes that encode_bgr gave for it,
// creating missing parent folders; the errors of imwrite_bgr, empty bytes
// being the encoder's refusal.
void write_encoded_image(const QString& file_path, const EncodedBytes& encoded);
// Size of the decoded image, read from the file's header without decoding;
// the errors of imread_bgr, except that damage past the header goes
// unnoticed.
ImageSize read_image_dimensions(const QString& file_path);
// Linear resize to (width, height). Returns img itself when either value is
// not positive or when img already has that size.
cv::Mat resize_bgr_to_dimensions(const cv::Mat& img, int width, int height);

namespace detail {
// The path as the messages show it: native separators, repeated separators,
// "." components and a trailing separator removed.
QString display_path(const QString& path);
// Encoder extension for a file name: ".jpg", ".png", ".bmp", ".webp", any
// other suffix lower-cased, or ".png" when there is none.
QString encoder_extension(const QString& file_path);
// imread_bgr with the decoder flags given (cv::IMREAD_REDUCED_COLOR_8 decodes
// at an eighth of the size where the format allows it), the same checks
// and errors.
cv::Mat decode_image_file(const QString& file_path, int imread_flags);
}  // namespace detail

}  // namespace tessivo::watermark_codec
