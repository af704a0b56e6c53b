#pragma once
// LocalServer: an in-memory stand-in for the maker's server on 127.0.0.1.
//
//   tessivo::local_server::LocalServer server;
//   server.start();                         // port 0: the system picks one
//   PayApiClient client(QString::fromStdString(server.base_url()));
//   // or, for code that builds its own client from the settings:
//   utils::save_app_config({{"verify_api_url", server.base_url()}});
//
// Every request is answered at both path forms ("/api/x" and "/x"):
//   POST /api/evidence              {file_hash, filename} -> data {evid, tx_id, block_height}
//   GET  /api/evidence/cert?evId=   data {certUrl}; empty until the evidence has been looked up
//                                   `certificate_ready_after` times, then base_url() +
//                                   "/files/cert/<evid>.pdf" (or .png / .jpg, see format)
//   GET  /files/cert/<evid>.pdf|.png|.jpg   the certificate document itself
//   POST /api/quarvo/task/submit    multipart field "image" -> data {task_id, status "pending"};
//                                   an image whose bytes were traced before answers at once
//                                   with status "success" and the report
//   GET  /api/quarvo/task/query?task_id=    202 with a growing data.message while pending,
//                                   then 200 {status "success", report {report_markdown, layers}}
//                                   (or 500 {status "failed"} when tracing is set to fail)
//   GET  /api/quarvo/task/history?limit=    data.items: the caller's newest tasks first
//   POST /api/quarvo/review/apply, /api/evobtain/apply   accepted with code 200
//   GET  /api/check_update          the configured update information (HTTP 404 when none)
// The tracing, history, review and judicial requests need the client identity header
// (CLIENT_HEADER); tasks belong to the identity that submitted them.
//
// Tests can queue replies for any path (they win over the built-in behaviour, one per
// request, in order) and read every request back in arrival order. All members are
// thread-safe; the destructor stops the server.
#include "local_server/recorded_request.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessivo::local_server {

// Header through which the application names its installation.
inline constexpr const char* CLIENT_HEADER = "X-Tessivo-Client";

// One scripted answer.
struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait before answering
    bool drop_connection = false;        // send the head, then close before the body
    std::vector<std::pair<std::string, std::string>> headers;  // extra reply headers


    static ScriptedReply json(const nlohmann::ordered_json& value, int status = 200);
    static ScriptedReply text(const std::string& body, int status = 200,
                              const std::string& content_type = "text/html; charset=utf-8");
    static ScriptedReply empty(int status = 200);
    static ScriptedReply dropped();
    // A redirect to location (absolute, or a path on this server).
    static ScriptedReply redirect(const std::string& location, int status = 302);
    // The same reply, sent after a delay.
    ScriptedReply after(std::chrono::milliseconds wait) const;
};

enum class CertificateFormat { Pdf, Png, Jpeg };

class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Listens on 127.0.0.1 (port 0 picks a free port) and serves in a background thread
    // until stop() or destruction; start a server once. Throws std::runtime_error when
    // the port cannot be bound.
    void start(int port = 0);
    void stop();
    int port() const;
    std::string base_url() const;  // "http://127.0.0.1:<port>", no trailing slash

    // Queues the next reply for a path (exact match, without query), e.g. "/api/evidence".
    void script_reply(const std::string& path, const ScriptedReply& reply);
    void clear_scripts();

    // Lookups of one evidence identifier that still answer an empty certUrl (default 0).
    void set_certificate_ready_after(int lookups);
    void set_certificate_format(CertificateFormat format);  // default Pdf
    // Queries of one task that answer 202 before the report comes (default 2).
    void set_tracing_pending_polls(int polls);
    // When true, a task ends with code 500 and status "failed" instead of a report.
    void set_tracing_fails(bool fails);
    // When false, a known image is traced anew instead of answering at once (default true).
    void set_tracing_cache(bool enabled);
    // The update information object; nullopt answers HTTP 404. The default announces
    // version "1.1.0" (the application's own) without force_update.
    void set_update_info(const std::optional<nlohmann::ordered_json>& info);
    // Makes an evidence identifier known, as if it had been submitted earlier.
    void add_evidence(const std::string& ev_id);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void clear_requests();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessivo::local_server
