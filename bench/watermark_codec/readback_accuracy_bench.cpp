// How often the read-back tells the truth about a marketplace's copy of a
// marked photograph: each photograph is marked as the application marks it,
// its size and payload are recorded among 20 other sizes, and copies scaled
// to 0.5x-0.8x and recompressed at JPEG q40-q70 are read back. Each reading
// is exact, wrong (a wrong signature shown as found), uncertain (shown as a
// reading that may be wrong) or none; the same copies read with the earlier
// rule (the first split of payload form is a signature) are printed beside.
// Unmarked copies of the photographs must read as none.
//
// The photographs: every JPEG and PNG in the folder TESSIVO_BENCH_PHOTOS, or
// else synthetic ones (nine photograph-like pictures and three products on
// white). Real photographs are at hand in Debian's wallpaper packages, for
// example: apt-get download plasma-workspace-wallpapers && dpkg-deb -x
// plasma-workspace-wallpapers_*.deb /tmp/wallpapers, then point the variable
// at a folder with a few of /tmp/wallpapers/usr/share/wallpapers/*/contents/
// images/2560x1600.jpg.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdio>
#include <random>

#include "bench_support.h"
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/synthetic_photo.h"
#include "utils/fingerprint.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_codec/watermark_file_ops.h"
#include "watermark_codec/watermark_settings.h"

namespace {

using namespace tessivo;
using namespace tessivo::watermark_codec;
using Outcome = SignatureReadback::Outcome;

constexpr std::array<double, 4> SCALES = {0.5, 0.6, 0.7, 0.8};
constexpr std::array<int, 4> QUALITIES = {40, 50, 60, 70};
// Longest sides of the marked photographs, as sellers' product photographs have them.
constexpr std::array<int, 5> LONGEST_SIDES = {1200, 1600, 2000, 2400, 3000};
constexpr int OTHER_RECORDED_SIZES = 20;

cv::Mat product_on_white(int side, std::uint64_t seed)
{
    cv::Mat canvas(side, side, CV_8UC3, cv::Scalar(255, 255, 255));
    const int inner = side * 3 / 5;
    const cv::Mat product = test::synthetic_photo(inner, inner * 4 / 5, seed, 5);
    product.copyTo(canvas(cv::Rect((side - inner) / 2, (side - product.rows) / 2, inner, product.rows)));
    return canvas;
}

// The sources, scaled to product-photograph sizes.
std::vector<cv::Mat> photographs()
{
    std::vector<cv::Mat> sources;
    const QByteArray folder = qgetenv("TESSIVO_BENCH_PHOTOS");
    if (!folder.isEmpty()) {
        const QDir dir(QString::fromLocal8Bit(folder));
        for (const QFileInfo& file : dir.entryInfoList({"*.jpg", "*.jpeg", "*.png", "*.JPG", "*.PNG"}, QDir::Files,
                                                      QDir::Name)) {
            const cv::Mat img = cv::imread(QFile::encodeName(file.filePath()).toStdString(), cv::IMREAD_COLOR);
            if (!img.empty())
                sources.push_back(img);
        }
    }
    if (sources.empty()) {
        for (int k = 0; k < 9; ++k)
            sources.push_back(test::synthetic_photo(2560, 1600, 100 + k, 4 + k % 5));
        for (int k = 0; k < 3; ++k)
            sources.push_back(product_on_white(2000, 200 + k));
    }
    std::vector<cv::Mat> scaled;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const cv::Mat& img = sources[k];
        const double f = double(LONGEST_SIDES[k % LONGEST_SIDES.size()]) / std::max(img.cols, img.rows);
        cv::Mat out;
        cv::resize(img, out, cv::Size(), f, f, f < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
        scaled.push_back(out);
    }
    return scaled;
}

QString write_jpeg(const QString& path, const cv::Mat& img, int quality)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", img, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// A marketplace's copy: scaled with area averaging and saved as JPEG.
QString marketplace_copy(const QString& path, const cv::Mat& img, double scale, int quality)
{
    cv::Mat smaller;
    cv::resize(img, smaller, cv::Size(), scale, scale, cv::INTER_AREA);
    return write_jpeg(path, smaller, quality);
}

// The earlier rule: the first attempt whose split has the payload form gave
// the signature, whatever its bits' strength.
SignatureReadback earlier_rule(const QString& path)
{
    const cv::Mat img = load_bgr_image(path);
    const auto strategies = detail::build_extraction_strategies(std::nullopt, QString());
    const WatermarkSeeds seeds = load_watermark_seeds();
    return detail::run_attempts_in_parallel(img, strategies, [&seeds](cv::Mat trial) {
        SignatureReading reading = detail::read_from_bgr(std::move(trial), seeds);
        const bool form = has_payload_form(reading.text);
        return SignatureReading{reading.text, form ? reading.text : QString(), form ? 0.0 : 1.0};
    });
}

struct Tally {
    int exact = 0, wrong = 0, uncertain = 0, none = 0;
    void count(const SignatureReadback& readback, const QString& payload)
    {
        switch (readback.outcome) {
        case Outcome::Found:
            ++(readback.signature == payload ? exact : wrong);
            break;
        case Outcome::Uncertain:
            ++uncertain;
            break;
        case Outcome::None:
            ++none;
            break;
        }
    }
};

void BM_ReadbackOfMarketplaceCopies(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("TESSIVO_APP_DIR", QFile::encodeName(dir.path()));
    evidence::init_evidence_db();
    const std::vector<cv::Mat> sources = photographs();
    std::mt19937 rng(2026);
    for (int k = 0; k < OTHER_RECORDED_SIZES; ++k)
        evidence::upsert_watermark_meta({.file_hash = QStringLiteral("%1").arg(k, 64, 10, QChar('0')),
                                         .image_width = 600 + int(rng() % 3400),
                                         .image_height = 600 + int(rng() % 2400),
                                         .wm_payload = "OTHER00000"});
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    struct Marked {
        QString payload;
        cv::Mat image;
        cv::Mat plain;
    };
    std::vector<Marked> marked;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        QString payload;
        for (int c = 0; c < WM_PAYLOAD_CHAR_LEN; ++c)
            payload += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
        const QString source = write_jpeg(dir.filePath(QStringLiteral("photo%1.jpg").arg(k)), sources[k], 92);
        const QString copy = dir.filePath(QStringLiteral("photo%1_encrypted.jpg").arg(k));
        const EmbedResult mark = embed_watermark_in_file(source, copy, payload);
        evidence::upsert_watermark_meta({.file_hash = utils::sha256_file(copy), .image_width = mark.width,
                                         .image_height = mark.height, .wm_payload = mark.payload});
        marked.push_back({mark.payload, imread_bgr(copy), sources[k]});
    }

    for (auto _ : state) {
        Tally now, before, unmarked;
        const auto start = bench::Clock::now();
        int n = 0;
        for (const Marked& m : marked)
            for (const double scale : SCALES)
                for (const int quality : QUALITIES) {
                    const QString copy = marketplace_copy(dir.filePath(QStringLiteral("copy%1.jpg").arg(n++)), m.image,
                                                          scale, quality);
                    now.count(read_back_signature(copy), m.payload);
                    before.count(earlier_rule(copy), m.payload);
                }
        for (const Marked& m : marked)
            unmarked.count(read_back_signature(marketplace_copy(dir.filePath("plain.jpg"), m.plain, 0.6, 60)), "");
        state.SetIterationTime(bench::seconds_since(start));
        std::printf("%zu photographs, %d copies (0.5x-0.8x, JPEG q40-q70), %d sizes recorded:\n", marked.size(), n,
                    int(evidence::list_distinct_evidence_image_dimensions().size()));
        std::printf("  now:     exact %d, wrong %d, uncertain %d, none %d (aim: wrong 0, exact >= earlier)\n",
                    now.exact, now.wrong, now.uncertain, now.none);
        std::printf("  earlier: exact %d, wrong %d, none %d\n", before.exact, before.wrong, before.none);
        std::printf("  unmarked copies: wrong %d, uncertain %d, none %d (aim: none only)\n", unmarked.wrong,
                    unmarked.uncertain, unmarked.none);
        state.counters["exact"] = now.exact;
        state.counters["wrong"] = now.wrong;
        state.counters["uncertain"] = now.uncertain;
        state.counters["none"] = now.none;
        state.counters["earlier_exact"] = before.exact;
        state.counters["earlier_wrong"] = before.wrong;
    }
}

}  // namespace

BENCHMARK(BM_ReadbackOfMarketplaceCopies)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    return tessivo::bench::run_benchmarks(argc, argv);
}
