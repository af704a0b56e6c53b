/*
 * Reads images through OpenCV and replaces files on disk by a single rename. Reading checks the
 * header limits first, then decodes, then narrows deeper samples to 8 bits. Writing goes from
 * encoding in memory through a newly created sibling file to the rename, so a failure on the way
 * leaves the target as it was.
 */
#include "watermark_engine/detail/image_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "utils/errors.h"
#include "watermark_engine/image_limits.h"

namespace tessivo::watermark_engine::detail {

namespace {

std::string random_suffix()
{
    // Each thread seeds its own generator, so concurrent writers need no lock here.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text = ".tmp-";
    for (int i = 0; i < 10; ++i)
        text += digits[generator() % 36];
    return text;
}

}  // namespace

cv::Mat read_image_file(const std::string& filename, int flags)
{
    // Every format the decoder reads has a header known here: a file whose
    // size cannot be told is not decoded at all.
    if (!check_image_file_limits(std::filesystem::path(filename), filename))
        return {};
    cv::Mat image = cv::imread(filename, flags);
    if (image.empty() || image.depth() == CV_8U)
        return image;
    if (image.depth() == CV_16U) {
        cv::Mat reduced(image.size(), CV_MAKETYPE(CV_8U, image.channels()));
        const int count = image.cols * image.channels();
        for (int r = 0; r < image.rows; ++r) {
            const auto* in = image.ptr<std::uint16_t>(r);
            auto* out = reduced.ptr<std::uint8_t>(r);
            // Keeping the high byte truncates rather than rounds: 65535 becomes 255, 256 becomes 1
            // and 255 becomes 0.
            for (int k = 0; k < count; ++k)
                out[k] = static_cast<std::uint8_t>(in[k] >> 8);
        }
        return reduced;
    }
    throw ValueError("image file '" + filename + "' has samples that are not 8 or 16 bits deep");
}

void write_image_file(const std::string& filename, const cv::Mat& image, const std::vector<int>& params)
{
    namespace fs = std::filesystem;
    const fs::path target(filename);
    const std::string extension = target.extension().string();
    if (image.empty())
        throw IoError("cannot write an empty image to '" + filename + "'");

    std::vector<unsigned char> encoded;
    // imencode selects the encoder from the extension exactly as imwrite does
    // and raises OpenCV's error for an extension it does not know.
    if (!cv::imencode(extension, image, encoded, params))
        throw IoError("could not encode the image for '" + filename + "'");

    // The temporary file sits in the target's own folder because a rename cannot be relied on
    // across file systems.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::path temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = folder / (target.filename().string() + random_suffix());
        // The x flag makes fopen fail when the name exists, so no other file is overwritten; a new
        // suffix is then tried, up to 16 times.
        file = std::fopen(temporary.string().c_str(), "wbx");
    }
    if (!file)
        throw IoError("could not write image file '" + filename + "': " + std::strerror(errno));

    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    std::string reason = written ? std::string() : std::strerror(errno);
    // Buffered data may leave the process only in fclose, so its result counts as part of the
    // write and is needed before the rename.
    const bool closed = std::fclose(file) == 0;
    if (written && !closed)
        reason = std::strerror(errno);
    std::error_code error;
    if (written && closed) {
        fs::rename(temporary, target, error);
        if (!error)
            return;
        reason = error.message();
    }
    // A failed write, close or rename ends here; the reason is already saved, because this call
    // reuses error.
    fs::remove(temporary, error);
    throw IoError("could not write image file '" + filename + "': " + reason);
}

}  // namespace tessivo::watermark_engine::detail
