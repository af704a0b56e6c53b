// The pipeline that renders marked copies ahead of the writer: copies come
// out in source order, and the number of renders at a time follows the
// thread count, the look-ahead window and the memory budget, on no more
// threads than renders ran at once.
#include "gui/workers/marked_copy_pipeline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace tessivo::gui::detail {
namespace {

// Encoded bytes standing for a marked copy.
watermark_codec::EncodedBytes bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}


struct PipelineCase {
    const char* name;
    PipelineLimits limits;
    std::vector<qint64> needs;  // per source
    int most_at_once;           // the largest number of renders seen running together
    std::vector<int> alone;     // sources rendered with the "alone" flag
};

void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.name; }

class PipelineLimitsTest : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(PipelineLimitsTest, RendersAtMostWhatTheLimitsAllowAndGivesCopiesInOrder)
{
    const PipelineCase& c = GetParam();
    const int count = static_cast<int>(c.needs.size());
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    std::vector<int> alone;
    std::set<std::thread::id> threads_used;
    MarkedCopyPipeline pipeline(
        count, [&](int index) { return c.needs[static_cast<size_t>(index)]; },
        [&](int index, bool is_alone) {
            {
                std::unique_lock lock(mutex);
                most = std::max(most, ++running);
                changed.notify_all();
                threads_used.insert(std::this_thread::get_id());
                if (is_alone)
                    alone.push_back(index);
                // The first renders wait until as many run as the limits
                // allow, however late their threads start.
                changed.wait_for(lock, std::chrono::seconds(5), [&] { return most >= c.most_at_once; });
            }
            // Later sources finish first, so order comes from the pipeline alone.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + 3 * (count - index)));
            {
                const std::lock_guard lock(mutex);
                --running;
            }
            MarkedCopy copy;
            copy.payload = QString::number(index);
            copy.encoded = bytes_of("x");
            return copy;
        },
        c.limits);
    for (int index = 0; index < count; ++index)
        EXPECT_EQ(pipeline.take(index).payload, QString::number(index));
    EXPECT_LE(most, c.most_at_once);
    EXPECT_EQ(most, c.most_at_once) << "the renders the limits allow never ran together";
    // A thread that rendered once is the one that renders next: idle threads
    // would each keep the memory of their last render.
    EXPECT_LE(threads_used.size(), static_cast<size_t>(c.most_at_once));
    std::sort(alone.begin(), alone.end());
    EXPECT_EQ(alone, c.alone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineLimitsTest,
    ::testing::Values(
        PipelineCase{"threads_bound", {.threads = 3, .window = 8, .memory_budget = 1000}, {10, 10, 10, 10, 10, 10}, 3, {}},
        PipelineCase{"window_bound", {.threads = 8, .window = 2, .memory_budget = 1000}, {10, 10, 10, 10, 10, 10}, 2, {}},
        PipelineCase{"memory_bound", {.threads = 8, .window = 8, .memory_budget = 100}, {40, 40, 40, 40, 40, 40}, 2, {}},
        // Too large for the budget: rendered alone, with every processor.
        PipelineCase{"oversized_runs_alone", {.threads = 4, .window = 4, .memory_budget = 100}, {10, 500, 10, 60}, 1, {1, 3}},
        PipelineCase{"one_thread_is_alone", {.threads = 1, .window = 2, .memory_budget = 100}, {10, 10}, 1, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkedCopyPipeline, CancelStartsNothingMoreAndWaitsForTheRunningRenders)
{
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    MarkedCopyPipeline pipeline(
        20, [](int) { return 1; },
        [&](int, bool) {
            ++started;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ended;
            return MarkedCopy{};
        },
        {.threads = 2, .window = 4, .memory_budget = 100});
    pipeline.take(0);
    pipeline.cancel();
    EXPECT_EQ(started.load(), ended.load());
    EXPECT_LE(started.load(), 6);
}

// A window that closes waits only briefly for the worker, so the staged
// files of finished copies must not wait for the renders still running.
TEST(MarkedCopyPipeline, CancelDiscardsFinishedCopiesBeforeTheRunningRendersEnd)
{
    QTemporaryDir dir;
    const auto staged_file = [&](int index) { return QDir(dir.path()).filePath(QString(".copy%1.tmp").arg(index)); };
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int ended = 0;
    bool release = false;
    MarkedCopyPipeline pipeline(
        3, [](int) { return 1; },
        [&](int index, bool) {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            // Source 0 renders at once; the others until released.
            if (index > 0)
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            ++ended;
            MarkedCopy copy;
            copy.staged_path = staged_file(index);
            QFile file(copy.staged_path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("copy");
            return copy;
        },
        {.threads = 2, .window = 3, .memory_budget = 100});
    {
        // Source 2 starts on the thread that rendered source 0, once its copy is kept.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == 3; }));
    }
    ASSERT_TRUE(QFile::exists(staged_file(0)));

    std::thread canceller([&] { pipeline.cancel(); });
    EXPECT_TRUE(test::wait_until([&] { return !QFile::exists(staged_file(0)); }, 10000));
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(ended, 1);
        release = true;
        changed.notify_all();
    }
    canceller.join();
    EXPECT_EQ(ended, 3);
    // The copies of the renders that were running are discarded as they end.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
}  // namespace tessivo::gui::detail
