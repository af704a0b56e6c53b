#pragma once
// The identity of this installation towards the remote services: a random
// identifier made once and kept in config.json, sent in a request header so
// the server can tell whose tasks, lists and applications it holds. It never
// goes into a URL or a log line.
#include <string>

namespace tessivo::api_client {

inline constexpr const char* CLIENT_ID_HEADER = "X-Tessivo-Client";
inline constexpr const char* CLIENT_ID_CONFIG_KEY = "client_id";

// The stored identifier; creates and stores one when there is none (or the
// stored value is unusable). Concurrent first calls agree on one identifier.
// When the settings cannot be written, an identifier made for this process
// is used until they can.
std::string client_identity();

}  // namespace tessivo::api_client
