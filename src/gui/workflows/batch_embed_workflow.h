#pragma once
// The batch embedding run: checks the page's images and signature, asks for
// the output folder, starts one embedding worker over all images (which
// also anchors each copy when chain evidence is asked for) and turns its
// signals into the page's progress and the log; the page is released and
// cleared when the worker ends.
#include <QObject>
#include <QPointer>
#include <QThread>

#include "gui/workflows/workflow.h"

namespace tessivo::gui {

class BatchEmbedPage;

// How many of total images count as done at percent: the nearest integer
// to total x percent / 100, a half going to the even neighbour, never below
// 0; 0 for no images.
int embed_done_count(int total, int percent);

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
    void on_embed_finished();

    WorkflowHost& host_;
    BatchEmbedPage& page_;
    QPointer<QThread> worker_;
    // The number of images the run started with: the page's selection is
    // locked while it runs, and the status counts against this.
    int run_total_ = 0;
};

}  // namespace tessivo::gui
