// tessivo-local-server: runs the stand-in server on 127.0.0.1 until it is
// interrupted, printing its address first so scripts can point config.json at it.
#include "local_server/local_server.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <pthread.h>

int main(int argc, char** argv)
{
    CLI::App app{"Stand-in for the Tessivo server on 127.0.0.1"};
    int port = 0;
    int cert_ready_after = 1;
    int tracing_polls = 3;
    bool tracing_fails = false;
    std::string update_version = "1.1.0";
    bool force_update = false;
    std::string changelog = "当前已是最新版本";
    app.add_option("--port", port, "Port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--cert-ready-after", cert_ready_after,
                   "Certificate lookups that answer an empty address first")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--tracing-polls", tracing_polls, "Task queries answered 202 before the report")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--tracing-fails", tracing_fails, "Let every tracing task fail");
    app.add_option("--update-version", update_version, "Version announced by the update check");
    app.add_flag("--force-update", force_update, "Mark the announced update as compulsory");
    app.add_option("--changelog", changelog, "Release notes of the announced update");
    CLI11_PARSE(app, argc, argv);

    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    tessivo::local_server::LocalServer server;
    server.set_certificate_ready_after(cert_ready_after);
    server.set_tracing_pending_polls(tracing_polls);
    server.set_tracing_fails(tracing_fails);
    try {
        server.start(port);
    } catch (const std::exception& e) {
        std::cerr << "tessivo-local-server: " << e.what() << std::endl;
        return 1;
    }
    server.set_update_info(nlohmann::ordered_json{
        {"version", update_version},
        {"force_update", force_update},
        {"download_url", server.base_url() + "/files/installer/TessivoSetup.exe"},
        {"changelog", changelog}});
    std::cout << server.base_url() << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    return 0;
}
