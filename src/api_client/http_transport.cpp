/*
 * Performs HTTP exchanges through libcurl and holds the handle set-up that other transfers reuse.
 * CurlTransport::perform() parses the address, applies the common options, installs a guard for
 * cancel and deadline, adds headers and body, and then blocks until the exchange ends. The
 * callbacks can only tell libcurl to stop, so they leave the cause as flags in the BodySink and
 * the guard, which perform() reads afterwards to choose the error. Those objects live on its stack
 * and must last until the exchange is over.
 */
#include "api_client/http_transport.h"

#include "api_client/curl_options.h"
#include "api_client/transfer_error.h"
#include "api_client/url_parts.h"
#include "utils/app_version.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace tessivo::api_client {
namespace {

// The body of one reply, bounded by its decoded size.
struct BodySink {
    std::string* body = nullptr;
    long long limit = MAX_REPLY_BYTES;
    bool too_large = false;
};

size_t append_body(char* data, size_t size, size_t count, void* target)
{
    auto& sink = *static_cast<BodySink*>(target);
    const size_t n = size * count;
    // Tested before appending, so the body never grows past the limit: with a limit of 10 and 8
    // bytes held, a piece of 3 is refused and a piece of 2 fits.
    if (static_cast<long long>(sink.body->size() + n) > sink.limit) {
        sink.too_large = true;
        return 0;  // a count other than n ends the transfer
    }
    sink.body->append(data, n);
    return n;
}

int check_cancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& check = *static_cast<const CancelCheck*>(cancel);
    // An empty function means no cancel check. Any non-zero answer makes libcurl abort the
    // transfer.
    return check && check() ? 1 : 0;
}

int check_guard(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& guard = *static_cast<detail::TransferGuard*>(data);
    // The deadline bounds the wait for an answer: once the reply flows, only
    // the stall limit ends the exchange.
    if (guard.deadline && received == 0 && std::chrono::steady_clock::now() >= *guard.deadline) {
        guard.deadline_reached = true;
        return 1;
    }
    return guard.cancel && *guard.cancel && (*guard.cancel)() ? 1 : 0;
}

// Changes only ASCII letters, so the result does not depend on the locale.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Owns the handles of one exchange.
struct Exchange {
    CURL* easy = nullptr;
    CURLU* url = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    // Pointers stay null until their object is created, so perform() can return at any step and
    // free just what exists. The address goes last because the easy handle refers to it.
    ~Exchange()
    {
        if (mime)
            curl_mime_free(mime);
        if (headers)
            curl_slist_free_all(headers);
        if (easy)
            curl_easy_cleanup(easy);
        if (url)
            curl_url_cleanup(url);
    }
};

}  // namespace

namespace detail {

CURLU* parse_url(const std::string& url, std::string& scheme, std::string& error)
{
    // libcurl reads "http:///api/x" or "http:/h/x" as a host after too few
    // slashes; such an address names no host of its own and is refused.
    try {
        const UrlParts parts = split_url(url);
        if (parts.scheme.empty() || parts.netloc.empty()) {
            error = "Invalid URL: no host supplied";
            return nullptr;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    CURLU* handle = curl_url();
    if (!handle) {
        error = "out of memory";
        return nullptr;
    }
    // Without flags libcurl adds no default scheme and rejects schemes it does not support. From
    // here on each failing path must release the handle itself.
    if (const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        error = curl_url_strerror(rc);
        curl_url_cleanup(handle);
        return nullptr;
    }
    char* scheme_text = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme_text, 0) == CURLUE_OK && scheme_text) {
        scheme = lower(scheme_text);
        curl_free(scheme_text);
    }
    return handle;
}

void apply_common_options(CURL* h, CURLU* url, const std::string& scheme, double timeout,
                          char* error_buffer)
{
    // A time-out of 0 would make libcurl fall back to its own default connect limit, so zero,
    // negative and non-finite values become 1 ms.
    if (!std::isfinite(timeout) || timeout <= 0)
        timeout = 0.001;
    curl_easy_setopt(h, CURLOPT_CURLU, url);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    // Keeps libcurl from using signals for time-outs, which matters when transfers run in several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Relies on the lower-case scheme from parse_url(); with "HTTPS" the comparison would fail and
    // allow a redirect down to http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    static const std::string user_agent = std::string("Tessivo/") + utils::APP_VERSION;
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    // A time-out of t seconds: t to connect, then no more than t seconds without data.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000.0)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The stall limit takes whole seconds, so it is rounded up and at least 1: a time-out of 2.3 s
    // gives 2300 ms to connect and 3 s without data.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));
}

void set_cancel_check(CURL* h, const CancelCheck* cancel)
{
    if (cancel && *cancel) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_cancel);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancel);
    }
}

TransferError deadline_reached(const TransferGuard& guard)
{
    // Borrows the user text of an ordinary time-out and replaces only the detail, with the time
    // elapsed since set_transfer_guard() ran.
    TransferError error = describe_transfer_error(CURLE_OPERATION_TIMEDOUT, "");
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - guard.started);
    error.detail = "Operation timed out after " + std::to_string(elapsed.count()) +
                   " milliseconds (the request's time-out ran out)";
    return error;
}

bool set_transfer_guard(CURL* h, TransferGuard* guard)
{
    guard->started = std::chrono::steady_clock::now();
    if (guard->deadline) {
        // Rounds up, so 0.4 ms left still counts as 1 ms and the request goes out; only a deadline
        // already reached returns false.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*guard->deadline -
                                                                       std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
    }
    // libcurl calls the progress function only with NOPROGRESS at 0. These options share their
    // slots with set_cancel_check(), so a handle takes one or the other; the guard carries the
    // cancel check itself.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_guard);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, guard);
    return true;
}

}  // namespace detail

void global_http_init()
{
    static std::once_flag once;
    // Global set-up has to precede other libcurl use and must not run twice at once, which
    // call_once ensures for threads arriving together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::shared_ptr<HttpTransport> default_transport()
{
    static const std::shared_ptr<HttpTransport> transport = std::make_shared<CurlTransport>();
    return transport;
}

HttpResponse CurlTransport::perform(const HttpRequest& request)
{
    global_http_init();
    HttpResponse response;
    Exchange x;

    // Parse without guessing a scheme: an address without one is refused.
    std::string scheme;
    std::string parse_error;
    x.url = detail::parse_url(request.url, scheme, parse_error);
    if (!x.url) {
        const detail::TransferError error = detail::unusable_address(parse_error);
        response.error = error.text;
        response.error_detail = error.detail;
        return response;
    }
    x.easy = curl_easy_init();
    if (!x.easy) {
        response.error = response.error_detail = "cannot create an HTTP handle";
        return response;
    }
    CURL* h = x.easy;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    detail::apply_common_options(h, x.url, scheme, request.timeout_seconds, error_buffer);
    // A negative limit becomes 0, under which the first body byte ends the exchange.
    BodySink sink{&response.body, std::max(request.max_body_bytes, 0LL)};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    detail::TransferGuard guard{&request.cancel, request.deadline};
    if (!detail::set_transfer_guard(h, &guard)) {
        const detail::TransferError error = detail::deadline_passed();
        response.error = error.text;
        response.error_detail = error.detail;
        return response;
    }

    // curl_slist_append() copies the text, so the temporary string may go; the list itself must
    // last until the transfer ends, which x sees to.
    for (const auto& [name, value] : request.headers)
        x.headers = curl_slist_append(x.headers, (name + ": " + value).c_str());
    if (request.method == "POST") {
        // No "Expect: 100-continue" round trip before a body.
        x.headers = curl_slist_append(x.headers, "Expect:");
        // With parts present the request goes out as multipart, and request.body and
        // request.content_type are not used.
        if (!request.parts.empty()) {
            x.mime = curl_mime_init(h);
            for (const HttpFilePart& part : request.parts) {
                curl_mimepart* p = curl_mime_addpart(x.mime);
                curl_mime_name(p, part.name.c_str());
                curl_mime_data(p, part.content.data(), part.content.size());
                if (!part.file_name.empty())
                    curl_mime_filename(p, part.file_name.c_str());
                if (!part.content_type.empty())
                    curl_mime_type(p, part.content_type.c_str());
            }
            curl_easy_setopt(h, CURLOPT_MIMEPOST, x.mime);
        } else {
            if (!request.content_type.empty())
                x.headers = curl_slist_append(
                    x.headers, ("Content-Type: " + request.content_type).c_str());
            // The size must be set before the body is copied. Otherwise libcurl measures the text
            // up to its first zero byte and would cut binary content there.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        }
    } else if (request.method != "GET") {
        // Changes only the method word; request.body is not sent on this path.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (x.headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, x.headers);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        detail::TransferError error;
        // The flags come before rc: an oversized reply shows there only as a write error, and a
        // reached deadline only as an abort by the callback.
        if (sink.too_large)
            error = detail::reply_too_large(sink.limit);
        else if (guard.deadline_reached)
            error = detail::deadline_reached(guard);
        else
            error = detail::describe_transfer_error(rc, error_buffer);
        // True for the guard's deadline and for libcurl's own limits, but not for a cancel.
        response.timed_out = guard.deadline_reached || rc == CURLE_OPERATION_TIMEDOUT;
        response.error = error.text;
        response.error_detail = error.detail;
        response.body = std::string();  // gives the memory of a large body back
        return response;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* content_type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        response.content_type = content_type;
    // Means that the exchange completed, not that the server agreed: a 404 also arrives with ok
    // set, so callers must look at status.
    response.ok = true;
    response.status = status;
    return response;
}

}  // namespace tessivo::api_client
