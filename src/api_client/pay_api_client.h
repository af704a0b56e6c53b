#pragma once
// PayApiClient: the application's only client of the maker's server. Every
// operation is one blocking exchange (or one per candidate path) that ends
// within the operation's time-out in total, over all of its paths, and answers
// with the server's JSON object or a reply of the same shape made here:
// code -1 when no usable reply came, the HTTP status when an evidence reply
// was no JSON object, 400 when a required identifier was empty. A reply made
// for a network failure also holds the HTTP library's own text under
// "detail", for log lines (the message holds a short reason for the user).
// A reply body nested deeper than utils::MAX_JSON_DEPTH counts as no JSON,
// and one larger than MAX_REPLY_BYTES as a network failure.
// Only the cases documented below raise. One client may serve several
// threads; it holds nothing that changes after construction.
#include "api_client/http_transport.h"
#include "api_client/url_parts.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessivo::api_client {

using Json = nlohmann::ordered_json;

// Built-in server address, and the update service below it.
extern const char* const DEFAULT_VERIFY_API_URL;
extern const char* const DEFAULT_UPDATE_CHECK_URL;

// verify_api_url of config.json, trimmed, or the built-in address. Never fails.
QString resolve_verify_api_url();

// Whether a reply is one made here for an exchange that failed on the network
// (code -1 with the HTTP library's text under "detail"), as opposed to a
// server that answered and refused or answered something unusable.
bool is_network_failure(const Json& reply);

// Result of a GET over candidate paths.
struct GetJsonResult {
    int status = 0;               // HTTP status of the reply that carried the object
    std::optional<Json> body;     // the JSON object, when one came
    std::string message;          // why the last candidate failed
    std::string detail;           // the HTTP library's text, when that was a network failure
};

class PayApiClient {
public:
    // An empty or absent address reads the settings (resolve_verify_api_url).
    // transport: the HTTP transport; the libcurl one when null.
    explicit PayApiClient(const std::optional<QString>& verify_api_url = std::nullopt,
                          double timeout = 10.0,
                          std::shared_ptr<HttpTransport> transport = nullptr);

    const QString& verify_url() const { return verify_url_; }
    double timeout() const { return timeout_; }

    // Evidence: POST /api/evidence {file_hash, filename}.
    Json submit_evidence(const QString& file_hash, const QString& filename,
                         const CancelCheck& cancel = {}) const;
    // Certificate address: GET /api/evidence/cert?evId=...; 400 "缺少 evId" for a blank id.
    Json fetch_evidence_cert(const QString& ev_id, const CancelCheck& cancel = {}) const;

    // Uploads an image for tracing and returns the first JSON object a path answered.
    // Throws ValueError for a blank path, a path that is no file or a file over
    // 256 MiB, RuntimeError when the file cannot be read or no path answered with a
    // JSON object (its detail() then holds the HTTP library's text of a network failure).
    Json submit_quarvo_task(const QString& file_path, const CancelCheck& cancel = {}) const;
    Json query_quarvo_task(const QString& task_id, const CancelCheck& cancel = {}) const;
    Json fetch_quarvo_task_history(int limit = 10, const CancelCheck& cancel = {}) const;

    Json submit_judicial_apply(const QString& web_url, const QString& title,
                               const QString& request_type, const QString& contact_info,
                               const CancelCheck& cancel = {}) const;
    Json submit_quarvo_manual_review_apply(const QString& contact_info,
                                           const QString& appeal_text,
                                           const QString& report_excerpt = QString(),
                                           const CancelCheck& cancel = {}) const;

    // Update information for this version, or nullopt when no candidate address gave
    // any. Throws ValueError when an address cannot be split.
    std::optional<Json> fetch_update_info(const QString& current_version,
                                          const CancelCheck& cancel = {}) const;

    // Origin of verify_url, or of the built-in address when the scheme or the network
    // location is empty. Throws ValueError when verify_url cannot be split.
    std::string _pay_base_host() const;
    // GET over the candidate paths below _pay_base_host(); timeout replaces the
    // client's own when given.
    GetJsonResult _get_json_candidates(const std::vector<std::string>& path_suffixes,
                                       const QueryItems& params,
                                       std::optional<double> timeout = std::nullopt,
                                       const CancelCheck& cancel = {}) const;

private:
    HttpResponse send(HttpRequest request, Deadline deadline, const CancelCheck& cancel) const;
    std::string origin_without_fallback() const;
    Json post_application(const std::vector<std::string>& paths, const Json& body,
                          const std::string& first_message, const CancelCheck& cancel) const;

    QString verify_url_;
    double timeout_ = 10.0;
    std::shared_ptr<HttpTransport> transport_;
};

}  // namespace tessivo::api_client
