// tessivo-local-server: runs the stand-in server on 127.0.0.1 until it is
// interrupted, printing its address first so scripts can point config.json at it.
// Every behaviour the in-process LocalServer can be given has a flag here.
#include "local_server/local_server.h"
#include "utils/app_version.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>
#include <pthread.h>

using namespace tessivo::local_server;

namespace {

// How one kind of application is answered.
struct ApplicationOptions {
    // Empty while the matching -fails flag is absent, which application_failure() maps to None.
    // Otherwise it holds one of the three words that add_application_options() lets through.
    std::string failure;
    std::string message;
    int delay_ms = 0;
};

// CLI11 writes the parsed values straight into these members, so the object must outlive the
// parse. A flag that is not given leaves its member untouched, which makes the initializers below
// the real defaults of the program.
struct Options {
    int port = 0;
    std::string state_file;
    int cert_ready_after = 1;
    int tracing_polls = 3;
    double tracing_seconds = 0;
    bool tracing_fails = false;
    std::string tracing_report = "complete";
    int tracing_unready = 0;
    bool tracing_no_cache = false;
    // 0 means the flag was not given. The check on --tracing-refuse admits only 402 and 403, but
    // it runs on typed values, so this default does not trip it.
    int tracing_refuse = 0;
    std::string tracing_refuse_message;
    std::string history_failure;
    std::string history_message;
    bool seed_history = false;
    ApplicationOptions review;
    ApplicationOptions judicial;
    std::string update_version = tessivo::utils::APP_VERSION;
    bool force_update = false;
    std::string changelog = "修复已知问题，提升稳定性。";
    // Used only if --download-url was typed. The text alone cannot tell, since an empty address is
    // a permitted value; main() asks the option for its count instead.
    std::string download_url;
    // Empty offers the update normally; "404" and "empty" make configure_update() leave out
    // version, address and changelog altogether.
    std::string missing_update;
};

// The two kinds of application share flag names, checks and ranges and differ only in these help
// texts.
struct ApplicationHelp {
    const char* fails;
    const char* message;
    const char* delay;
};

// --<name>-fails, --<name>-message and --<name>-delay-ms.
void add_application_options(CLI::App& app, ApplicationOptions& o, const std::string& name,
                             const ApplicationHelp& help, const std::string& group)
{
    // Any other word is refused while parsing, so application_failure() needs no error path. A
    // word added here must be added there too, or it would silently count as no failure.
    const std::vector<std::string> application_failures = {"code", "http500", "not-json"};
    app.add_option("--" + name + "-fails", o.failure, help.fails)
        ->check(CLI::IsMember(application_failures))->group(group);
    app.add_option("--" + name + "-message", o.message, help.message)->group(group);
    // The upper bound of 600000 ms is ten minutes.
    app.add_option("--" + name + "-delay-ms", o.delay_ms, help.delay)
        ->check(CLI::Range(0, 600000))->group(group);
}

// Binds each flag to a member of o, so nothing has to be copied after the parse. The
// --download-url option itself is handed back through download_url, because the caller must later
// ask whether it was given.
void add_options(CLI::App& app, Options& o, CLI::Option*& download_url)
{
    // Options take over these defaults when they are created, so this has to come before the first
    // add_option(). With TakeLast, "--port 8000 --port 9000" listens on 9000; CLI11 would
    // otherwise reject the repeated option.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    app.add_option("--port", o.port, "Port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--state-file", o.state_file,
                   "Keep evidence, tasks and traced images in this JSON file across restarts");

    const std::string evidence = "Evidence";
    app.add_option("--cert-ready-after", o.cert_ready_after,
                   "Certificate lookups that answer an empty address first")
        ->check(CLI::NonNegativeNumber)->capture_default_str()->group(evidence);

    const std::string tracing = "Tracing";
    app.add_option("--tracing-polls", o.tracing_polls, "Task queries answered 202 before the report")
        ->check(CLI::NonNegativeNumber)->capture_default_str()->group(tracing);
    // The target is a double, so fractions such as 0.5 are accepted; the upper bound is one day.
    app.add_option("--tracing-seconds", o.tracing_seconds,
                   "Seconds after submission before a task can finish (with --tracing-polls, "
                   "both must have passed)")
        ->check(CLI::Range(0.0, 86400.0))->capture_default_str()->group(tracing);
    app.add_flag("--tracing-fails", o.tracing_fails, "Let every tracing task fail (code 500)")
        ->group(tracing);
    app.add_option("--tracing-report", o.tracing_report,
                   "Report of a finished task: complete, layers (layers only) or empty")
        ->check(CLI::IsMember({"complete", "layers", "empty"}))->capture_default_str()->group(tracing);
    app.add_option("--tracing-unready", o.tracing_unready,
                   "\"success\" replies without a ready report before the report itself")
        ->check(CLI::NonNegativeNumber)->capture_default_str()->group(tracing);
    app.add_flag("--tracing-no-cache", o.tracing_no_cache,
                 "Trace a known image anew instead of answering at once")
        ->group(tracing);
    app.add_option("--tracing-refuse", o.tracing_refuse, "Refuse every submit with code 402 or 403")
        ->check(CLI::IsMember({402, 403}))->group(tracing);
    app.add_option("--tracing-refuse-message", o.tracing_refuse_message,
                   "Message of the refusal (a default text otherwise)")
        ->group(tracing);
    app.add_option("--history-fails", o.history_failure,
                   "Let the history fail: http (HTTP 503, no JSON) or code (code 500 with a msg)")
        ->check(CLI::IsMember({"http", "code"}))->group(tracing);
    app.add_option("--history-message", o.history_message, "Message of the history failure")
        ->group(tracing);
    app.add_flag("--seed-history", o.seed_history,
                 "Give every new client identity a finished, a failed and a pending older task")
        ->group(tracing);

    const std::string applications = "Manual review and judicial forensics";
    add_application_options(app, o.review, "review",
                            {"Let manual-review applications fail: code (code 500 with a msg), http500 "
                             "(HTTP 500 page) or not-json (HTTP 200 page)",
                             "Message of a review failure by code",
                             "Milliseconds before a manual-review application is answered"},
                            applications);
    add_application_options(app, o.judicial, "judicial",
                            {"Let judicial-forensics applications fail: code, http500 or not-json",
                             "Message of a judicial failure by code",
                             "Milliseconds before a judicial-forensics application is answered"},
                            applications);

    const std::string update = "Update check";
    app.add_option("--update-version", o.update_version, "Version announced by the update check")
        ->capture_default_str()->group(update);
    app.add_flag("--force-update", o.force_update, "Mark the announced update as compulsory")
        ->group(update);
    app.add_option("--changelog", o.changelog, "Release notes of the announced update")
        ->group(update);
    // The default address contains the port, which may not be chosen yet while flags are declared.
    // The help text therefore describes the default in words, and configure_update() builds it
    // after the start.
    download_url = app.add_option("--download-url", o.download_url,
                                  std::string("Download address of the update, may be empty or not a "
                                              "web address (default: the dummy installer at ") +
                                      INSTALLER_PATH + ")")
                       ->group(update);
    app.add_option("--no-update", o.missing_update,
                   "Offer no update information: 404 (HTTP 404) or empty (HTTP 200, empty data)")
        ->check(CLI::IsMember({"404", "empty"}))->group(update);
}

// Translates a checked flag word. Text that matches none of the three, in practice the empty
// default, means that applications succeed.
ApplicationFailure application_failure(const std::string& name)
{
    if (name == "code")
        return ApplicationFailure::ErrorCode;
    if (name == "http500")
        return ApplicationFailure::Http500;
    if (name == "not-json")
        return ApplicationFailure::NotJson;
    return ApplicationFailure::None;
}

// Passes on all settings that do not depend on the server's address, so it can run before start()
// and the first request already meets the chosen behaviour. The update information needs the
// address and is left to configure_update().
void configure(LocalServer& server, const Options& o)
{
    // The parser has already limited the word to three values, so the last branch stands for
    // "complete" alone.
    const TracingReport report = o.tracing_report == "layers"  ? TracingReport::LayersOnly
                                 : o.tracing_report == "empty" ? TracingReport::Empty
                                                               : TracingReport::Complete;
    // Here the last branch is the empty default: without --history-fails the history works.
    const HistoryFailure history = o.history_failure == "http"   ? HistoryFailure::HttpError
                                   : o.history_failure == "code" ? HistoryFailure::ErrorCode
                                                                 : HistoryFailure::None;
    server.set_certificate_ready_after(o.cert_ready_after);
    server.set_tracing_pending_polls(o.tracing_polls);
    server.set_tracing_pending_seconds(o.tracing_seconds);
    server.set_tracing_fails(o.tracing_fails);
    server.set_tracing_report(report);
    server.set_tracing_unready_replies(o.tracing_unready);
    // The flag is phrased negatively and the setter positively, hence the negation: without
    // --tracing-no-cache the cache is on.
    server.set_tracing_cache(!o.tracing_no_cache);
    // Called even without --tracing-refuse; the code is then 0 and the message is empty unless it
    // was given.
    server.set_tracing_refusal(o.tracing_refuse, o.tracing_refuse_message);
    server.set_history_failure(history, o.history_message);
    server.set_history_seed(o.seed_history);
    server.set_review_failure(application_failure(o.review.failure), o.review.message);
    server.set_review_delay(std::chrono::milliseconds(o.review.delay_ms));
    server.set_judicial_failure(application_failure(o.judicial.failure), o.judicial.message);
    server.set_judicial_delay(std::chrono::milliseconds(o.judicial.delay_ms));
}

// The update information, once the address of the server is known.
void configure_update(LocalServer& server, const Options& o, bool download_url_given)
{
    // --no-update wins over the other update flags: both branches return before the version,
    // address or changelog is looked at.
    if (o.missing_update == "404") {
        server.set_update_info(std::nullopt);
        return;
    }
    if (o.missing_update == "empty") {
        server.set_update_info(nlohmann::ordered_json{
            {"code", 200}, {"msg", "暂无版本信息"}, {"data", nlohmann::ordered_json::object()}});
        return;
    }
    // A given address is used as typed, even if empty. Otherwise the installer path is appended to
    // the base URL, so the link carries the port that was really bound.
    server.set_update_info(nlohmann::ordered_json{
        {"version", o.update_version},
        {"force_update", o.force_update},
        {"download_url", download_url_given ? o.download_url : server.base_url() + INSTALLER_PATH},
        {"changelog", o.changelog}});
}

}  // namespace

// The order matters: parse, block the signals, configure, start, add the update information, print
// the address, then wait. Only a failed start or the parser ends the program earlier.
int main(int argc, char** argv)
{
    CLI::App app{"Stand-in for the Tessivo server on 127.0.0.1"};
    Options options;
    CLI::Option* download_url = nullptr;
    add_options(app, options, download_url);
    // The macro returns from main() on a bad flag and also after --help, so in both cases no
    // server is created.
    CLI11_PARSE(app, argc, argv);

    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // New threads inherit the signal mask, so this must precede the server. A thread that left
    // SIGINT or SIGTERM unblocked could receive it, and the default action would end the process
    // before stop() runs.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    LocalServer server;
    configure(server, options);
    if (!options.state_file.empty()) {
        const std::string warning = server.use_state_file(options.state_file);
        // An unusable state file is no reason to give up; the server still starts. The warning
        // goes to stderr because scripts read the address from stdout.
        if (!warning.empty())
            std::cerr << "tessivo-local-server: warning: " << warning << std::endl;
    }
    try {
        server.start(options.port);
    } catch (const std::exception& e) {
        std::cerr << "tessivo-local-server: " << e.what() << std::endl;
        return 1;
    }
    // Has to follow start(): with port 0 the final port is chosen there. A count above zero means
    // the flag was typed, even with an empty value.
    configure_update(server, options, download_url->count() > 0);
    // Printed last, so a script that has read the address finds the update information in place.
    // std::endl flushes, without which a reader on a pipe could wait for a buffered line.
    std::cout << server.base_url() << std::endl;

    int received = 0;
    // Sleeps until one of the blocked signals is pending and takes it without running a handler.
    // Both lead to the same orderly stop and exit code 0.
    sigwait(&stop_signals, &received);
    server.stop();
    return 0;
}
