#pragma once
// What a failed HTTP exchange tells the user and what it leaves for the log
// (internal): a short Chinese reason for the common failures, and libcurl's
// own text as the detail.
#include <curl/curl.h>

#include <string>

namespace tessivo::api_client::detail {

struct TransferError {
    std::string text;    // for the user: a short reason, else the library's text
    std::string detail;  // the library's text, for log lines
};

TransferError describe_transfer_error(CURLcode code, const char* error_buffer);
// A reply body that grew past limit bytes once decoded.
TransferError reply_too_large(long long limit);
// A request whose operation ran out of time before it could be sent.
TransferError deadline_passed();
// An address that cannot be used, with the parser's reason.
TransferError unusable_address(const std::string& reason);
// "8 MiB" for whole mebibytes, else the number of bytes.
std::string size_limit_text(long long bytes);

}  // namespace tessivo::api_client::detail
