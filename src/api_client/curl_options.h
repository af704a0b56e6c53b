#pragma once
// Handle set-up shared by every libcurl exchange of the client (internal).
#include "api_client/http_transport.h"

#include <curl/curl.h>

#include <string>

namespace tessivo::api_client::detail {

// Parses url without guessing a scheme; an address without "//" and a
// non-empty authority after its scheme is refused. Returns the handle (owned
// by the caller) and the lower-case scheme, or null with error set.
CURLU* parse_url(const std::string& url, std::string& scheme, std::string& error);

// TLS verification, http/https only (no https-to-http redirect), at most 30
// redirects, any content encoding, user agent, and the time-out as a connect
// limit plus a stall limit.
void apply_common_options(CURL* handle, CURLU* url, const std::string& scheme, double timeout,
                          char* error_buffer);

// Lets the transfer be abandoned when cancel answers true (cancel must outlive it).
void set_cancel_check(CURL* handle, const CancelCheck* cancel);

}  // namespace tessivo::api_client::detail
