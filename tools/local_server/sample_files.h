#pragma once
// Small but well-formed certificate documents that the stand-in server
// hands out: a one-page PDF and PNG / JPEG images.
#include <string>

namespace tessivo::local_server {

// A one-page PDF whose page names the evidence identifier.
std::string certificate_pdf(const std::string& ev_id);
// A small picture encoded as PNG or JPEG.
std::string certificate_png();
std::string certificate_jpeg();

}  // namespace tessivo::local_server
