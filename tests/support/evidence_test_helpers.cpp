/*
 * Supplies the worker tests with image files, raw file access, a signal log, database rows and a
 * running server. The recorder turns each worker signal into one prefixed string in a single list,
 * and its accessors filter that list by prefix and strip the prefix off. A test connects the
 * recorder, drives the thread with run_to_end and reads the recorder afterwards. Failed writes and
 * overdue threads are reported as non-fatal failures, so the helpers still return to the test.
 */
#include "support/evidence_test_helpers.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "gui/workers/embed_worker.h"

namespace tessivo::test {

// Adds seeded noise of 0 to 39 to three colour gradients. The same seed gives the same pixels; the
// next seed changes the noise and moves the blue channel on by 17. The path is returned even when
// saving failed.
QString write_test_image(const QString& path, int seed)
{
    QImage image(128, 128, QImage::Format_RGB32);
    // The + 1 keeps seed 0 from starting at state zero. Unsigned arithmetic wraps, so the overflow
    // here and in the loop is well defined.
    quint32 state = 2654435761u * static_cast<quint32>(seed + 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // Takes the top byte, because the low bits of such a power-of-two congruential
            // sequence repeat after short periods.
            const int noise = static_cast<int>((state >> 24) % 40);
            // The remainder keeps each channel below 256: at x = 127 with noise 39, red is 293 %
            // 256 = 37.
            image.setPixelColor(x, y, QColor((x * 2 + noise) % 256, (y * 2 + noise) % 256,
                                             (x + y + seed * 17 + noise) % 256));
        }
    }
    // QImage::save creates no folders, so the parent folder has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString suffix = QFileInfo(path).suffix();
    // The suffix is the text after the last dot, so "a.b.jpg" is saved as "JPG" and a plain "a" as
    // "PNG".
    const QByteArray format = suffix.isEmpty() || suffix.contains('.') ? QByteArray("PNG")
                                                                       : suffix.toUpper().toLatin1();
    if (!image.save(path, format.constData()))
        ADD_FAILURE() << "cannot write test image " << path.toStdString();
    return path;
}

// A file that cannot be opened gives an empty array, the same as an empty file, and fails no test
// by itself.
QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // When the open fails nothing is written, and a partial write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

// The worker is the context object of these connections, so they end with the worker and not with
// the recorder. The recorder therefore has to outlive the worker's last signal.
EmbedSignalRecorder::EmbedSignalRecorder(gui::WatermarkEmbedWorker& worker)
{
    using W = gui::WatermarkEmbedWorker;
    QObject::connect(&worker, &W::log_signal, &worker,
                     [this](const QString& line) { events_ << "log:" + line; }, Qt::DirectConnection);
    QObject::connect(&worker, &W::error_signal, &worker,
                     [this](const QString& line) { events_ << "error:" + line; }, Qt::DirectConnection);
    QObject::connect(
        &worker, &W::source_done_signal, &worker,
        [this](int index, bool marked, int anchoring) {
            // The anchoring number is written as it comes: source 3, marked, with anchoring 2
            // becomes "source:3|1|2".
            events_ << QStringLiteral("source:%1|%2|%3").arg(index).arg(marked ? 1 : 0).arg(anchoring);
        },
        Qt::DirectConnection);
    QObject::connect(&worker, &W::progress_signal, &worker,
                     [this](int percent) { events_ << "progress:" + QString::number(percent); },
                     Qt::DirectConnection);
    QObject::connect(&worker, &W::evidence_saved_signal, &worker,
                     [this](const QString& hash) { events_ << "saved:" + hash; }, Qt::DirectConnection);
    QObject::connect(
        &worker, &W::embed_file_done_signal, &worker,
        [this](const QString& hash, const QString& path, bool success) {
            // The three-string form of arg fills the markers in one pass, so a "%1" inside the
            // path is left alone.
            events_ << QStringLiteral("done:%1|%2|%3").arg(hash, path, success ? "1" : "0");
            // Kept as separate fields too, so a test need not split the text at "|", which a path
            // may contain.
            results_.push_back({hash, path, success});
        },
        Qt::DirectConnection);
    QObject::connect(&worker, &W::stopped_signal, &worker, [this] { events_ << "stopped"; }, Qt::DirectConnection);
    QObject::connect(&worker, &W::finished_signal, &worker, [this] { events_ << "finished"; },
                     Qt::DirectConnection);
}

// Cuts at the first colon only, so "error:disk: full" gives "disk: full".
QStringList EmbedSignalRecorder::logs() const
{
    QStringList out;
    for (const QString& event : events_)
        if (event.startsWith("log:") || event.startsWith("error:"))
            out << event.mid(event.indexOf(':') + 1);
    return out;
}

QStringList EmbedSignalRecorder::errors() const
{
    QStringList out;
    for (const QString& event : events_)
        if (event.startsWith("error:"))
            out << event.mid(6);
    return out;
}

QStringList EmbedSignalRecorder::sources() const
{
    QStringList out;
    for (const QString& event : events_)
        if (event.startsWith("source:"))
            out << event.mid(7);
    return out;
}

// Drops the nine characters of "progress:" and parses the rest, so "progress:40" gives 40.
std::vector<int> EmbedSignalRecorder::progress() const
{
    std::vector<int> out;
    for (const QString& event : events_)
        if (event.startsWith("progress:"))
            out.push_back(event.mid(9).toInt());
    return out;
}

QStringList EmbedSignalRecorder::saved() const
{
    QStringList out;
    for (const QString& event : events_)
        if (event.startsWith("saved:"))
            out << event.mid(6);
    return out;
}

// Compares whole strings, so a log line that mentions the word is not counted. A result above 1
// means the signal was emitted repeatedly.
int EmbedSignalRecorder::finished_count() const
{
    return static_cast<int>(events_.count("finished"));
}

void record_sizes_of_other_copies()
{
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {500, 500}, {720, 540}, {600, 800}};
    // The counter, padded with zeros to 64 characters, serves as the file hash: the six keys are
    // distinct and are the same ones on each call.
    int k = 0;
    for (const auto& size : sizes)
        evidence::upsert_watermark_meta({.file_hash = QStringLiteral("%1").arg(++k, 64, 10, QChar('0')),
                                         .image_width = size[0],
                                         .image_height = size[1],
                                         .wm_payload = "OTHER00000"});
}

void run_to_end(QThread& worker, int timeout_ms)
{
    worker.start();
    if (!worker.wait(timeout_ms)) {
        ADD_FAILURE() << worker.metaObject()->className() << " did not end";
        // An interruption request only sets a flag that the thread has to poll. The wait after it
        // keeps the caller from destroying a QThread that is still running, which would abort the
        // process.
        worker.requestInterruption();
        worker.wait();
    }
}

// The directory member is declared before the server, so it exists before this body runs and is
// removed after the server is destroyed. The server is started before its address goes into
// config.json.
ServerAppDir::ServerAppDir()
{
    server_.start();
    const nlohmann::ordered_json config = {{"verify_api_url", server_.base_url()}};
    dir_.write_file("config.json", QByteArray::fromStdString(config.dump(2)));
    evidence::init_evidence_db();
}

// Replaces the whole file, so the server client's address has to be written again along with the
// new one.
void ServerAppDir::point_update_check_at(const std::string& address)
{
    const nlohmann::ordered_json config = {{"verify_api_url", server_.base_url()}, {"update_check_url", address}};
    dir_.write_file("config.json", QByteArray::fromStdString(config.dump(2)));
}

void ServerAppDir::point_update_check_at_server()
{
    point_update_check_at(server_.base_url() + "/api/check_update");
}

}  // namespace tessivo::test
