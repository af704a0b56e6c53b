#pragma once
// The largest image file the application reads into memory, and the error
// that refuses a larger one. Header-only and free of Qt, so that the
// watermark engine, which links nothing else of ours, shares it with the
// server client.
#include <cstdint>
#include <string>

#include "utils/errors.h"

namespace tessivo::utils {

inline constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = 256ULL * 1024 * 1024;

// ValueError "图片过大: <shown_name> (<file_bytes> 字节, 上限 <limit> 字节)".
inline ValueError image_file_too_large(const std::string& shown_name, std::uint64_t file_bytes)
{
    return ValueError("图片过大: " + shown_name + " (" + std::to_string(file_bytes) + " 字节, 上限 "
                      + std::to_string(MAX_IMAGE_FILE_BYTES) + " 字节)");
}

}  // namespace tessivo::utils
