#pragma once
// The HTTP exchange under the server client: a plain request and reply
// description and an interface that performs one exchange. CurlTransport is
// the real one; tests substitute their own to see what would be sent.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessivo::api_client {

// Largest decoded reply body a JSON exchange accepts.
inline constexpr long long MAX_REPLY_BYTES = 8LL * 1024 * 1024;

// Returns true when the transfer in progress should be abandoned.
using CancelCheck = std::function<bool()>;

// The moment by which an exchange must have ended.
using Deadline = std::chrono::steady_clock::time_point;

struct HttpFilePart {
    std::string name;          // form field name
    std::string file_name;
    std::string content_type;
    std::string content;       // bytes
};

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // complete, query included
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;            // the body of a POST without parts
    std::string content_type;    // of body
    std::vector<HttpFilePart> parts;  // a multipart/form-data body when not empty
    // Bounds the connection set-up and every wait for data, not the whole exchange.
    double timeout_seconds = 10.0;
    // When set, an exchange whose reply has not begun by then ends as a
    // time-out, whatever timeout_seconds would still allow; one that is
    // already past fails at once without sending anything. A reply that is
    // flowing is never cut by it, only by the stall limit. The server client
    // gives every exchange of one operation the same deadline, so that the
    // operation's time-out bounds the waiting of all its candidate paths.
    std::optional<Deadline> deadline;
    // A reply body that grows past this size once decoded ends the exchange.
    long long max_body_bytes = MAX_REPLY_BYTES;
    CancelCheck cancel;
};

struct HttpResponse {
    bool ok = false;       // false: the exchange itself failed (see error)
    long status = 0;       // HTTP status of the final reply
    std::string body;      // decompressed body bytes
    std::string content_type;
    std::string error;         // why the exchange failed, in words for the user
    std::string error_detail;  // the HTTP library's own text of it, for log lines
    // The exchange failed because the server did not answer in time (a
    // connection, reply or stall time-out, or the deadline).
    bool timed_out = false;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse perform(const HttpRequest& request) = 0;
};

// libcurl: TLS verification on, http and https only (an https address never
// follows a redirect to plain http), at most 30 redirects, any content
// encoding libcurl can decode, proxy settings of the environment. A body that
// decodes to more than the request's max_body_bytes ends the exchange as a
// failure ("服务器回复过大…").
class CurlTransport : public HttpTransport {
public:
    HttpResponse perform(const HttpRequest& request) override;
};

// The transport that clients use when none is given.
std::shared_ptr<HttpTransport> default_transport();

// Global libcurl set-up; call once from main before other threads start.
// Safe to call again (later calls do nothing).
void global_http_init();

}  // namespace tessivo::api_client
