#pragma once
// The single-image evidence run: the page's request, the one-file embedding
// worker, then the chain step: pending record, the evidence request on a
// worker, final record and the success dialog.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

#include "evidence/evidence_record.h"
#include "gui/workflows/workflow.h"
#include "utils/json_helpers.h"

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
    void window_closing() override { closing_ = true; }
    const std::optional<SingleEvidenceRun>& run() const { return run_; }
    QThread* worker() const { return worker_; }
    // The evidence request under way, if any.
    QThread* upload_worker() const { return upload_worker_; }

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
    // The chain step proper up to the evidence request; reset_page returns
    // the page to idle (keeping or clearing its inputs) and marks it reset.
    // True when the request was started: the page stays busy until it answers.
    bool single_evidence_chain_step_body(const std::function<void(bool)>& reset_page);
    void on_evidence_replied(const nlohmann::ordered_json& reply);
    // The chain step after the evidence request answered.
    void finish_chain_step(const nlohmann::ordered_json& reply, const std::function<void(bool)>& reset_page);
    void reset_single_evidence_ui(bool clear_inputs = false);
    void cleanup_single_embed_worker();

    WorkflowHost& host_;
    SingleEvidencePage& page_;
    QPointer<QThread> worker_;
    std::optional<SingleEvidenceRun> run_;
    // What the chain step needs once the evidence request has answered.
    struct PendingUpload {
        QString fingerprint;
        QString output_name;
        QString output_path;
        QString payload;
        int width = 0;
        int height = 0;
    };
    std::optional<PendingUpload> upload_;
    QPointer<QThread> upload_worker_;
    bool closing_ = false;  // the window closes: an answer shows no box
};

}  // namespace tessivo::gui
