#include "gui/workers/marked_copy_pipeline.h"

#include <algorithm>
#include <utility>

namespace tessivo::gui::detail {

MarkedCopyPipeline::MarkedCopyPipeline(int count, Render render, int threads, int window)
    : count_(std::max(0, count)), render_(std::move(render)), window_(std::max(1, window)),
      results_(static_cast<size_t>(count_))
{
    pool_.setMaxThreadCount(std::max(1, threads));
    for (int index = 0; index < std::min(count_, window_); ++index)
        schedule(index);
}

MarkedCopyPipeline::~MarkedCopyPipeline()
{
    cancel();
}

void MarkedCopyPipeline::schedule(int index)
{
    pool_.start([this, index] {
        {
            const std::lock_guard lock(mutex_);
            if (cancelled_)
                return;
        }
        // render_ keeps every failure in its result; nothing may escape into the pool.
        MarkedCopy copy;
        try {
            copy = render_(index);
        } catch (...) {
            copy.error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            results_[static_cast<size_t>(index)] = std::move(copy);
        }
        ready_.notify_all();
    });
}

MarkedCopy MarkedCopyPipeline::take(int index)
{
    MarkedCopy copy;
    {
        std::unique_lock lock(mutex_);
        auto& slot = results_[static_cast<size_t>(index)];
        ready_.wait(lock, [&] { return slot.has_value(); });
        copy = std::move(*slot);
        slot.reset();
    }
    // The slot freed lets one more source be rendered ahead.
    if (index + window_ < count_)
        schedule(index + window_);
    return copy;
}

void MarkedCopyPipeline::cancel()
{
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    pool_.clear();
    pool_.waitForDone();
}

}  // namespace tessivo::gui::detail
