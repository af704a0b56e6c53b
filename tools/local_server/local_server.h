#pragma once
// LocalServer: a stand-in for the maker's server on 127.0.0.1.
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
//                                   with status "success" and the report; a refusal answers
//                                   code (and HTTP status) 402 or 403 with a msg
//   GET  /api/quarvo/task/query?task_id=    202 with a growing data.message while the task
//                                   runs (until both the pending polls and the pending seconds
//                                   have passed), then the configured number of 200 "success"
//                                   replies whose report is not ready, then 200 {status
//                                   "success", report} (or 500 {status "failed"} when tracing
//                                   is set to fail)
//   GET  /api/quarvo/task/history?limit=    data.items: the caller's newest tasks first
//   POST /api/quarvo/review/apply, /api/evobtain/apply   accepted with code 200, or the
//                                   configured failure, after the configured delay
//   GET  /api/check_update          the configured update information (HTTP 404 when none)
//   GET  /files/installer/TessivoSetup.exe   a small dummy installer
// The tracing, history, review and judicial requests need the client identity header
// (CLIENT_HEADER); tasks belong to the identity that submitted them.
//
// Evidence, tasks and traced images live in memory, or also in a state file
// (use_state_file) that a restarted server reads back.
//
// Tests can queue replies for any path (they win over the built-in behaviour, one per
// request, in order) and read every request back in arrival order. All members are
// thread-safe; the destructor stops the server.
#include "local_server/recorded_request.h"
#include "local_server/tracing_report.h"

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
// Where the dummy installer is served; the default update information points here.
inline constexpr const char* INSTALLER_PATH = "/files/installer/TessivoSetup.exe";

// One scripted answer.
struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait before answering
    bool drop_connection = false;        // send the head, then close before the body
    std::vector<std::pair<std::string, std::string>> headers;  // extra reply headers
    std::size_t bytes_per_second = 0;    // 0: the body at once; else sent at this pace


    static ScriptedReply json(const nlohmann::ordered_json& value, int status = 200);
    static ScriptedReply text(const std::string& body, int status = 200,
                              const std::string& content_type = "text/html; charset=utf-8");
    static ScriptedReply empty(int status = 200);
    static ScriptedReply dropped();
    // A redirect to location (absolute, or a path on this server).
    static ScriptedReply redirect(const std::string& location, int status = 302);
    // The same reply, sent after a delay.
    ScriptedReply after(std::chrono::milliseconds wait) const;
    // The same reply, its body sent steadily at this many bytes a second.
    ScriptedReply throttled(std::size_t rate) const;
};

enum class CertificateFormat { Pdf, Png, Jpeg };

// How the history list fails.
enum class HistoryFailure {
    None,
    HttpError,  // HTTP 503 with a plain-text body (no JSON)
    ErrorCode,  // HTTP 200 with {code 500, msg}
};

// How a manual-review or judicial-forensics application fails.
enum class ApplicationFailure {
    None,
    ErrorCode,  // HTTP 200 with {code 500, msg}
    Http500,    // HTTP 500 with an HTML error page
    NotJson,    // HTTP 200 with an HTML page
};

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
    // Seconds after its submission before a task can finish (default 0). A task finishes
    // at the first query after both its pending polls and these seconds have passed.
    void set_tracing_pending_seconds(double seconds);
    // The shape of the reports (default Complete).
    void set_tracing_report(TracingReport shape);
    // "success" replies without a ready report that a finished task sends before its
    // report (default 0).
    void set_tracing_unready_replies(int replies);
    // 402 or 403 refuses every submit with that code and message (a default text when
    // empty); 0 accepts again (default).
    void set_tracing_refusal(int code, const std::string& message = {});
    // When true, a task ends with code 500 and status "failed" instead of a report.
    void set_tracing_fails(bool fails);
    // When false, a known image is traced anew instead of answering at once (default true).
    void set_tracing_cache(bool enabled);
    // How the history fails (a default text when message is empty); default None.
    void set_history_failure(HistoryFailure failure, const std::string& message = {});
    // When true, the first tracing request of an identity gives it three older tasks:
    // a finished, a failed and a pending one (default false).
    void set_history_seed(bool enabled);
    // Failure and delay of the manual-review and judicial-forensics applications.
    void set_review_failure(ApplicationFailure failure, const std::string& message = {});
    void set_review_delay(std::chrono::milliseconds delay);
    void set_judicial_failure(ApplicationFailure failure, const std::string& message = {});
    void set_judicial_delay(std::chrono::milliseconds delay);
    // The update information object; nullopt answers HTTP 404. The default announces
    // the application's own version (utils::APP_VERSION) without force_update.
    void set_update_info(const std::optional<nlohmann::ordered_json>& info);
    // Makes an evidence identifier known, as if it had been submitted earlier.
    void add_evidence(const std::string& ev_id);

    // Keeps evidence, tasks and traced images in a JSON file as well: reads it now
    // (replacing what is held) and rewrites it after every change of those records;
    // lookup and poll counters are written along with the next such change, so they
    // may lag behind after a restart. Returns a warning
    // when the file exists but cannot be used; it is then ignored and replaced at the
    // next change. Call it before start().
    std::string use_state_file(const std::string& path);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void clear_requests();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessivo::local_server
