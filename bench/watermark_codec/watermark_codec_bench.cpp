// Marking a large photograph and the calibrated read-back over many recorded
// sizes. Each benchmark also times its reference operation in the same run
// and reports the ratio as the counter "ratio":
//   embed:   embed_watermark_in_file / (decode the file + encode it again)
//   extract: extract_watermark_from_image / one read-back attempt at ~2 MP
//            (the median of a few timings of it)
#include "watermark_engine/watermark.h"

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"
#include "support/synthetic_photo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace {

using namespace tessivo::watermark_codec;
using Clock = std::chrono::steady_clock;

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

QByteArray read_all(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    double embed_total = 0;
    double base_total = 0;
    for (auto _ : state) {
        const double base = reencode_seconds(src, ext);
        const auto start = Clock::now();
        detail::embed_watermark_in_file(src, dest, "BENCH12345", mode);
        const double embed = seconds_since(start);
        state.SetIterationTime(embed);
        embed_total += embed;
        base_total += base;
    }
    state.counters["reencode_s"] = base_total / double(state.iterations());
    state.counters["ratio"] = embed_total / base_total;
}

void BM_EmbedPng(benchmark::State& state) { embed_benchmark(state, ".png", "multithreading"); }
void BM_EmbedPngCommon(benchmark::State& state) { embed_benchmark(state, ".png", "common"); }
void BM_EmbedJpeg(benchmark::State& state) { embed_benchmark(state, ".jpg", "multithreading"); }
void BM_EmbedJpegCommon(benchmark::State& state) { embed_benchmark(state, ".jpg", "common"); }

BENCHMARK(BM_EmbedPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmbedPngCommon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmbedJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmbedJpegCommon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int RECORDED_SIZES = 200;
constexpr std::size_t SINGLE_ATTEMPT_SAMPLES = 5;

// 200 distinct recorded sizes of about 2 megapixels each.
void fill_evidence_store()
{
    static const bool filled = [] {
        tessivo::evidence::init_evidence_db();
        for (int k = 0; k < RECORDED_SIZES; ++k) {
            const int w = 1500 + 3 * k;
            const int h = int(2'000'000 / w);
            tessivo::evidence::upsert_watermark_meta(
                {.file_hash = QString("bench%1").arg(k), .image_width = w, .image_height = h,
                 .wm_payload = "AB00000000"});
        }
        return true;
    }();
    (void)filled;
}

void BM_ExtractUnmarked200Sizes(benchmark::State& state)
{
    app_dir();
    fill_evidence_store();
    const QString path = app_dir().filePath("unmarked_1600x1200.png");
    if (!QFile::exists(path))
        imwrite_bgr(path, textured_image(1600, 1200));
    const cv::Mat img = imread_bgr(path);
    const WatermarkSeeds seeds = load_watermark_seeds();

    // One attempt at a recorded size, scaling included. The first attempt of
    // the process also pays one-time set-up (the seed's permutation table,
    // first touches of memory) and a busy machine distorts a single short
    // timing, so each iteration takes the median of a few.
    const auto single_attempt_seconds = [&] {
        std::array<double, SINGLE_ATTEMPT_SAMPLES> samples{};
        for (double& sample : samples) {
            const auto start = Clock::now();
            const cv::Mat trial = resize_bgr_to_dimensions(img, 1633, 1224);
            try {
                benchmark::DoNotOptimize(detail::extract_from_bgr(trial, seeds));
            } catch (const std::exception&) {
            }
            sample = seconds_since(start);
        }
        std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
        return samples[samples.size() / 2];
    };

    double call_total = 0;
    double single_total = 0;
    for (auto _ : state) {
        single_total += single_attempt_seconds();

        const auto start = Clock::now();
        benchmark::DoNotOptimize(extract_watermark_from_image(path));
        const double call = seconds_since(start);
        state.SetIterationTime(call);
        call_total += call;
    }
    state.counters["single_attempt_s"] = single_total / double(state.iterations());
    state.counters["ratio"] = call_total / single_total;
}

BENCHMARK(BM_ExtractUnmarked200Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
