/*
 * Writes the given report text as a PDF on its own thread and signals the path or three failure
 * texts.
 */
#include "gui/workers/trace_report_export_worker.h"

#include <exception>

namespace tessivo::gui {

TraceReportExportWorker::TraceReportExportWorker(const ReportSaveTarget& target, const QString& markdown,
                                                 QObject* parent)
    : QThread(parent), target_(target), markdown_(markdown)
{
}

void TraceReportExportWorker::run()
{
    try {
        // The write ends before the signal is emitted, so a write that throws goes to failed
        // without a written.
        emit written(write_diagnosis_report(target_, markdown_));
    } catch (const std::exception& failure) {
        const ExportFailureTexts texts = describe_export_failure(failure);
        emit failed(texts.headline, texts.detail, texts.tech);
    } catch (...) {
        emit failed(QStringLiteral("导出失败"), QStringLiteral("报告未能写入。"), QStringLiteral("未知错误"));
    }
}

}  // namespace tessivo::gui
