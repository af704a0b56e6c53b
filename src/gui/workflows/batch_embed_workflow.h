#pragma once
// The batch embedding run: checks the page's images and signature, asks for
// the output folder, starts one embedding worker over all images (which
// also anchors each copy when chain evidence is asked for) and turns its
// signals into the page's progress and the log. When the worker ends, the
// run's outcome is stated in counts; a run where everything succeeded
// clears the page, any other keeps the images that still need a run (not
// marked, not anchored, not reached) and says so in a warning box.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include "gui/workflows/workflow.h"

namespace tessivo::gui {

class BatchEmbedPage;

// How many of total images count as done at percent: the nearest integer
// to total x percent / 100, a half going to the even neighbour, never below
// 0; 0 for no images.
int embed_done_count(int total, int percent);

// What became of a batch run's images.
struct BatchOutcome {
    int total = 0;            // images the run started with
    bool chain = false;       // chain evidence was asked for
    int marked = 0;           // copies written
    int failed = 0;           // images taken up whose copy was not written
    int anchored = 0;         // copies anchored in this run
    int anchored_before = 0;  // copies whose earlier confirmed record was kept
    bool stopped = false;     // the run was asked to stop (the window closes)

    int not_reached() const { return total - marked - failed; }
    int anchoring_failed() const { return chain ? marked - anchored - anchored_before : 0; }
    bool all_succeeded() const { return marked == total && anchoring_failed() == 0; }
};

// The counts as one line: "共 3 张，已加密 2 张，加密失败 1 张；上链成功 1 张，
// 上链失败 1 张", with "此前已存证 N 张" for records kept from earlier runs.
QString batch_outcome_counts(const BatchOutcome& outcome);
// The warning box's text for a run that did not wholly succeed.
QString batch_outcome_message(const BatchOutcome& outcome);

class BatchEmbedWorkflow : public QObject, public Workflow {
    Q_OBJECT
public:
    BatchEmbedWorkflow(WorkflowHost& host, BatchEmbedPage& page, QObject* parent = nullptr);

    QList<HeldWorker> held_workers() const override;
    QThread* worker() const { return worker_; }
    // Whether the batch worker's thread runs.
    bool running() const;

public slots:
    void on_embed_clicked();
    // The worker's progress: the bar and "正在处理 done / total 张… (p%)".
    void on_embed_progress(int percent);

private:
    void start_batch();
    void on_source_done(int index, bool marked, int anchoring);
    void on_embed_finished();
    void release_page(const BatchOutcome& outcome);

    WorkflowHost& host_;
    BatchEmbedPage& page_;
    QPointer<QThread> worker_;
    // The number of images the run started with: the page's selection is
    // locked while it runs, and the status counts against this.
    int run_total_ = 0;
    // The run's images, and those that still need a run: every one at the
    // start, each leaving once it is marked (and anchored, when asked).
    QStringList run_files_;
    QList<bool> still_needed_;
    BatchOutcome outcome_;
};

}  // namespace tessivo::gui
