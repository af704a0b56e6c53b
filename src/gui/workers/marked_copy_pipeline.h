#pragma once
// Renders the marked copies of a batch run ahead of the thread that writes
// them, on a pool of its own. A render starts only while
//  - fewer than `threads` renders run,
//  - its source is fewer than `window` sources ahead of the next one taken,
//  - the memory it needs fits into `memory_budget` beside the renders that
//    run and the finished copies not yet taken (a render that would not fit
//    anywhere runs alone),
//  - no render that takes more than half the budget runs (it runs alone and
//    may use every processor),
// so that memory stays bounded whatever the size and number of the images.
// Copies are taken one by one in source order; cancelling starts nothing
// new, discards the copies not taken at once and those of the renders still
// running as they end, and waits for them.
//
// A render goes to the thread that became idle last, so the batch runs on
// no more threads than renders ever ran at once: the memory the allocator
// keeps for each thread that rendered stays within what the budget let run.
#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gui/workers/marked_copy.h"

namespace tessivo::gui::detail {

struct PipelineLimits {
    int threads = 1;
    int window = 1;
    qint64 memory_budget = 0;  // bytes
};

class MarkedCopyPipeline {
public:
    // Bytes the render of a source needs; called once per source, on any of
    // the pipeline's threads, before its render starts.
    using Weigh = std::function<qint64(int index)>;
    // The render of a source; `alone` tells that it runs by itself and may
    // use every processor.
    using Render = std::function<MarkedCopy(int index, bool alone)>;

    // Starts rendering at once.
    MarkedCopyPipeline(int count, Weigh weigh, Render render, PipelineLimits limits);
    // Cancels and waits.
    ~MarkedCopyPipeline();
    MarkedCopyPipeline(const MarkedCopyPipeline&) = delete;
    MarkedCopyPipeline& operator=(const MarkedCopyPipeline&) = delete;

    // The copy of source `index` (0-based), waiting for it when needed.
    // Indices are taken in increasing order, each once, and not after cancel.
    MarkedCopy take(int index);
    // No render starts any more; returns when the running ones have ended
    // and every copy not taken is discarded.
    void cancel();

private:
    struct Runner;
    // Starts every render the limits allow. Called with mutex_ held through
    // lock, which it releases while it weighs a source.
    void start_renders(std::unique_lock<std::mutex>& lock);
    // Hands a render to the runner idle last, or to a new one.
    void dispatch(int index, bool alone);
    void run_runner(Runner& runner);
    // Keeps a finished render's copy for take(), or discards it once
    // cancelled. Called with mutex_ held.
    void store_result(int index, MarkedCopy copy);
    // Discards every copy not taken. Called with mutex_ held.
    void discard_results();
    MarkedCopy render_safely(int index, bool alone);

    const int count_;
    const Weigh weigh_;
    const Render render_;
    const PipelineLimits limits_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<MarkedCopy>> results_;
    std::vector<qint64> needs_;    // what weigh_ gave, -1 until asked
    std::vector<qint64> charged_;  // bytes each source holds of the budget now
    int next_start_ = 0;           // the next source to render
    int next_take_ = 0;            // the next source to be taken
    int running_ = 0;
    bool alone_running_ = false;
    qint64 in_use_ = 0;            // sum of charged_
    bool cancelled_ = false;
    bool weighing_ = false;        // a thread weighs next_start_ unlocked
    bool stopping_ = false;                  // runners end
    std::vector<std::unique_ptr<Runner>> runners_;
    std::vector<Runner*> idle_;              // the runner idle last at the back
};

}  // namespace tessivo::gui::detail
