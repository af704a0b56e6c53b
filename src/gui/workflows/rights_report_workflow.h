#pragma once
// The rights report: checks the page's inputs, asks where to save the PDF,
// fingerprints both images, looks the original up in the evidence store
// (asking before a report without evidence identifier while its anchoring is
// pending), then runs one RightsReportWorker and shows its progress, result
// or failure on the page, in the log and in the export error dialog.
#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/workflows/workflow.h"
#include "report/trace_assessment.h"

namespace tessivo::gui {

class RightsReportWidget;
class RightsReportWorker;

class RightsReportWorkflow : public QObject, public Workflow {
    Q_OBJECT

public:
    static const QString SAVE_CAPTION;     // "保存维权溯源分析报告"
    static const QString DEFAULT_NAME;     // "电商图片侵权溯源技术分析报告.pdf"
    static const QString SAVE_FILTER;      // "PDF 文档 (*.pdf)"
    static const QString PENDING_QUESTION;

    RightsReportWorkflow(WorkflowHost& host, RightsReportWidget& page, QObject* parent = nullptr);

    QList<HeldWorker> held_workers() const override;
    RightsReportWorker* worker() const;
    bool running() const;

    // "A" "完全复制", "B" "篡改盗用", "C" "无侵权关联", otherwise empty.
    static QString case_label(const QString& case_id);

public slots:
    void on_rights_report_generate();

private:
    void generate();
    void on_report_progress(int percent, const QString& message);
    void on_report_finished(const tessivo::report::TraceAssessment& assessment, const QString& saved_path);
    void on_report_error(const QString& message);
    void on_report_worker_done();

    WorkflowHost& host_;
    RightsReportWidget& page_;
    QPointer<RightsReportWorker> worker_;
};

}  // namespace tessivo::gui
