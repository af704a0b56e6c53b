#pragma once
// Helpers for the evidence workers' tests: small images that hold a payload,
// a recorder of a worker's signals in emission order, and a temporary
// application directory whose settings point at the stand-in server.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "api_client/pay_api_client.h"
#include "local_server/local_server.h"
#include "support/temp_app_dir.h"

class QThread;

namespace tessivo::gui {
class WatermarkEmbedWorker;
}

namespace tessivo::test {

// Writes a textured 128 x 128 image (large enough for the payload) in the
// format of the path's suffix (PNG when none). Returns the path.
QString write_test_image(const QString& path, int seed = 1);
QByteArray read_bytes(const QString& path);
void write_bytes(const QString& path, const QByteArray& bytes);

// The signals of one embedding run as text, in the order they were emitted:
// "log:<line>", "error:<line>", "progress:<n>", "saved:<hash>",
// "done:<hash>|<path>|<0/1>", "source:<index>|<marked 0/1>|<anchored 0/1>", "stopped", "finished".
class EmbedSignalRecorder {
public:
    // Connects directly, so the events are recorded on the worker's thread in
    // emission order; read them only after the thread has ended.
    explicit EmbedSignalRecorder(gui::WatermarkEmbedWorker& worker);

    const QStringList& events() const { return events_; }
    // Every line for the log, plain and warning lines alike, in order.
    QStringList logs() const;
    // The warning lines only.
    QStringList errors() const;
    // The source_done_signal events, "<index>|<marked>|<anchoring>" (0 none, 1 now, 2 before).
    QStringList sources() const;
    std::vector<int> progress() const;
    QStringList saved() const;
    struct FileResult {
        QString file_hash;
        QString output_path;
        bool success = false;
    };
    const std::vector<FileResult>& results() const { return results_; }
    int finished_count() const;

private:
    QStringList events_;
    std::vector<FileResult> results_;
};

// Records six image sizes (640 x 480 among them) for other copies with the
// payload "OTHER00000", so that a read-back tries each of them.
void record_sizes_of_other_copies();

// Starts the worker and waits for its thread to end. Past timeout_ms the
// test fails, the worker is asked to stop and waited for without a bound.
void run_to_end(QThread& worker, int timeout_ms = 60000);

// A temporary application directory with an initialised evidence database and
// settings that point the server client at a running stand-in server.
class ServerAppDir {
public:
    ServerAppDir();
    // Points the update check at address, the server client still at the stand-in.
    void point_update_check_at(const std::string& address);
    // Points the update-check address at the stand-in server as well.
    void point_update_check_at_server();
    local_server::LocalServer& server() { return server_; }
    QString base_url() const { return QString::fromStdString(server_.base_url()); }
    // A server client for the stand-in server.
    api_client::PayApiClient client() const { return api_client::PayApiClient(base_url()); }
    TempAppDir& dir() { return dir_; }
    const TempAppDir& dir() const { return dir_; }

private:
    TempAppDir dir_;
    local_server::LocalServer server_;
};

}  // namespace tessivo::test
