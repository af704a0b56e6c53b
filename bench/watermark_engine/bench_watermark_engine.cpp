// Embedding and extraction of a 4000 x 3000 colour image in memory, against
// OpenCV's PNG encoding of the same image, in the sequential and the
// thread-pool mode; prints the times, their ratios and the peak memory of
// one embedding.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "watermark_engine/detail/block_kernels.h"
#include "watermark_engine/notes.h"
#include "watermark_engine/watermark.h"

namespace {

namespace engine = tessivo::watermark_engine;

// Both sides divide evenly by 20, so the coarse noise grid in cover_image() is 200 x 150 cells.
constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000;

// A photo-like picture: smooth shapes from upsampled noise plus fine grain.
const cv::Mat& cover_image()
{
    static const cv::Mat image = [] {
        cv::Mat coarse(HEIGHT / 20, WIDTH / 20, CV_8UC3);
        // The fixed seed gives the same picture on each run, so times from different runs compare.
        cv::RNG rng(20261221);
        rng.fill(coarse, cv::RNG::UNIFORM, 20, 235);
        cv::Mat smooth;
        cv::resize(coarse, smooth, cv::Size(WIDTH, HEIGHT), 0, 0, cv::INTER_CUBIC);
        // Signed 16-bit, because noise around 0 with deviation 4 is negative about half the time
        // and an unsigned type would clip those values to 0.
        cv::Mat grain(HEIGHT, WIDTH, CV_16SC3);
        rng.fill(grain, cv::RNG::NORMAL, 0, 4);
        cv::Mat result;
        // The inputs differ in type, so cv::add needs the output type spelled out. Sums saturate
        // to 0..255: 253 + 6 gives 255.
        cv::add(smooth, grain, result, cv::noArray(), CV_8UC3);
        return result;
    }();
    return image;
}

// The fixed seed makes each call return the same 80 bits, which is how BM_Extract knows what
// embed_once() put in without sharing any state. The count must match the 80 passed to
// extract_bits().
std::vector<int> payload_bits()
{
    std::vector<int> bits(80);
    std::mt19937 generator(80);
    for (int& b : bits)
        b = static_cast<int>(generator() & 1u);
    return bits;
}

// Builds a new engine on each call, so its construction and both reads count towards the measured
// time. The two passwords, the block shape, d1 and d2 are repeated in BM_Extract and have to stay
// equal there for the bits to come back.
cv::Mat embed_once(const std::string& mode)
{
    engine::WaterMark wm(1, 1, {4, 4}, mode);
    wm.engine_core.d1 = 60;
    wm.engine_core.d2 = 30;
    wm.read_img(cover_image());
    wm.read_wm(payload_bits());
    return wm.embed();
}

const cv::Mat& marked_image()
{
    static const cv::Mat marked = [] {
        cv::Mat bytes;
        // Rounds and saturates to 8 bits, so extraction is timed on whole pixel values as a stored
        // image holds them. Both extraction modes read this one picture, embedded in mode
        // "common".
        embed_once("common").convertTo(bytes, CV_8U);
        return bytes;
    }();
    return marked;
}

void BM_PngEncode(benchmark::State& state)
{
    const cv::Mat& image = cover_image();
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        cv::imencode(".png", image, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_Embed(benchmark::State& state, const std::string& mode)
{
    for (auto _ : state) {
        cv::Mat marked = embed_once(mode);
        benchmark::DoNotOptimize(marked.data);
    }
}

void BM_Extract(benchmark::State& state, const std::string& mode)
{
    // Fetched before the loop: the first call runs a whole embedding, which must not count as
    // extraction time.
    const cv::Mat& marked = marked_image();
    const std::vector<int> expected = payload_bits();
    for (auto _ : state) {
        engine::WaterMark wm(1, 1, {4, 4}, mode);
        wm.engine_core.d1 = 60;
        wm.engine_core.d2 = 30;
        const std::vector<bool> bits = wm.extract_bits(marked, 80);
        // The check runs inside the timed loop, but 80 values weigh little beside an extraction. A
        // mismatch marks the run as failed, and RecordingReporter then leaves it out of the
        // summary.
        if (std::vector<int>(bits.begin(), bits.end()) != expected)
            state.SkipWithError("extracted bits differ from the embedded ones");
    }
}

// The block kernels alone, over a band of 187,500 blocks (one plane of the
// 4000 x 3000 image): time per block.
void BM_BlockKernel(benchmark::State& state, bool embedding)
{
    engine::WaterMarkCore core;
    core.read_img_arr(cover_image());
    const cv::Mat band = core.ca_block[0].clone();
    const int rows = band.rows / 4, cols = band.cols / 4;
    const auto permutations = engine::block_permutations(1, rows * cols);
    cv::Mat work = band.clone();
    double sink = 0;
    const int total = rows * cols;
    for (auto _ : state) {
        for (int k0 = 0; k0 < total; k0 += engine::detail::BATCH) {
            // The last batch may be short: the kernels receive count, and entries beyond it stay
            // unset.
            const int count = std::min(engine::detail::BATCH, total - k0);
            float* corners[engine::detail::BATCH];
            const std::uint8_t* shufflers[engine::detail::BATCH];
            double values[engine::detail::BATCH];
            for (int b = 0; b < count; ++b) {
                const int k = k0 + b;
                // Blocks are numbered row by row. With 500 blocks per row, k = 501 is block row 1,
                // column 1, so its corner lies at pixel row 4, column 4.
                corners[b] = work.ptr<float>(4 * (k / cols)) + 4 * (k % cols);
                shufflers[b] = permutations.row(k);
                values[b] = k & 1;
            }
            if (embedding) {
                engine::detail::embed_blocks(corners, work.step1(), shufflers, values, count, 60, 30);
            } else {
                // Here values is the output and overwrites the alternating 0 and 1 set above,
                // which serve as bits only when embedding. The stride is step1(), counted in
                // floats and not in bytes.
                engine::detail::estimate_blocks(corners, work.step1(), shufflers, count, 60, 30, values);
                sink += values[0];
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    // The rate is blocks per second and kInvert turns it into seconds per block: 10 iterations of
    // 187,500 blocks in 0.1875 s give 1e-7, that is 100 ns.
    state.counters["ns_per_block"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_BlockKernel, embed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockKernel, estimate, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The captured label becomes part of the run's name, "BM_Embed/common", which the table in main()
// looks up; rename both together.
BENCHMARK_CAPTURE(BM_Embed, common, std::string("common"))->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Extract, common, std::string("common"))->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Embed, threads, std::string("multithreading"))->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Extract, threads, std::string("multithreading"))->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time per iteration of every run for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.benchmark_name();
                // MinTime() appends its own part to the name, so "BM_Embed/common/min_time:2.000"
                // is cut to "BM_Embed/common". Without that part find() returns npos and the name
                // stays whole.
                name = name.substr(0, name.find("/min_time"));
                seconds[name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value;
        // Only the number is read; the kernel gives it in kB. Lines with another key are skipped
        // to their end, and 0 is returned when the file or the entry cannot be read.
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

long peak_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in kB, like VmRSS, so main() can subtract the two. It is the highest value
    // since the process started and never falls, hence the measurement ahead of the benchmarks.
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    engine::engine_notes.close();
    // Peak memory of one embedding (mode "common"), measured before anything
    // else has grown the process.
    cover_image();
    const long before_kb = resident_kb();
    {
        cv::Mat marked = embed_once("common");
        benchmark::DoNotOptimize(marked.data);
    }
    const long embedding_peak_kb = peak_kb() - before_kb;

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.seconds;
    auto get = [&](const char* name) {
        const auto it = t.find(name);
        // A benchmark that was filtered out or failed has no entry and counts as 0 s; the ratio
        // below guards against dividing by such a PNG time.
        return it == t.end() ? 0.0 : it->second;
    };
    const double png = get("BM_PngEncode");
    std::printf("\nWatermark engine, %d x %d colour image, 80 bits, d1 = 60, d2 = 30 (%u hardware threads)\n", WIDTH,
                HEIGHT, std::thread::hardware_concurrency());
    std::printf("  PNG encode (OpenCV default)   %8.1f ms\n", png * 1e3);
    const struct {
        const char* label;
        const char* name;
        double aim;
    } rows[] = {
        {"embed, mode common", "BM_Embed/common", 1.5},
        {"extract, mode common", "BM_Extract/common", 1.0},
        {"embed, thread pool", "BM_Embed/threads", 0.35},
        {"extract, thread pool", "BM_Extract/threads", 0.25},
    };
    for (const auto& row : rows) {
        const double seconds = get(row.name);
        std::printf("  %-28s  %8.1f ms   ratio to PNG %5.2f  (aim <= %.2f)\n", row.label, seconds * 1e3,
                    png > 0 ? seconds / png : 0.0, row.aim);
    }
    std::printf("  peak memory of one embedding  %8.1f MB above the input image (aim <= 400 MB)\n",
                embedding_peak_kb / 1024.0);
    return 0;
}
