// Marking a large photograph and the calibrated read-back over many recorded
// sizes. Each benchmark also times its reference operation in the same run
// and reports the ratio as the counter "ratio":
//   embed:   embed_watermark_in_file / (decode the file + encode it again),
//            the median of the iterations' ratios
//   dimensions: read_image_dimensions / decoding the same file
//   extract: extract_watermark_from_image / one read-back attempt at a
//            recorded size (the median of a few timings of it)
// The read-back of a 12 MP photograph runs 200 attempts of about 0.25 s each
// on one thread; only five fit into the memory budget side by side, so it
// took 23-27x one attempt on 15 processors and 30-37x pinned to 8
// (`taskset -c 0-7`), at a peak of 289-327 MiB.
// The read-back benchmarks also report "peak_MB": the most memory the call
// held at once above what the process held before it, less the decoded image
// itself (from the kernel's high-water mark of resident memory), and "cpu_s":
// the processor time of all its threads, which a busy machine does not
// inflate as it does the ratio.
#include "watermark_engine/watermark.h"

#include "bench_support.h"
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"
#include "support/synthetic_photo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace tessivo::watermark_codec;
using tessivo::bench::Clock;
using tessivo::bench::read_all;
using tessivo::bench::restart_peak;
using tessivo::bench::seconds_since;
using tessivo::bench::status_bytes;

cv::Mat textured_image(int width, int height)
{
    return tessivo::test::synthetic_photo(width, height, 42, 8);
}

// One temporary application directory (settings, evidence store) for the run.
QTemporaryDir& app_dir()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("TESSIVO_APP_DIR", QFile::encodeName(dir.path()));
        return true;
    }();
    (void)set;
    return dir;
}

// Decoding the file and encoding it again to the same format, as OpenCV does it.
double reencode_seconds(const QString& path, const std::string& ext)
{
    const auto start = Clock::now();
    const QByteArray bytes = read_all(path);
    const cv::Mat buf(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.constData()));
    const cv::Mat img = cv::imdecode(buf, cv::IMREAD_COLOR);
    std::vector<uchar> out;
    cv::imencode(ext, img, out);
    benchmark::DoNotOptimize(out.data());
    return seconds_since(start);
}

void embed_benchmark(benchmark::State& state, const char* ext, const char* mode)
{
    const QString src = app_dir().filePath(QString("photo_4000x3000") + ext);
    if (!QFile::exists(src))
        imwrite_bgr(src, textured_image(4000, 3000));
    const QString dest = app_dir().filePath(QString("marked") + ext);
    // The embedding and its reference are timed back to back in each
    // iteration; the ratio is the median of the iterations' ratios, so that
    // a burst of load from elsewhere during one of them does not decide it.
    std::vector<double> ratios;
    double base_total = 0;
    for (auto _ : state) {
        const double base = reencode_seconds(src, ext);
        const auto start = Clock::now();
        detail::embed_watermark_in_file(src, dest, "BENCH12345", mode);
        const double embed = seconds_since(start);
        state.SetIterationTime(embed);
        base_total += base;
        ratios.push_back(embed / base);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    state.counters["reencode_s"] = base_total / double(state.iterations());
    state.counters["ratio"] = ratio;
    if (std::string(mode) == "multithreading")
        std::printf("file-level embedding of a 12 MP %s: %.2fx one decode plus encode (median of %zu; aim <= %.1f)\n",
                    std::string(ext) == ".png" ? "PNG" : "JPEG", ratio, ratios.size(),
                    std::string(ext) == ".png" ? 1.3 : 1.5);
}

void BM_EmbedPng(benchmark::State& state) { embed_benchmark(state, ".png", "multithreading"); }
void BM_EmbedPngCommon(benchmark::State& state) { embed_benchmark(state, ".png", "common"); }
void BM_EmbedJpeg(benchmark::State& state) { embed_benchmark(state, ".jpg", "multithreading"); }
void BM_EmbedJpegCommon(benchmark::State& state) { embed_benchmark(state, ".jpg", "common"); }

BENCHMARK(BM_EmbedPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EmbedPngCommon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmbedJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EmbedJpegCommon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int RECORDED_SIZES = 200;
constexpr std::size_t SINGLE_ATTEMPT_SAMPLES = 5;

// Processor time of all threads of this process so far.
double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// 200 distinct recorded sizes of about `pixels` each, replacing those of an
// earlier benchmark.
void fill_evidence_store(int pixels)
{
    static int filled_with = 0;
    if (filled_with == pixels)
        return;
    tessivo::evidence::init_evidence_db();
    const int base_width = int(std::lround(std::sqrt(pixels * 4.0 / 3.0)));
    for (int k = 0; k < RECORDED_SIZES; ++k) {
        const int w = base_width + 3 * k;
        const int h = pixels / w;
        tessivo::evidence::upsert_watermark_meta(
            {.file_hash = QString("bench%1").arg(k), .image_width = w, .image_height = h,
             .wm_payload = "AB00000000"});
    }
    filled_with = pixels;
}

// The read-back of an unmarked width x height image against 200 recorded
// sizes of about recorded_pixels each.
void extract_benchmark(benchmark::State& state, int width, int height, int recorded_pixels)
{
    app_dir();
    fill_evidence_store(recorded_pixels);
    const QString path = app_dir().filePath(QString("unmarked_%1x%2.png").arg(width).arg(height));
    if (!QFile::exists(path))
        imwrite_bgr(path, textured_image(width, height));
    const cv::Mat img = imread_bgr(path);
    const WatermarkSeeds seeds = load_watermark_seeds();
    const int base_width = int(std::lround(std::sqrt(recorded_pixels * 4.0 / 3.0)));
    const cv::Size attempt_size(base_width + 3 * (RECORDED_SIZES / 2), recorded_pixels / (base_width + 3 * (RECORDED_SIZES / 2)));

    // One attempt at a recorded size, scaling included. The first attempt of
    // the process also pays one-time set-up (the seed's permutation table,
    // first touches of memory) and a busy machine distorts a single short
    // timing, so each iteration takes the median of a few.
    const auto single_attempt_seconds = [&] {
        std::array<double, SINGLE_ATTEMPT_SAMPLES> samples{};
        for (double& sample : samples) {
            const auto start = Clock::now();
            const cv::Mat trial = resize_bgr_to_dimensions(img, attempt_size.width, attempt_size.height);
            try {
                benchmark::DoNotOptimize(detail::read_from_bgr(trial, seeds));
            } catch (const std::exception&) {
            }
            sample = seconds_since(start);
        }
        std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
        return samples[samples.size() / 2];
    };

    double call_total = 0;
    double single_total = 0;
    double peak = 0;
    double cpu_total = 0;
    const double decoded = double(img.total() * img.elemSize());
    for (auto _ : state) {
        single_total += single_attempt_seconds();

        const double before = restart_peak();
        const double cpu_before = process_cpu_seconds();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(extract_watermark_from_image(path));
        cpu_total += process_cpu_seconds() - cpu_before;
        const double call = seconds_since(start);
        peak = std::max(peak, status_bytes("VmHWM") - before - decoded);
        state.SetIterationTime(call);
        call_total += call;
    }
    state.counters["single_attempt_s"] = single_total / double(state.iterations());
    state.counters["ratio"] = call_total / single_total;
    state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
    state.counters["cpu_s"] = cpu_total / double(state.iterations());
    std::printf("calibrated read-back of a %dx%d image against %d recorded sizes on %d processors: %.1fx one "
                "attempt, peak %.0f MiB (budget %zu MiB)\n",
                width, height, RECORDED_SIZES, std::max(1, QThread::idealThreadCount()), call_total / single_total,
                peak / (1024.0 * 1024.0), detail::ATTEMPTS_MEMORY_BUDGET >> 20);
}

// The size of a 12 MP photograph from its header; "ratio" against decoding
// the file, "peak_MB" the memory the call held at once.
void BM_ReadDimensions12Mp(benchmark::State& state)
{
    const QString path = app_dir().filePath("unmarked_4000x3000.png");
    if (!QFile::exists(path))
        imwrite_bgr(path, textured_image(4000, 3000));
    double read_total = 0;
    double decode_total = 0;
    double peak = 0;
    for (auto _ : state) {
        const auto decode_start = Clock::now();
        benchmark::DoNotOptimize(imread_bgr(path).data);
        decode_total += seconds_since(decode_start);

        const double before = restart_peak();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(read_image_dimensions(path));
        const double read = seconds_since(start);
        peak = std::max(peak, status_bytes("VmHWM") - before);
        state.SetIterationTime(read);
        read_total += read;
    }
    state.counters["ratio"] = read_total / decode_total;
    state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
}

BENCHMARK(BM_ReadDimensions12Mp)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// A 2 MP image against sizes of about 2 MP.
void BM_ExtractUnmarked200Sizes(benchmark::State& state) { extract_benchmark(state, 1600, 1200, 2'000'000); }
// A 12 MP photograph against sizes of about 12 MP, as a camera's pictures.
void BM_Extract12MpUnmarked200Sizes(benchmark::State& state) { extract_benchmark(state, 4000, 3000, 12'000'000); }

BENCHMARK(BM_ExtractUnmarked200Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Extract12MpUnmarked200Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return tessivo::bench::run_benchmarks(argc, argv);
}
