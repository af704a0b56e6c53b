#pragma once
// Renders the marked copies of a batch run ahead of the thread that writes
// them: up to `threads` sources at a time on a pool of its own, never more
// than `window` sources ahead of the next one taken, so that only a bounded
// number of images is in memory. Copies are taken one by one in source
// order; cancelling starts nothing new and waits for the renders running.
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "gui/workers/marked_copy.h"

namespace tessivo::gui::detail {

class MarkedCopyPipeline {
public:
    using Render = std::function<MarkedCopy(int index)>;

    // Starts rendering at once. threads and window are at least 1.
    MarkedCopyPipeline(int count, Render render, int threads, int window);
    // Cancels and waits.
    ~MarkedCopyPipeline();
    MarkedCopyPipeline(const MarkedCopyPipeline&) = delete;
    MarkedCopyPipeline& operator=(const MarkedCopyPipeline&) = delete;

    // The copy of source `index` (0-based), waiting for it when needed.
    // Indices are taken in increasing order, each once.
    MarkedCopy take(int index);
    // No render starts any more; returns when the running ones have ended.
    void cancel();

private:
    void schedule(int index);

    const int count_;
    const Render render_;
    const int window_;
    QThreadPool pool_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<MarkedCopy>> results_;
    bool cancelled_ = false;
};

}  // namespace tessivo::gui::detail
