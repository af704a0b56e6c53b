#pragma once
// Background thread that hides one signature in a list of images: for each
// source it writes a marked copy into the output folder under a name that
// replaces nothing, fingerprints the copy, records its size and payload and,
// when asked, anchors the fingerprint on the chain. It touches no widget and
// reports only through its signals; finished_signal always ends a run.
// Sources are marked in memory side by side on a bounded pool; writing,
// fingerprinting, recording and every signal follow the list order, and a
// stop request takes effect between files, leaving no copy of a later file.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

#include "gui/workers/claimed_path.h"

namespace tessivo::gui {

namespace detail {
class MarkedCopyPipeline;
}

// How a copy's evidence record stands at the end of its run.
enum Anchoring : int {
    NOT_ANCHORED = 0,
    ANCHORED_NOW = 1,     // uploaded and recorded in this run
    ANCHORED_BEFORE = 2,  // an earlier run's confirmed record, kept as it is
};

class WatermarkEmbedWorker : public QThread {
    Q_OBJECT

public:
    WatermarkEmbedWorker(const QStringList& file_paths, const QString& wm_text, bool use_blockchain,
                         const QString& output_dir, QObject* parent = nullptr);

    // Memory that the sources being marked side by side, and the marked
    // copies waiting to be written, may take together: some thirty
    // photographs of 2 megapixels fit; larger images are marked fewer at a time.
    static constexpr qint64 RENDER_MEMORY_BUDGET = 512LL * 1024 * 1024;

    // Where the marked copy of src goes in output_dir: "{stem}_encrypted{suffix}",
    // else "{stem}_encrypted_{n}{suffix}" for the first n = 2, 3, ... whose name
    // names no file-system entry. Reserves nothing.
    static QString resolve_output_path(const QString& output_dir, const QString& src);

    const QStringList& file_paths() const { return file_paths_; }
    const QString& wm_text() const { return wm_text_; }
    bool use_blockchain() const { return use_blockchain_; }
    const QString& output_dir() const { return output_dir_; }

signals:
    void log_signal(const QString& line);
    // A line about a failure or a warning (a copy not written, an upload or
    // record that failed, a run that stopped), which the log shows in its
    // warning colour; it comes instead of a log_signal, in the same order.
    void error_signal(const QString& line);
    void progress_signal(int percent);
    // Fingerprint of a file whose evidence record (pending or confirmed) was just written.
    void evidence_saved_signal(const QString& file_hash);
    // Once per file taken up: (fingerprint or "", output path or "", success).
    void embed_file_done_signal(const QString& file_hash, const QString& output_path, bool success);
    // Once per file taken up, right after embed_file_done_signal: its index
    // in file_paths(), whether its copy was written, and how its record is
    // anchored (an Anchoring value; NOT_ANCHORED when no chain evidence was
    // asked for).
    void source_done_signal(int index, bool marked, int anchoring);
    // The run was asked to stop (the window closes); comes just before
    // finished_signal, whether or not files were left out.
    void stopped_signal();
    void finished_signal();

protected:
    void run() override;
    // Called on the worker's thread just before the copy tries to take a
    // name on disk; a test uses it to take the name in the meantime.
    virtual void before_output_claimed(const QString& candidate);

    // The fingerprint of a written copy (sha256_file). Called on the
    // marking threads, several at a time; a test makes it fail.
    virtual QString fingerprint_copy(const QString& path) const;

private:
    // How many sources are marked side by side: one per processor, at most one per source.
    static int render_threads(int count);
    void process_file(detail::MarkedCopyPipeline& pipeline, int index, int count);
    // How the copy's record ends anchored; its pending record is written.
    int anchor_copy(const QString& file_hash, const QString& out_name, int base, int step,
                    const QString& payload, int width, int height);

    QStringList file_paths_;
    QString wm_text_;
    bool use_blockchain_ = false;
    QString output_dir_;
};

namespace detail {

// The output name of src in output_dir for a counter: 1 gives the plain
// "{stem}_encrypted{suffix}", 2 and above the numbered form.
QString numbered_output_path(const QString& output_dir, const QString& src, qint64 counter);
}  // namespace detail

}  // namespace tessivo::gui
