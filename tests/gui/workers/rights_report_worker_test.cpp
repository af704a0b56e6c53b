// The two workers of a rights report: the comparison reports 10, 40, 70 and
// then exactly one of assessed or error; the report reports 80, 95 and then
// exactly one of finished_ok or error, never the other.
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "evidence/evidence_queries.h"
#include "gui/workers/rights_assessment_worker.h"
#include "gui/workers/rights_report_worker.h"
#include "report/report_font.h"
#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"
#include "utils/fingerprint.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::test {
namespace {

using gui::RightsAssessmentWorker;
using gui::RightsReportWorker;

// SetUp runs before each test, so registering the font must tolerate being repeated within one
// process.
class RightsReportWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { report::register_chinese_font(); }

    // Runs a worker; events recorded on its thread in emission order.
    template <class Worker>
    QStringList run(Worker& worker)
    {
        // The slots refer to this local list and stay connected, so the worker must have ended
        // before run returns, and a worker can go through run only once.
        QStringList events;
        QObject::connect(&worker, &Worker::progress_signal, &worker,
                         [&](int percent, const QString&) { events << QString::number(percent); },
                         Qt::DirectConnection);
        QObject::connect(&worker, &Worker::error, &worker,
                         [&](const QString& message) { events << "error:" + message; }, Qt::DirectConnection);
        // Each worker has just one of the two success signals. The branch not taken is discarded
        // at compile time, so it may name a signal that this Worker lacks.
        if constexpr (std::is_same_v<Worker, RightsAssessmentWorker>)
            QObject::connect(&worker, &Worker::assessed, &worker,
                             [&](const report::TraceAssessment& a) {
                                 events << "assessed:" + a.case_id + ":" + a.ext_suspect +
                                               (a.suspect_recorded_here ? ":own" : "");
                             },
                             Qt::DirectConnection);
        else
            QObject::connect(&worker, &Worker::finished_ok, &worker,
                             [&](const report::RightsReportResult& r, const QString& path) {
                                 // The path is appended after the arg() calls, so a percent sign
                                 // in it cannot be taken for a placeholder.
                                 events << QStringLiteral("ok:%1:%2:").arg(r.assessment.case_id).arg(r.page_count) +
                                               path;
                             },
                             Qt::DirectConnection);
        worker.start();
        // Waiting up to 120 seconds joins the thread, which makes its entries visible here without
        // a lock.
        EXPECT_TRUE(worker.wait(120000));
        return events;
    }

    // Original and suspect are the same file with equal fingerprints, which the tests below expect
    // to be assessed as case A.
    report::TraceAssessmentInputs same_file(const QString& image)
    {
        const QString sha = utils::sha256_file(image);
        return {.original_path = image, .suspect_path = image, .original_sha = sha, .suspect_sha = sha};
    }

    ServerAppDir env_;
    QTemporaryDir dir_;
};

TEST_F(RightsReportWorkerTest, TheComparisonReportsItsStepsAndWhetherTheMarkIsOurOwn)
{
    const QString plain = write_test_image(dir_.filePath("plain.png"));
    const QString marked = dir_.filePath("marked.png");
    // The signature already has ten upper-case characters, so it is read back exactly as written
    // here.
    watermark_codec::embed_watermark_in_file(plain, marked, "SHOP202600");
    {
        RightsAssessmentWorker worker(same_file(marked));
        EXPECT_EQ(run(worker), (QStringList{"10", "40", "70", "assessed:A:SHOP202600"}));
    }
    // The record has a foreign fingerprint and a size of 1 by 1, so only its payload matches the
    // marked file. That alone must turn the next result into ":own".
    evidence::upsert_watermark_meta(
        {.file_hash = "other", .image_width = 1, .image_height = 1, .wm_payload = "SHOP202600"});
    RightsAssessmentWorker worker(same_file(marked));
    EXPECT_EQ(run(worker), (QStringList{"10", "40", "70", "assessed:A:SHOP202600:own"}));
}

TEST_F(RightsReportWorkerTest, AMissingSuspectCopyIsAnErrorAfterForty)
{
    report::TraceAssessmentInputs inputs = same_file(write_test_image(dir_.filePath("a.png")));
    // Only the path is changed; the fingerprints still come from the existing image. The failure
    // therefore arises when the suspect file is read, after step 40, and three events leave no
    // room for step 70.
    inputs.suspect_path = dir_.filePath("gone.png");
    RightsAssessmentWorker worker(inputs);
    const QStringList events = run(worker);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.mid(0, 2), (QStringList{"10", "40"}));
    EXPECT_TRUE(events[2].startsWith("error:无法读取图片: ")) << events[2].toStdString();
}

TEST_F(RightsReportWorkerTest, TheReportReportsItsStepsThenThePagesAndTheSavedPath)
{
    const QString image = write_test_image(dir_.filePath("a.png"));
    const report::TraceAssessmentInputs in = same_file(image);
    const report::RightsReportInputs inputs{.original_path = image, .suspect_path = image,
                                            .original_sha = in.original_sha, .suspect_sha = in.suspect_sha,
                                            .generated_at = "2026-01-01 00:00:00"};
    // The assessment is passed in ready-made. With no readings at all, the equal fingerprints are
    // enough for case A.
    const report::TraceAssessment assessment = report::assess_readings({}, in.original_sha, in.suspect_sha);
    // The folder "out" does not exist yet, so the worker has to create it. The failing run below
    // depends on this, as it uses that folder as its file path.
    const QString save = dir_.filePath("out/r.pdf");
    RightsReportWorker worker(save, inputs, assessment);
    EXPECT_EQ(run(worker), (QStringList{"80", "95", "ok:A:2:" + save}));
    EXPECT_TRUE(QFileInfo(save).isFile());

    // A folder where the file should go: an error, and no success.
    RightsReportWorker failing(dir_.filePath("out"), inputs, assessment);
    const QStringList events = run(failing);
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events[2].startsWith("error:")) << events[2].toStdString();
}

}  // namespace
}  // namespace tessivo::test
