// A batch run of 100 photographs of 2 megapixels (JPEG in, JPEG out, no chain
// evidence) through the embedding worker, against decoding and re-encoding
// the same files on the same processors in one run. Counters:
//   ratio:    the worker's run / the parallel decode and re-encode (median)
//   peak_mb:  the process's peak resident memory during the worker's run
//   files_ok: the files the run reported as written
// Pin the processors for the figure, e.g. `taskset -c 0-7 bench_batch_embed`.
#include "gui/workers/embed_worker.h"

#include "bench_support.h"
#include "evidence/evidence_db.h"
#include "support/synthetic_photo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessivo::bench::Clock;
using tessivo::bench::read_all;
using tessivo::bench::seconds_since;

constexpr int PHOTO_COUNT = 100;
constexpr int PHOTO_WIDTH = 1632;  // 1632 x 1224: 2.0 megapixels, 4:3
constexpr int PHOTO_HEIGHT = 1224;

int processors()
{
    return std::max(1, QThread::idealThreadCount());
}

// Calls body(k) for k = 0 .. count-1 on one thread per processor.
void parallel_for(int count, const std::function<void(int)>& body)
{
    std::atomic<int> next{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < processors(); ++t)
        threads.emplace_back([&] {
            for (int k = next++; k < count; k = next++)
                body(k);
        });
}

// The application directory (settings, evidence store) and the photographs.
struct BatchFixture {
    QTemporaryDir app_dir;
    QStringList photos;

    BatchFixture()
    {
        qputenv("TESSIVO_APP_DIR", QFile::encodeName(app_dir.path()));
        tessivo::evidence::init_evidence_db();
        QDir(app_dir.path()).mkpath("photos");
        for (int k = 0; k < PHOTO_COUNT; ++k)
            photos << QDir(app_dir.path()).filePath(QStringLiteral("photos/IMG_%1.jpg").arg(1000 + k));
        parallel_for(PHOTO_COUNT, [this](int k) {
            const cv::Mat img = tessivo::test::synthetic_photo(PHOTO_WIDTH, PHOTO_HEIGHT, 7 + k, 6 + k % 5);
            cv::imwrite(photos[k].toStdString(), img);
        });
    }
};

BatchFixture& fixture()
{
    static BatchFixture batch;
    return batch;
}

double parallel_reencode_seconds(const QStringList& photos)
{
    const auto start = Clock::now();
    parallel_for(static_cast<int>(photos.size()), [&](int k) {
        const QByteArray bytes = read_all(photos[k]);
        const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.constData()));
        const cv::Mat img = cv::imdecode(buffer, cv::IMREAD_COLOR);
        std::vector<uchar> encoded;
        cv::imencode(".jpg", img, encoded);
        benchmark::DoNotOptimize(encoded.data());
    });
    return seconds_since(start);
}

// The run and its reference are timed back to back in each iteration; the
// ratio reported is the median of the iterations' ratios, so that a burst of
// load from elsewhere on the machine during one of them does not decide it.
void BM_BatchEmbed100Photos2MP(benchmark::State& state)
{
    BatchFixture& batch = fixture();
    std::vector<double> ratios;
    double peak_mb = 0;
    int files_ok = 0;
    for (auto _ : state) {
        const double base = parallel_reencode_seconds(batch.photos);

        QTemporaryDir out;
        tessivo::gui::WatermarkEmbedWorker worker(batch.photos, "SELLER01", false, out.path());
        std::atomic<int> written{0};
        QObject::connect(&worker, &tessivo::gui::WatermarkEmbedWorker::embed_file_done_signal, &worker,
                         [&](const QString&, const QString&, bool ok) { written += ok ? 1 : 0; },
                         Qt::DirectConnection);
        tessivo::bench::reset_peak_resident();
        const auto start = Clock::now();
        worker.start();
        worker.wait();
        const double run = seconds_since(start);
        peak_mb = std::max(peak_mb, tessivo::bench::status_bytes("VmHWM") / (1024.0 * 1024.0));
        files_ok = written;
        state.SetIterationTime(run);
        ratios.push_back(run / base);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    state.counters["ratio"] = ratio;
    state.counters["ratio_best"] = ratios.front();
    state.counters["peak_mb"] = peak_mb;
    state.counters["files_ok"] = files_ok;
    state.counters["processors"] = processors();
    std::printf("batch of %d photographs of %dx%d on %d processors: ratio %.2f (median of %zu; best %.2f; "
                "aim <= 4), peak %.0f MB (aim < 600 MB)\n",
                PHOTO_COUNT, PHOTO_WIDTH, PHOTO_HEIGHT, processors(), ratio, ratios.size(), ratios.front(),
                peak_mb);
}

BENCHMARK(BM_BatchEmbed100Photos2MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return tessivo::bench::run_benchmarks(argc, argv);
}
