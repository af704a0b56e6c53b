#pragma once
// The single-image evidence run: the page's request, the one-file embedding
// worker, then on the GUI thread the chain step: pending record, evidence
// request, final record and the success dialog.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

#include "evidence/evidence_record.h"
#include "gui/workflows/workflow.h"

namespace tessivo::gui {

class SingleEvidencePage;

// The "上链失败" box's text: the reason the copy at output_path (native
// separators) was not anchored, then that it is saved and, from its record
// (none, pending or anchored by an earlier run), what that means: how the
// anchoring is completed, or that the earlier evidence stands.
QString single_anchoring_incomplete_text(const QString& reason, const QString& output_path,
                                         const std::optional<evidence::EvidenceRecord>& record);

// The run under way on the single-image evidence page, from its start until
// the page is reset.
struct SingleEvidenceRun {
    QString image_path;   // the source image as the page submitted it
    QString file_hash;    // fingerprint of the marked copy, lower case; "" until reported
    QString output_dir;   // the folder the user chose
    QString output_path;  // first the predicted name, then the path the worker reported
    bool embed_ok = false;  // the worker reported the copy as written
    QString wm_seed;      // the payload resolved when the run started
};

class SingleEvidenceWorkflow : public QObject, public Workflow {
    Q_OBJECT
public:
    SingleEvidenceWorkflow(WorkflowHost& host, SingleEvidencePage& page, QObject* parent = nullptr);

    QList<HeldWorker> held_workers() const override;
    const std::optional<SingleEvidenceRun>& run() const { return run_; }
    QThread* worker() const { return worker_; }

public slots:
    // The page asked for a run with this image.
    void on_single_evidence_submit(const QString& image_path);

private:
    void execute_single_evidence_workflow(const QString& image_path, const QString& output_dir);
    void on_single_embed_progress(int percent);
    void on_single_embed_file_done(const QString& file_hash, const QString& output_path, bool success);
    void on_single_watermark_finished();
    void reconcile_single_embed_state(SingleEvidenceRun& ctx);
    void run_single_evidence_chain_step();
    // The chain step proper; reset_page returns the page to idle (keeping or
    // clearing its inputs) and marks it reset.
    void single_evidence_chain_step_body(const std::function<void(bool)>& reset_page);
    void reset_single_evidence_ui(bool clear_inputs = false);
    void cleanup_single_embed_worker();

    WorkflowHost& host_;
    SingleEvidencePage& page_;
    QPointer<QThread> worker_;
    std::optional<SingleEvidenceRun> run_;
};

}  // namespace tessivo::gui
