#include "gui/workers/marked_copy_pipeline.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace tessivo::gui::detail {

struct MarkedCopyPipeline::Runner {
    std::condition_variable wake;
    int index = -1;  // the render handed over, -1 while idle
    bool alone = false;
    std::jthread thread;
};

MarkedCopyPipeline::MarkedCopyPipeline(int count, Weigh weigh, Render render, PipelineLimits limits)
    : count_(std::max(0, count)), weigh_(std::move(weigh)), render_(std::move(render)),
      limits_{std::max(1, limits.threads), std::max(1, limits.window), std::max<qint64>(0, limits.memory_budget)},
      results_(static_cast<size_t>(count_)), needs_(static_cast<size_t>(count_), -1),
      charged_(static_cast<size_t>(count_), 0)
{
    std::unique_lock lock(mutex_);
    start_renders(lock);
}

MarkedCopyPipeline::~MarkedCopyPipeline()
{
    cancel();
}

void MarkedCopyPipeline::start_renders(std::unique_lock<std::mutex>& lock)
{
    while (!cancelled_ && next_start_ < count_ && next_start_ < next_take_ + limits_.window &&
           running_ < limits_.threads) {
        const int index = next_start_;
        const qint64 need = needs_[static_cast<size_t>(index)];
        if (need < 0) {
            // Weighing reads the file, so it runs unlocked; the thread that
            // weighs goes on starting renders once it has the answer.
            if (weighing_)
                return;
            weighing_ = true;
            lock.unlock();
            qint64 weight = limits_.memory_budget;  // unknown: the render runs alone
            try {
                weight = std::max<qint64>(0, weigh_(index));
            } catch (...) {
            }
            lock.lock();
            weighing_ = false;
            needs_[static_cast<size_t>(index)] = weight;
            continue;  // everything may have changed meanwhile
        }
        // A render that takes more than half the budget uses every processor
        // and so runs by itself.
        const bool alone = need * 2 > limits_.memory_budget || limits_.threads == 1;
        if (alone_running_ || (alone && running_ > 0))
            return;
        if (in_use_ > 0 && in_use_ + need > limits_.memory_budget)
            return;  // a render or a copy not yet taken gives memory back later
        alone_running_ = alone;
        charged_[static_cast<size_t>(index)] = need;
        in_use_ += need;
        ++running_;
        ++next_start_;
        dispatch(index, alone);
    }
}

void MarkedCopyPipeline::dispatch(int index, bool alone)
{
    if (!idle_.empty()) {
        Runner* runner = idle_.back();
        idle_.pop_back();
        runner->index = index;
        runner->alone = alone;
        runner->wake.notify_one();
        return;
    }
    // Every runner is busy, so there are fewer of them than renders may run.
    Runner* runner = nullptr;
    try {
        runners_.push_back(std::make_unique<Runner>());
        runner = runners_.back().get();
        runner->index = index;
        runner->alone = alone;
        runner->thread = std::jthread([this, runner] { run_runner(*runner); });
    } catch (...) {
        // No runner or no thread for it: this source fails with the reason,
        // the run goes on.
        if (runner)
            runners_.pop_back();
        MarkedCopy failed;
        failed.error = std::current_exception();
        store_result(index, std::move(failed));
    }
}

void MarkedCopyPipeline::store_result(int index, MarkedCopy copy)
{
    // From now on the source holds only its encoded copy.
    const auto slot = static_cast<size_t>(index);
    --running_;
    if (cancelled_) {
        // Nobody takes it: its staged file goes at once, not when the
        // other renders end.
        discard_marked_copy(copy);
        in_use_ -= charged_[slot];
        charged_[slot] = 0;
        alone_running_ = false;
        ready_.notify_all();
        return;
    }
    const auto encoded_size = static_cast<qint64>(copy.encoded.size());
    in_use_ += encoded_size - charged_[slot];
    charged_[slot] = encoded_size;
    results_[slot] = std::move(copy);
    alone_running_ = false;
    ready_.notify_all();
}

MarkedCopy MarkedCopyPipeline::render_safely(int index, bool alone)
{
    // render_ keeps every failure in its result; nothing may escape a runner.
    MarkedCopy copy;
    try {
        copy = render_(index, alone);
    } catch (...) {
        copy.error = std::current_exception();
    }
    return copy;
}

void MarkedCopyPipeline::run_runner(Runner& runner)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        runner.wake.wait(lock, [&] { return runner.index >= 0 || stopping_; });
        if (runner.index < 0)
            return;
        const int index = runner.index;
        const bool alone = runner.alone;
        lock.unlock();
        MarkedCopy copy = render_safely(index, alone);
        lock.lock();
        store_result(index, std::move(copy));
        // Idle at the back: the next render that may start is this runner's.
        runner.index = -1;
        idle_.push_back(&runner);
        start_renders(lock);
    }
}

MarkedCopy MarkedCopyPipeline::take(int index)
{
    std::unique_lock lock(mutex_);
    const auto slot = static_cast<size_t>(index);
    ready_.wait(lock, [&] { return results_[slot].has_value(); });
    MarkedCopy copy = std::move(*results_[slot]);
    results_[slot].reset();
    in_use_ -= charged_[slot];
    charged_[slot] = 0;
    next_take_ = index + 1;
    start_renders(lock);
    return copy;
}

void MarkedCopyPipeline::cancel()
{
    std::vector<std::unique_ptr<Runner>> runners;
    {
        std::unique_lock lock(mutex_);
        cancelled_ = true;
        // The copies already rendered go now: the renders still running
        // may take long, and a window that closes does not wait for them.
        discard_results();
        ready_.wait(lock, [&] { return running_ == 0; });
        stopping_ = true;
        for (const auto& runner : runners_)
            runner->wake.notify_one();
        runners.swap(runners_);
        idle_.clear();
    }
    runners.clear();  // joins
    const std::lock_guard lock(mutex_);
    discard_results();
}

void MarkedCopyPipeline::discard_results()
{
    // Copies rendered but never taken leave nothing behind.
    for (size_t slot = 0; slot < results_.size(); ++slot) {
        if (results_[slot])
            discard_marked_copy(*results_[slot]);
        results_[slot].reset();
        in_use_ -= charged_[slot];
        charged_[slot] = 0;
    }
}

}  // namespace tessivo::gui::detail
