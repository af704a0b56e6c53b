// The rights report for two 12 MP photographs: the marked original and a
// 0.6x copy of it (its original's size recorded), with a 3-page PDF
// certificate from the stand-in server. The benchmark's time is the whole
// report (written and locked); counters, per iteration:
//   extractions_s: the two calibrated extractions the report performs
//   report_s:      the whole report
//   ratio:         report_s / extractions_s
//   pdf_MB:        the size of the written PDF
#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "api_client/http_transport.h"
#include "bench_support.h"
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "local_server/local_server.h"
#include "report/report_font.h"
#include "report/rights_report_export.h"
#include "support/synthetic_photo.h"
#include "utils/app_config.h"
#include "utils/fingerprint.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"

namespace {

using namespace tessivo;
using bench::Clock;
using bench::seconds_since;

QByteArray three_page_pdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 0; i < 3; ++i) {
        // A new writer already has its first page open, so a page is added only for i = 1 and 2,
        // which gives three pages; adding one at 0 would leave a blank page in front.
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(500, 800), QStringLiteral("certificate page %1").arg(i + 1));
    }
    // The PDF's closing tables are written when painting ends, so bytes is a complete document
    // only after this line.
    painter.end();
    return bytes;
}

// Everything up to the loop is preparation and is not timed: the server, the settings, the two
// pictures and the evidence record are made once and used by each iteration.
void BM_RightsReport12Mp(benchmark::State& state)
{
    QTemporaryDir dir;
    // Set before the settings are saved and the store is initialised, so that both go to the
    // temporary directory and not to the user's own.
    qputenv("TESSIVO_APP_DIR", QFile::encodeName(dir.path()));
    local_server::LocalServer server;
    server.start();
    // The id EVBENCH also appears in the certificate's path and in the record's cert_id below;
    // keep the three in step.
    server.add_evidence("EVBENCH");
    server.script_reply("/files/cert/EVBENCH.pdf",
                        local_server::ScriptedReply::text(three_page_pdf().toStdString(), 200, "application/pdf"));
    utils::save_app_config({{"verify_api_url", server.base_url()}});
    evidence::init_evidence_db();
    report::register_chinese_font();

    const QString plain = dir.filePath("plain.png");
    // PNG is lossless, so the marking starts from pixels that no JPEG compression has touched.
    watermark_codec::imwrite_bgr(plain, test::synthetic_photo(4000, 3000, 11, 12));
    const QString original = dir.filePath("original.jpg");
    const watermark_codec::EmbedResult marked = watermark_codec::embed_watermark_in_file(plain, original, "AB12CD34EF");
    cv::Mat copy;
    // The copy is made from the marked file as decoded, so it carries the mark through a second
    // JPEG compression. With an explicit size of 2400x1800, which is 0.6 of 4000x3000, the zero
    // scale factors are ignored.
    cv::resize(watermark_codec::imread_bgr(original), copy, cv::Size(2400, 1800), 0, 0, cv::INTER_AREA);
    const QString suspect = dir.filePath("suspect.jpg");
    watermark_codec::imwrite_bgr(suspect, copy);
    // The hashes are of the finished files, so they must be taken after the last write. The
    // original's is the key its record is stored under and looked up by in the loop.
    const QString original_sha = utils::sha256_file(original);
    const QString suspect_sha = utils::sha256_file(suspect);
    evidence::insert_evidence_record({.file_hash = original_sha, .file_name = "original.jpg", .cert_id = "EVBENCH",
                                      .tx_hash = "tx", .timestamp = "2026-01-01 00:00:00", .block_height = 1,
                                      .image_width = marked.width, .image_height = marked.height,
                                      .wm_payload = marked.payload});

    double extraction_total = 0, report_total = 0;
    qint64 pdf_bytes = 0;
    for (auto _ : state) {
        const auto extraction_start = Clock::now();
        // The original is read with its hash and no size, the suspect with the marked picture's
        // size in place of its own 2400x1800.
        const QString a = watermark_codec::extract_watermark_from_image(original, std::nullopt, original_sha);
        const QString b = watermark_codec::extract_watermark_from_image(
            suspect, watermark_codec::ImageSize{marked.width, marked.height});
        const double extraction = seconds_since(extraction_start);
        // The texts are not used further; this keeps the compiler from dropping the work behind
        // them.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);

        const QString target = dir.filePath("report.pdf");
        const auto report_start = Clock::now();
        const report::RightsReportResult result = report::export_rights_report_pdf(
            target, {.original_path = original,
                     .suspect_path = suspect,
                     .original_sha = original_sha,
                     .suspect_sha = suspect_sha,
                     .generated_at = "2026-01-01 12:00:00",
                     .evidence = evidence::get_evidence_by_hash(original_sha)});
        const double report = seconds_since(report_start);
        // Any other case would mean that the report timed is not the one this benchmark is about,
        // so it is reported as an error instead of a figure.
        if (result.assessment.case_id != QLatin1String("B"))
            state.SkipWithError("the copy was not recognised as an altered copy");
        state.SetIterationTime(report);
        extraction_total += extraction;
        report_total += report;
        pdf_bytes = QFileInfo(target).size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["extractions_s"] = extraction_total / n;
    state.counters["report_s"] = report_total / n;
    // A ratio of totals, not a mean of ratios: extractions of 2 s and 4 s with reports of 3 s and
    // 5 s give 8 / 6 = 1.33, where the mean of 1.5 and 1.25 would be 1.38.
    state.counters["ratio"] = report_total / extraction_total;
    state.counters["pdf_MB"] = pdf_bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_RightsReport12Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first; offscreen lets fonts and painting work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    api_client::global_http_init();
    return bench::run_benchmarks(argc, argv);
}
