#pragma once
// Task pools through which the engine runs one operation over all blocks:
// CommonPool runs the tasks in the calling thread, ThreadPool on worker
// threads; AutoPool picks one from a mode name.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "utils/errors.h"

namespace tessivo::watermark_engine {

// Body of a range task: handles the items begin .. end-1.
using RangeTask = std::function<void(std::size_t begin, std::size_t end)>;

class CommonPool {
public:
    // Calls `task` once over the whole range, in the calling thread.
    void for_range(std::size_t count, const RangeTask& task) const;

    template <class Func, class Arg>
    auto map(Func&& func, const std::vector<Arg>& args) const
    {
        using Result = std::decay_t<decltype(func(args[0]))>;
        std::vector<Result> results;
        results.reserve(args.size());
        for (const Arg& arg : args)
            results.push_back(func(arg));
        return results;
    }
};

class ThreadPool {
public:
    // `threads` absent or below 1: one per processor available to the
    // process (its affinity and container limits counted), as OpenCV counts them.
    explicit ThreadPool(std::optional<int> threads = std::nullopt);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int thread_count() const noexcept { return static_cast<int>(workers_.size()); }

    // Splits the range into chunks, runs them on the workers and returns when
    // all are done. The first error raised by a chunk is rethrown here.
    void for_range(std::size_t count, const RangeTask& task);

    template <class Func, class Arg>
    auto map(Func&& func, const std::vector<Arg>& args)
    {
        using Result = std::decay_t<decltype(func(args[0]))>;
        std::vector<std::optional<Result>> computed(args.size());
        for_range(args.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k)
                computed[k].emplace(func(args[k]));
        });
        std::vector<Result> results;
        results.reserve(args.size());
        for (auto& value : computed)
            results.push_back(std::move(*value));
        return results;
    }

private:
    void worker_loop();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> queue_;
    bool stopping_ = false;
};

class AutoPool {
public:
    // "multiprocessing" warns on standard error and becomes "multithreading";
    // "multithreading" gets a thread pool of `processes` threads;
    // "vectorization" and "cached" get no pool at all; any other name the
    // sequential CommonPool.
    AutoPool(const std::string& mode, std::optional<int> processes);

    const std::string& mode() const noexcept { return mode_; }
    std::optional<int> processes() const noexcept { return processes_; }
    bool has_pool() const noexcept { return common_ || threads_; }
    bool is_common() const noexcept { return static_cast<bool>(common_); }
    bool is_thread_pool() const noexcept { return static_cast<bool>(threads_); }

    void for_range(std::size_t count, const RangeTask& task);

    template <class Func, class Arg>
    auto map(Func&& func, const std::vector<Arg>& args)
    {
        require_pool();
        if (threads_)
            return threads_->map(std::forward<Func>(func), args);
        return common_->map(std::forward<Func>(func), args);
    }

private:
    void require_pool() const;

    std::string mode_;
    std::optional<int> processes_;
    std::shared_ptr<CommonPool> common_;
    std::shared_ptr<ThreadPool> threads_;
};

}  // namespace tessivo::watermark_engine
