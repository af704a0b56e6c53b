/*
 * Checks how AutoPool picks a pool from a mode name, and that both pools give ordered results and
 * survive a throwing task. Modes without a pool can be constructed but fail on the first map. The
 * last tests cover the default thread count of ThreadPool, on Linux by rerunning this program on a
 * single processor and reading what it prints.
 */
#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#if defined(__linux__)
#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <string>
#endif

#include "utils/errors.h"
#include "watermark_engine/task_pool.h"

namespace tessivo::watermark_engine {
namespace {

TEST(EngineAutoPool, ModeSelectsThePool)
{
    struct Case {
        std::string mode;
        std::string stored_mode;
        bool common, threads;
    };
    // An unknown name gets the common pool but is stored as given, while "multiprocessing" is
    // rewritten to "multithreading" with a warning. The last two modes have neither pool.
    const Case cases[] = {
        {"common", "common", true, false},
        {"no such mode", "no such mode", true, false},
        {"multithreading", "multithreading", false, true},
        {"multiprocessing", "multithreading", false, true},
        {"vectorization", "vectorization", false, false},
        {"cached", "cached", false, false},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        // Built while standard error is captured, because the warning comes from the constructor.
        AutoPool pool(c.mode, 2);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(pool.mode(), c.stored_mode) << c.mode;
        EXPECT_EQ(pool.is_common(), c.common) << c.mode;
        EXPECT_EQ(pool.is_thread_pool(), c.threads) << c.mode;
        EXPECT_EQ(warning, c.mode == "multiprocessing"
                               ? "multiprocessing not support in windows, turning to multithreading\n"
                               : "")
            << c.mode;
    }
}

TEST(EngineAutoPool, PoollessModesFailAtTheFirstMap)
{
    AutoPool pool("cached", std::nullopt);
    int calls = 0;
    EXPECT_THROW(pool.map([&](int x) { ++calls; return x; }, std::vector<int>{1, 2}), RuntimeError);
    // The exception has to come before the function is applied to any element.
    EXPECT_EQ(calls, 0);
}

TEST(EngineAutoPool, MapKeepsInputOrderInBothPools)
{
    std::vector<int> args(1000);
    for (int k = 0; k < 1000; ++k)
        args[static_cast<std::size_t>(k)] = k;
    for (const char* mode : {"common", "multithreading"}) {
        AutoPool pool(mode, 4);
        const auto squares = pool.map([](int x) { return x * x; }, args);
        ASSERT_EQ(squares.size(), args.size());
        for (int k = 0; k < 1000; ++k)
            EXPECT_EQ(squares[static_cast<std::size_t>(k)], k * k);
        // Empty input must come back as an empty result, with no task to wait for.
        EXPECT_TRUE(pool.map([](int x) { return x; }, std::vector<int>{}).empty());
    }
}

TEST(EngineAutoPool, ErrorInATaskEndsMap)
{
    for (const char* mode : {"common", "multithreading"}) {
        AutoPool pool(mode, 3);
        EXPECT_THROW(pool.map(
                         [](int x) {
                             // Every argument is 57, so every task that runs throws and several
                             // threads may fail at once; map still has to end with a single
                             // exception.
                             if (x == 57)
                                 throw std::runtime_error("bad block");
                             return x;
                         },
                         std::vector<int>(100, 57)),
                     std::runtime_error);
        // The pool still works afterwards.
        std::atomic<int> total{0};
        // The callback gets half-open ranges, so their lengths add up to 100 when the whole range
        // is covered once. The total is atomic since ranges may run in parallel.
        pool.for_range(100, [&](std::size_t b, std::size_t e) { total += static_cast<int>(e - b); });
        EXPECT_EQ(total.load(), 100);
    }
}

TEST(EngineThreadPool, DefaultsToOneThreadPerProcessor)
{
    ThreadPool pool;
    EXPECT_EQ(pool.thread_count(), std::max(1, cv::getNumberOfCPUs()));
}

#if defined(__linux__)
// Run in a process of its own by the test below.
TEST(EngineThreadPoolProbe, DISABLED_PrintsTheDefaultThreadCount)
{
    std::printf("pool threads: %d\n", ThreadPool().thread_count());
}

// A process allowed fewer processors than the machine has (taskset, a
// container's cpuset) gets no more threads than it may run at once. The
// count is taken once per process, so a fresh process on one processor
// tells it.
TEST(EngineThreadPool, CountsOnlyTheProcessorsThisProcessMayUse)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // Finds the lowest processor this process may use. The loop ends because a running process has
    // at least one.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    // Resolved here, because inside the shell command /proc/self would refer to another process.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The probe is disabled, so the filter alone would not run it. The quotes keep a path with
    // spaces in one piece.
    const std::string command = "taskset -c " + std::to_string(first) + " '" + self +
                                "' --gtest_also_run_disabled_tests"
                                " --gtest_filter=EngineThreadPoolProbe.DISABLED_PrintsTheDefaultThreadCount";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        printed += buffer;
    // pclose waits for the command and returns its status, so a missing taskset or a failed probe
    // shows up here.
    ASSERT_EQ(pclose(out), 0) << printed;
    // The newline in the pattern keeps a count such as 16 from matching.
    EXPECT_NE(printed.find("pool threads: 1\n"), std::string::npos) << printed;
}
#endif

}  // namespace
}  // namespace tessivo::watermark_engine
