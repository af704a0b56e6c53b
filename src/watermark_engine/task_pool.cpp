/*
 * Runs a range task either in the calling thread or in chunks on worker threads.
 * ThreadPool::for_range puts the chunks in a queue guarded by mutex_, the workers take them in
 * worker_loop, and the caller blocks until the last chunk has reported. AutoPool turns a mode name
 * into one of the pools, or into none, and forwards calls to it.
 */
#include "watermark_engine/task_pool.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>

namespace tessivo::watermark_engine {

void CommonPool::for_range(std::size_t count, const RangeTask& task) const
{
    if (count > 0)
        task(0, count);
}

ThreadPool::ThreadPool(std::optional<int> threads)
{
    int n = threads.value_or(0);
    if (n < 1)
        n = std::max(1, cv::getNumberOfCPUs());  // those this process may run on
    workers_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        workers_.emplace_back([this] { worker_loop(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker that has just tested the condition and is about to
        // sleep cannot miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void ThreadPool::worker_loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Leaving needs an empty queue, not just stopping_, so jobs still queued at
            // destruction run before the join returns.
            if (queue_.empty())
                return;
            job = std::move(queue_.back());
            queue_.pop_back();
        }
        // Runs without the lock, so other workers can take jobs meanwhile. An exception leaving
        // the job would end the process; for_range catches them inside it.
        job();
    }
}

void ThreadPool::for_range(std::size_t count, const RangeTask& task)
{
    if (count == 0)
        return;
    // A few chunks per worker keep the load even without making the queue busy.
    const std::size_t chunks = std::min(count, workers_.size() * 4);
    // Rounded up so that the chunks cover the range: 100 items on 4 workers ask for 16 chunks,
    // which gives step 7 and 15 jobs, the last one 98..99.
    const std::size_t step = (count + chunks - 1) / chunks;

    std::mutex done_mutex;
    std::condition_variable done_cv;
    std::size_t pending = 0;
    std::exception_ptr first_error;

    std::vector<std::function<void()>> jobs;
    for (std::size_t begin = 0; begin < count; begin += step) {
        const std::size_t end = std::min(count, begin + step);
        ++pending;
        // The job refers to locals of this call; they stay alive because the call waits for
        // pending to reach 0.
        jobs.emplace_back([&, begin, end] {
            std::exception_ptr error;
            try {
                task(begin, end);
            } catch (...) {
                error = std::current_exception();
            }
            // Held through the notify, so the caller cannot wake, return and destroy done_cv while
            // it is in use.
            std::lock_guard lock(done_mutex);
            if (error && !first_error)
                first_error = error;
            if (--pending == 0)
                done_cv.notify_one();
        });
    }
    {
        std::lock_guard lock(mutex_);
        // Workers take from the back: queue in reverse so chunks start in order.
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
            queue_.push_back(std::move(*it));
    }
    wake_.notify_all();

    std::unique_lock lock(done_mutex);
    done_cv.wait(lock, [&] { return pending == 0; });
    if (first_error)
        std::rethrow_exception(first_error);
}

AutoPool::AutoPool(const std::string& mode, std::optional<int> processes)
    : mode_(mode), processes_(processes)
{
    if (mode_ == "multiprocessing") {
        std::cerr << "multiprocessing not support in windows, turning to multithreading" << std::endl;
        mode_ = "multithreading";
    }
    if (mode_ == "vectorization" || mode_ == "cached")
        return;
    if (mode_ == "multithreading")
        threads_ = std::make_shared<ThreadPool>(processes_);
    else
        common_ = std::make_shared<CommonPool>();
}

void AutoPool::require_pool() const
{
    if (!has_pool())
        throw RuntimeError("'AutoPool' object has no attribute 'pool'");
}

void AutoPool::for_range(std::size_t count, const RangeTask& task)
{
    require_pool();
    if (threads_)
        threads_->for_range(count, task);
    else
        common_->for_range(count, task);
}

}  // namespace tessivo::watermark_engine
