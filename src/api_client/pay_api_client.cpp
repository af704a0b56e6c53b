/*
 * Builds the HTTP request of each server operation, passes it through send to the transport, and
 * turns the answer into the server's JSON object, a failure object made here, an empty optional or
 * an exception, depending on the operation. Operations with several candidate addresses set one
 * deadline before their loop, try the first address regardless of it, and go on to later ones only
 * while time is left. The methods are const and share just the address, time-out and transport set
 * by the constructor, so they can be called in any order.
 */
#include "api_client/pay_api_client.h"

#include "api_client/client_identity.h"
#include "api_client/update_check.h"
#include "utils/app_config.h"
#include "utils/bounded_read.h"
#include "utils/errors.h"
#include "utils/image_file_limit.h"
#include "utils/json_helpers.h"
#include "utils/text_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#ifndef TESSIVO_DEFAULT_SERVER_URL
// Has to be a string literal, because DEFAULT_UPDATE_CHECK_URL appends its path by literal
// concatenation. It should not end in a slash, or that address would contain two in a row.
#define TESSIVO_DEFAULT_SERVER_URL "https://api.tessivo.com"
#endif

namespace tessivo::api_client {

const char* const DEFAULT_VERIFY_API_URL = TESSIVO_DEFAULT_SERVER_URL;
const char* const DEFAULT_UPDATE_CHECK_URL = TESSIVO_DEFAULT_SERVER_URL "/api/check_update";

namespace {

// A lower bound, not a fixed value: the default client time-out of 10 seconds becomes 30 for an
// upload, while a client made with 45 keeps 45.
constexpr double UPLOAD_MIN_TIMEOUT = 30.0;
// The slowest upload a tracing submission still waits for: its deadline
// grows with the image, so that a large photograph on a slow line that
// keeps sending is not cut off (the stall limits still end a dead one).
constexpr double UPLOAD_SLOWEST_BYTES_PER_SECOND = 64.0 * 1024;
// Lower bound for task queries and the task history, applied in the same way: 10 becomes 15, 20
// stays 20.
constexpr double TASK_MIN_TIMEOUT = 15.0;
const char* const NETWORK_FAILED = "网络请求失败: ";
const char* const NOT_JSON = "非 JSON 响应";
const char* const BAD_FORMAT = "响应格式无效";

std::string trimmed(const QString& text)
{
    return utils::strip_text(text).toStdString();
}

// The candidate suffixes start with a slash, so the base must not end in one. Every trailing slash
// goes, and a text of slashes alone becomes empty.
std::string strip_trailing_slashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// The first n code points of a reply body read as UTF-8.
std::string body_prefix(const std::string& body, qsizetype n)
{
    // The whole body is decoded before it is cut, so the cut cannot fall inside a multi-byte
    // character. Bytes that are not valid UTF-8 become replacement characters, which keeps a
    // binary body usable as message text.
    const QString text = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
    return utils::left_code_points(text, n).toStdString();
}

// A reply body as JSON; a body nested deeper than any reply needs counts as no JSON.
std::optional<Json> parse_json(const std::string& body)
{
    return utils::parse_bounded_json(body);
}

// JSON text of a request body: members in insertion order, pure ASCII.
std::string ascii_json(const Json& value)
{
    // With the replace handler, a string holding invalid UTF-8 is written with a replacement
    // character; the default handler would throw here.
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

bool code_is_200(const Json& reply)
{
    // The comparison as double accepts 200 and 200.0 alike. A code sent as the string "200" is no
    // number and does not count as success.
    const Json& code = utils::json_member(reply, "code");
    return code.is_number() && code.get<double>() == 200.0;
}

Json failure(int code, const char* message_key, const std::string& message)
{
    // The key differs by operation: evidence and application replies carry their text under
    // "message", task queries and the history under "msg".
    return Json{{"code", code}, {message_key, message}};
}

// A reply made for a request that failed on the network: the user's text
// after the prefix, and the HTTP library's own text under "detail" for logs.
Json network_failure(const char* message_key, const std::string& message, const std::string& detail)
{
    Json reply = failure(-1, message_key, message);
    // is_network_failure tells the two kinds of -1 replies apart by this member, so it must be
    // absent when the server did answer but sent nothing usable.
    if (!detail.empty())
        reply["detail"] = detail;
    return reply;
}

std::string shown_path(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

// Last component of a path; "upload.jpg" when it is empty.
std::string upload_file_name(const QString& path)
{
    QString normalized = path;
#ifdef _WIN32
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole text.
    // "pics/a.png" gives "a.png", and "pics/" gives an empty name, which is then replaced.
    const QString name = normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? std::string("upload.jpg") : name.toStdString();
}

// The bytes of an image to upload. Larger files than the image limit are
// refused before they are read into memory. The buffer read into is freed
// when this returns, so it is not kept beside the request's copy while the
// request is sent.
std::string read_upload_image(const QString& path)
{
    QFile file(path);
    // Captures the file by reference, so the error text is the one current when the lambda is
    // called, not when it is defined.
    const auto read_failed = [&] {
        return RuntimeError("无法读取图片文件: " + shown_path(path) + " (" + file.errorString().toStdString() + ")");
    };
    if (!file.open(QIODevice::ReadOnly))
        throw read_failed();
    const auto limit = static_cast<qint64>(utils::MAX_IMAGE_FILE_BYTES);
    if (file.size() > limit)
        throw utils::image_file_too_large(shown_path(path), static_cast<std::uint64_t>(file.size()));
    // One byte more than the limit is requested, so that an oversized file can be told from one of
    // exactly the limit, which is still accepted.
    const QByteArray bytes = utils::read_at_most(file, limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw read_failed();
    if (bytes.size() > limit)  // grew after the size check; its size now
        throw utils::image_file_too_large(shown_path(path),
                                          static_cast<std::uint64_t>(std::max<qint64>(file.size(), bytes.size())));
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The reply of an evidence request: the object received, or one made here.
Json evidence_reply(const HttpResponse& response)
{
    // The HTTP status does not decide anything here: an object that arrives with status 500 is
    // returned unchanged. The status is used only as the code of a reply made here, so a 502 with
    // an HTML page gives code 502 and the first 500 code points of the page as message.
    if (!response.ok)
        return network_failure("message", NETWORK_FAILED + response.error, response.error_detail);
    const std::optional<Json> value = parse_json(response.body);
    if (!value) {
        const std::string text = body_prefix(response.body, 500);
        return failure(static_cast<int>(response.status), "message", text.empty() ? NOT_JSON : text);
    }
    if (value->is_object())
        return *value;
    Json reply = failure(static_cast<int>(response.status), "message", BAD_FORMAT);
    // Valid JSON of another kind, such as an array, is kept under "data" so that the caller can
    // still see what came.
    reply["data"] = *value;
    return reply;
}

// The moment by which an operation with this time-out must have ended.
Deadline deadline_after(double seconds)
{
    // Zero, negative, infinite and NaN time-outs all become one millisecond. The finiteness test
    // is needed because NaN would pass the comparison with zero and reach the integer conversion
    // below.
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = 0.001;
    // The cap of 24 hours keeps the conversion to clock ticks in range: with nanosecond ticks,
    // 1e12 seconds would be 1e21, beyond a 64-bit integer.
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(std::min(seconds, 24.0 * 3600)));
}

// Whether another path may still be tried: not once the operation's time
// is up (the last real failure then stands, not a request never sent).
bool time_left(Deadline deadline)
{
    return std::chrono::steady_clock::now() < deadline;
}

}  // namespace

QString resolve_verify_api_url()
{
    try {
        const utils::JsonObject config = utils::load_app_config();
        const Json& value = utils::json_member(config, "verify_api_url");
        // A value that is no string, a blank one and an exception while loading all end at the
        // built-in address below.
        if (value.is_string()) {
            const QString text = utils::strip_text(QString::fromStdString(value.get<std::string>()));
            if (!text.isEmpty())
                return text;
        }
    } catch (const std::exception&) {
    }
    return QString::fromUtf8(DEFAULT_VERIFY_API_URL);
}

bool is_network_failure(const Json& reply)
{
    // Code -1 alone is not enough, since query, history and application replies also use it when
    // the server answered with something unusable. The non-empty detail marks the network case.
    const Json& code = utils::json_member(reply, "code");
    const Json& detail = utils::json_member(reply, "detail");
    return code.is_number_integer() && code.get<long long>() == -1 && detail.is_string() &&
           !detail.get<std::string>().empty();
}

// The settings are read only when no address is given. A given address is stored as it is, without
// the trimming that one from the settings gets.
PayApiClient::PayApiClient(const std::optional<QString>& verify_api_url, double timeout,
                           std::shared_ptr<HttpTransport> transport)
    : verify_url_(verify_api_url && !verify_api_url->isEmpty() ? *verify_api_url
                                                               : resolve_verify_api_url()),
      timeout_(timeout),
      transport_(transport ? std::move(transport) : default_transport())
{
}

// Takes the request by value so that it can fill in cancel and deadline, replacing whatever was
// there. Callers move their request in, which spares a copy of an upload's bytes. The cancel check
// is only handed on; the candidate loops do not call it themselves.
HttpResponse PayApiClient::send(HttpRequest request, Deadline deadline, const CancelCheck& cancel) const
{
    request.cancel = cancel;
    request.deadline = deadline;
    return transport_->perform(request);
}

std::string PayApiClient::_pay_base_host() const
{
    const UrlParts parts = split_url(verify_url_.toStdString());
    // An address written without a scheme therefore sends uploads, task queries and the history to
    // the built-in server.
    if (parts.scheme.empty() || parts.netloc.empty())
        return origin_of(split_url(DEFAULT_VERIFY_API_URL));
    return origin_of(parts);
}

// Used for evidence and applications. An address lacking a scheme or network location is not
// swapped for the built-in one, so these submissions do not go there in place of a faulty setting.
std::string PayApiClient::origin_without_fallback() const
{
    return origin_of(split_url(verify_url_.toStdString()));
}

GetJsonResult PayApiClient::_get_json_candidates(const std::vector<std::string>& path_suffixes,
                                                 const QueryItems& params,
                                                 std::optional<double> timeout,
                                                 const CancelCheck& cancel) const
{
    const std::string base = strip_trailing_slashes(_pay_base_host());
    const std::string query = form_encode(params);
    const double seconds = timeout.value_or(timeout_);
    // Each request gets the full time-out, but all share this deadline. With 15 seconds, a first
    // path refused after 4 leaves the second 11 for its reply to begin.
    const Deadline deadline = deadline_after(seconds);
    GetJsonResult result;
    for (const std::string& suffix : path_suffixes) {
        // Comparing addresses rather than text finds the first element even if a suffix is
        // repeated. The first path is always tried, so that the result holds a real failure
        // reason.
        if (&suffix != &path_suffixes.front() && !time_left(deadline))
            break;
        HttpRequest request;
        request.method = "GET";
        request.url = base + suffix + (query.empty() ? "" : "?" + query);
        request.timeout_seconds = seconds;
        request.headers.emplace_back(CLIENT_ID_HEADER, client_identity());
        const HttpResponse response = send(std::move(request), deadline, cancel);
        if (!response.ok) {
            result.message = response.error;
            result.detail = response.error_detail;
            // A server that does not answer costs its time-out once: the
            // other paths lead to the same silent server.
            if (response.timed_out)
                break;
            continue;
        }
        // The server has answered, so the library's text from an earlier path must go. Left in
        // place, it would make the final reply look like a network failure.
        result.detail.clear();
        const std::optional<Json> value = parse_json(response.body);
        if (!value) {
            const std::string text = body_prefix(response.body, 300);
            result.message = text.empty() ? NOT_JSON : text;
            continue;
        }
        // An object ends the search whatever its HTTP status, so an error object from the first
        // path keeps the second from being asked. Callers find the status in the result.
        if (value->is_object()) {
            result.status = static_cast<int>(response.status);
            result.body = *value;
            result.message.clear();
            return result;
        }
        result.message = BAD_FORMAT;
    }
    result.status = 0;
    result.body.reset();
    return result;
}

Json PayApiClient::submit_evidence(const QString& file_hash, const QString& filename,
                                   const CancelCheck& cancel) const
{
    // Trimmed and lower-cased, so that " AB12 " and "ab12" are submitted as the same hash. The
    // file name keeps its case.
    const Json body = {{"file_hash", utils::strip_text(file_hash).toLower().toStdString()},
                       {"filename", trimmed(filename)}};
    HttpRequest request;
    request.method = "POST";
    request.url = origin_without_fallback() + "/api/evidence";
    request.body = ascii_json(body);
    request.content_type = "application/json";
    request.timeout_seconds = timeout_;
    return evidence_reply(send(std::move(request), deadline_after(timeout_), cancel));
}

Json PayApiClient::fetch_evidence_cert(const QString& ev_id, const CancelCheck& cancel) const
{
    const std::string id = trimmed(ev_id);
    if (id.empty())
        return failure(400, "message", "缺少 evId");
    HttpRequest request;
    request.method = "GET";
    request.url = origin_without_fallback() + "/api/evidence/cert?" + form_encode({{"evId", id}});
    request.timeout_seconds = timeout_;
    return evidence_reply(send(std::move(request), deadline_after(timeout_), cancel));
}

Json PayApiClient::submit_quarvo_task(const QString& file_path, const CancelCheck& cancel) const
{
    const QString path = utils::strip_text(file_path);
    if (path.isEmpty())
        throw ValueError("缺少图片路径");
    // A directory is refused here just like a missing path, before anything is sent.
    if (!QFileInfo(path).isFile())
        throw ValueError("图片文件不存在: " + path.toStdString());

    const double timeout = std::max(timeout_, UPLOAD_MIN_TIMEOUT);
    // At 64 KiB per second a 6 MiB image adds 96 seconds, so with the 30-second minimum the
    // deadline lies 126 seconds ahead. The allowance covers one upload; a second attempt gets only
    // what remains. The request's own time-out stays at 30 and limits connecting and stalls.
    const double sending = double(std::max<qint64>(0, QFileInfo(path).size())) / UPLOAD_SLOWEST_BYTES_PER_SECOND;
    // The wait for an answer, with time to send the image; a server that
    // does not answer is not asked again on the second path.
    const Deadline deadline = deadline_after(timeout + sending);
    const std::string origin = strip_trailing_slashes(_pay_base_host());
    const std::string file_name = upload_file_name(path);
    std::string last_message;
    std::string last_detail;
    // A flag marks the first pass because suffix is a copy of an element in an unnamed list, which
    // leaves no address to compare as the other loops do.
    bool first = true;
    for (const char* suffix : {"/api/quarvo/task/submit", "/quarvo/task/submit"}) {
        if (!first && !time_left(deadline))
            break;
        first = false;
        HttpRequest request;
        request.method = "POST";
        request.url = origin + suffix;
        request.timeout_seconds = timeout;
        request.headers.emplace_back(CLIENT_ID_HEADER, client_identity());
        // A fresh read for every attempt.
        request.parts.push_back({"image", file_name, "application/octet-stream", read_upload_image(path)});
        // The move gives the image bytes away, which is why the next attempt has to read the file
        // again. If that read fails, its exception ends the operation and replaces the earlier
        // failure.
        const HttpResponse response = send(std::move(request), deadline, cancel);
        if (!response.ok) {
            last_message = NETWORK_FAILED + response.error;
            last_detail = response.error_detail;
            if (response.timed_out)
                break;
            continue;
        }
        last_detail.clear();
        const std::optional<Json> value = parse_json(response.body);
        if (!value) {
            const std::string text = body_prefix(response.body, 500);
            last_message = text.empty() ? NOT_JSON : text;
            continue;
        }
        // A refusal sent as an object is also returned, so the caller has to look at its code.
        if (value->is_object())
            return *value;
        last_message = BAD_FORMAT;
    }
    // The first pass always runs and each way of leaving it without a result sets the message, so
    // it is never empty here. The detail is empty unless the last attempt failed on the network.
    throw RuntimeError(last_message, last_detail);
}

Json PayApiClient::query_quarvo_task(const QString& task_id, const CancelCheck& cancel) const
{
    const std::string id = trimmed(task_id);
    if (id.empty())
        return failure(400, "msg", "缺少 task_id");
    const GetJsonResult result =
        _get_json_candidates({"/api/quarvo/task/query", "/quarvo/task/query"}, {{"task_id", id}},
                             std::max(timeout_, TASK_MIN_TIMEOUT), cancel);
    if (result.body)
        return *result.body;
    // Also reached when the server answered without an object; the detail is then empty, and the
    // -1 reply does not count as a network failure. The fixed text stands in when the transport
    // gave no reason.
    return network_failure("msg", result.message.empty() ? "网络请求失败" : result.message, result.detail);
}

Json PayApiClient::fetch_quarvo_task_history(int limit, const CancelCheck& cancel) const
{
    // Clamped to 1 through 10: 0 asks for 1 entry, 50 for 10.
    const int n = std::max(1, std::min(limit, 10));
    const GetJsonResult result =
        _get_json_candidates({"/api/quarvo/task/history", "/quarvo/task/history"},
                             {{"limit", std::to_string(n)}}, std::max(timeout_, TASK_MIN_TIMEOUT),
                             cancel);
    if (result.body)
        return *result.body;
    return network_failure("msg", result.message.empty() ? "网络请求失败" : result.message, result.detail);
}

// Stricter than the other loops: only an object with code 200 is accepted, and a refusal leads to
// the same body being posted to the next path. If no path accepts, the reply has code -1 and the
// last message recorded; the server's own code is not passed on.
Json PayApiClient::post_application(const std::vector<std::string>& paths, const Json& body,
                                    const std::string& first_message,
                                    const CancelCheck& cancel) const
{
    const std::string origin = origin_without_fallback();
    const std::string text = ascii_json(body);
    const Deadline deadline = deadline_after(timeout_);
    // Stays in the final reply when the paths answered with objects that had neither a set "msg"
    // nor a set "message".
    std::string last_message = first_message;
    std::string last_detail;
    for (const std::string& path : paths) {
        if (&path != &paths.front() && !time_left(deadline))
            break;
        HttpRequest request;
        request.method = "POST";
        request.url = origin + path;
        request.body = text;
        request.content_type = "application/json";
        request.timeout_seconds = timeout_;
        request.headers.emplace_back(CLIENT_ID_HEADER, client_identity());
        const HttpResponse response = send(std::move(request), deadline, cancel);
        if (!response.ok) {
            last_message = NETWORK_FAILED + response.error;
            last_detail = response.error_detail;
            if (response.timed_out)
                break;
            continue;
        }
        last_detail.clear();
        const std::optional<Json> value = parse_json(response.body);
        if (!value) {
            // Replaces a message kept from an earlier path. If the first path refused with a
            // reason and the second answers 404 with a page, the user sees the 404 text.
            last_message = "HTTP " + std::to_string(response.status) + "：" + NOT_JSON;
            continue;
        }
        if (!value->is_object()) {
            last_message = "HTTP " + std::to_string(response.status) + "：" + BAD_FORMAT;
            continue;
        }
        if (code_is_200(*value))
            return *value;
        // "msg" takes precedence when both are set. When neither is, the message recorded before
        // this path remains.
        for (const char* key : {"msg", "message"}) {
            const Json& member = utils::json_member(*value, key);
            if (utils::json_is_set(member)) {
                last_message = utils::json_text_form(member).toStdString();
                break;
            }
        }
    }
    return network_failure("message", last_message, last_detail);
}

Json PayApiClient::submit_judicial_apply(const QString& web_url, const QString& title,
                                         const QString& request_type,
                                         const QString& contact_info,
                                         const CancelCheck& cancel) const
{
    const Json body = {{"web_url", trimmed(web_url)},
                       {"title", trimmed(title)},
                       {"request_type", trimmed(request_type)},
                       {"contact_info", trimmed(contact_info)}};
    return post_application({"/api/evobtain/apply", "/evobtain/apply"}, body,
                            "无法连接云端可信数据保全服务", cancel);
}

Json PayApiClient::submit_quarvo_manual_review_apply(const QString& contact_info,
                                                     const QString& appeal_text,
                                                     const QString& report_excerpt,
                                                     const CancelCheck& cancel) const
{
    // Trimmed before the cut, so that leading blanks do not use up the 4000. Counting code points
    // keeps a character stored as a surrogate pair whole.
    const QString excerpt = utils::left_code_points(utils::strip_text(report_excerpt), 4000);
    const Json body = {{"contact_info", trimmed(contact_info)},
                       {"appeal_text", trimmed(appeal_text)},
                       {"report_excerpt", excerpt.toStdString()}};
    return post_application({"/api/quarvo/review/apply", "/quarvo/review/apply"}, body,
                            "无法连接溯源人工研判服务", cancel);
}

std::optional<Json> PayApiClient::fetch_update_info(const QString& current_version,
                                                    const CancelCheck& cancel) const
{
    const std::string query = form_encode({{"current_version", trimmed(current_version)}});
    // These addresses do not depend on this client's verify_url_. They must have no query of their
    // own, since "?" and the version are appended to each.
    const std::vector<std::string> candidates = update_check_candidates();
    const Deadline deadline = deadline_after(timeout_);
    for (const std::string& candidate : candidates) {
        if (&candidate != &candidates.front() && !time_left(deadline))
            break;
        HttpRequest request;
        request.method = "GET";
        request.url = candidate + "?" + query;
        request.timeout_seconds = timeout_;
        const HttpResponse response = send(std::move(request), deadline, cancel);
        // Unlike the other operations, this one insists on status 200. A time-out does not leave
        // the loop directly; the deadline check before the next candidate does that.
        if (!response.ok || response.status != 200)
            continue;
        const std::optional<Json> value = parse_json(response.body);
        if (!value || !value->is_object())
            continue;
        // An object without a version, such as an error reply, is no update information, so the
        // next candidate gets its turn.
        if (!utils::json_is_set(utils::json_member(*value, "version")))
            continue;
        return value;
    }
    // The reasons of the failed candidates are not kept, so a caller cannot tell an unreachable
    // server from one that sent no version.
    return std::nullopt;
}

}  // namespace tessivo::api_client
