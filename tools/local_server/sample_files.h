#pragma once
// Small but well-formed certificate documents that the stand-in server
// hands out (a one-page PDF and PNG / JPEG images) and its dummy installer.
#include <string>

namespace tessivo::local_server {

// A one-page PDF whose page names the evidence identifier.
std::string certificate_pdf(const std::string& ev_id);
// A small picture encoded as PNG or JPEG.
std::string certificate_png();
std::string certificate_jpeg();
// A small stand-in for the installer of a new release (not a real program).
std::string installer_file();

}  // namespace tessivo::local_server
