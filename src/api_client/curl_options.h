#pragma once
// Handle set-up shared by every libcurl exchange of the client (internal).
#include "api_client/http_transport.h"
#include "api_client/transfer_error.h"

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

// What may end a transfer early: a cancel request, and the deadline of the
// operation it belongs to.
struct TransferGuard {
    const CancelCheck* cancel = nullptr;
    std::optional<Deadline> deadline;
    bool deadline_reached = false;  // set when the guard ended the transfer for its deadline
    std::chrono::steady_clock::time_point started;  // when the transfer was set up
};

// What a transfer that the guard ended at its deadline tells the user and the log.
TransferError deadline_reached(const TransferGuard& guard);

// Ends the transfer at the guard's deadline while no byte of the reply has
// arrived (the progress callback checks it), or when its cancel check
// answers true. The guard must outlive the transfer. False when the
// deadline has passed already: nothing should be sent then.
bool set_transfer_guard(CURL* handle, TransferGuard* guard);

}  // namespace tessivo::api_client::detail
