#pragma once
// The application's version: shown to users and sent to the server.

namespace tessivo::utils {

inline constexpr const char* APP_VERSION = "1.1.0";

}  // namespace tessivo::utils
