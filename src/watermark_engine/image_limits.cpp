#include "watermark_engine/image_limits.h"

#include <system_error>

#include "utils/errors.h"

namespace tessivo::watermark_engine {

void check_image_limits(std::uint64_t file_bytes, const std::optional<HeaderDimensions>& dimensions,
                        const std::string& shown_name)
{
    if (file_bytes > MAX_IMAGE_FILE_BYTES)
        throw utils::image_file_too_large(shown_name, file_bytes);
    if (!dimensions)
        return;
    // Both sides below 2^32 in every format read, so the product cannot wrap;
    // a single side above the bound is refused on its own to be sure.
    const bool too_many = dimensions->width > MAX_IMAGE_PIXELS || dimensions->height > MAX_IMAGE_PIXELS
                          || dimensions->pixels() > MAX_IMAGE_PIXELS;
    if (too_many)
        throw ValueError("图片过大: " + shown_name + " (" + std::to_string(dimensions->width) + " x "
                         + std::to_string(dimensions->height) + " 像素, 上限 " + std::to_string(MAX_IMAGE_PIXELS)
                         + " 像素)");
}

std::optional<HeaderDimensions> check_image_file_limits(const std::filesystem::path& path,
                                                        const std::string& shown_name)
{
    std::error_code error;
    const std::uint64_t bytes = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    const auto header = read_header_dimensions(path);
    check_image_limits(bytes, header, shown_name);
    return header;
}

}  // namespace tessivo::watermark_engine
