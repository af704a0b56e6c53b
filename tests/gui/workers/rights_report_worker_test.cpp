// The report worker: progress in order, then exactly one of finished_ok or
// error, never the other.
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "gui/workers/rights_report_worker.h"
#include "report/report_font.h"
#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"
#include "utils/fingerprint.h"

namespace tessivo::test {
namespace {

using gui::RightsReportWorker;

class RightsReportWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { report::register_chinese_font(); }

    // Runs the worker; events recorded on its thread in emission order.
    QStringList run(const QString& save_path, const report::RightsReportInputs& inputs)
    {
        QStringList events;
        RightsReportWorker worker(save_path, inputs);
        QObject::connect(&worker, &RightsReportWorker::progress_signal, &worker,
                         [&](int percent, const QString&) { events << QString::number(percent); },
                         Qt::DirectConnection);
        QObject::connect(&worker, &RightsReportWorker::finished_ok, &worker,
                         [&](const report::TraceAssessment& a, const QString& path) {
                             events << "ok:" + a.case_id + ":" + path;
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, &RightsReportWorker::error, &worker,
                         [&](const QString& message) { events << "error:" + message; }, Qt::DirectConnection);
        worker.start();
        EXPECT_TRUE(worker.wait(120000));
        return events;
    }

    ServerAppDir env_;
    QTemporaryDir dir_;
};

TEST_F(RightsReportWorkerTest, SuccessReportsEveryStepThenTheSavedPath)
{
    const QString image = write_test_image(dir_.filePath("a.png"));
    const QString sha = utils::sha256_file(image);
    const QString save = dir_.filePath("out/r.pdf");
    const QStringList events = run(save, {.original_path = image, .suspect_path = image, .original_sha = sha,
                                          .suspect_sha = sha, .generated_at = "2026-01-01 00:00:00"});
    EXPECT_EQ(events, (QStringList{"10", "40", "70", "80", "95", "ok:A:" + save}));
    EXPECT_TRUE(QFileInfo(save).isFile());
}

TEST_F(RightsReportWorkerTest, AMissingSuspectCopyIsAnErrorAfterForty)
{
    const QString image = write_test_image(dir_.filePath("a.png"));
    const QString sha = utils::sha256_file(image);
    const QString gone = dir_.filePath("gone.png");
    const QStringList events = run(dir_.filePath("r.pdf"), {.original_path = image, .suspect_path = gone,
                                                            .original_sha = sha, .suspect_sha = sha,
                                                            .generated_at = "t"});
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.mid(0, 2), (QStringList{"10", "40"}));
    EXPECT_TRUE(events[2].startsWith("error:无法读取图片: ")) << events[2].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("r.pdf")));
}

}  // namespace
}  // namespace tessivo::test
