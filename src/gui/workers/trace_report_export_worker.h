#pragma once
// Background thread that writes the tracing page's report as a locked
// diagnosis PDF: a report of thousands of pages takes seconds to lay out,
// which the window does not wait for. Each run emits exactly one of written
// (the path written) and failed (the texts of the export error box); the
// thread's own finished follows.
#include <QString>
#include <QThread>

#include "gui/workflows/trace_report_save.h"

namespace tessivo::gui {

class TraceReportExportWorker : public QThread {
    Q_OBJECT

public:
    TraceReportExportWorker(const ReportSaveTarget& target, const QString& markdown, QObject* parent = nullptr);

signals:
    void written(const QString& path);
    void failed(const QString& headline, const QString& detail, const QString& tech);

protected:
    void run() override;

private:
    ReportSaveTarget target_;
    QString markdown_;
};

}  // namespace tessivo::gui
