#pragma once
// The rights report: checks the page's inputs, fingerprints both images,
// looks the original up in the evidence store (asking before a report
// without evidence identifier while its anchoring is pending), reads both
// signatures on a RightsAssessmentWorker, tells the seller when the original
// carries no signature (and lets them stop), asks where to save the PDF,
// then writes the report on a RightsReportWorker and shows its progress,
// result or failure on the page, in the log and in the export error dialog.
#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/workflows/trace_report_save.h"
#include "gui/workflows/workflow.h"
#include "report/rights_report_export.h"
#include "report/trace_assessment.h"

namespace tessivo::gui {

class RightsAssessmentWorker;
class RightsReportWidget;
class RightsReportWorker;

class RightsReportWorkflow : public QObject, public Workflow {
    Q_OBJECT

public:
    static const QString SAVE_CAPTION;     // "保存维权溯源分析报告"
    static const QString DEFAULT_NAME;     // "电商图片侵权溯源技术分析报告.pdf"
    static const QString SAVE_FILTER;      // "PDF 文档 (*.pdf)"
    static const QString PENDING_QUESTION;
    static const QString UNMARKED_TITLE;   // the title of the unmarked-original question

    RightsReportWorkflow(WorkflowHost& host, RightsReportWidget& page, QObject* parent = nullptr);

    QList<HeldWorker> held_workers() const override;
    void window_closing() override { closing_ = true; }
    RightsAssessmentWorker* assessment_worker() const;
    RightsReportWorker* worker() const;
    // From the start of the comparison to the end of the report.
    bool running() const;

    // "A" "完全复制", "B" "篡改盗用", "C" "无侵权关联", otherwise empty.
    static QString case_label(const QString& case_id);
    // The case label, or "无法比对" for a comparison that could not be made.
    static QString comparison_label(const report::TraceAssessment& assessment);
    // What the seller is told when the original carries no signature (or
    // only a reading that may be wrong).
    static QString unmarked_original_notice(const report::TraceAssessment& assessment);

public slots:
    void on_rights_report_generate();

private:
    void generate();
    void on_assessed(const tessivo::report::TraceAssessment& assessment);
    void start_report(const report::TraceAssessment& assessment);
    void on_report_progress(int percent, const QString& message);
    void on_report_finished(const tessivo::report::RightsReportResult& result, const QString& saved_path);
    void on_report_error(const QString& message);
    void on_assessment_worker_done();
    void on_report_worker_done();
    void end_run();

    WorkflowHost& host_;
    RightsReportWidget& page_;
    QPointer<RightsAssessmentWorker> assessment_worker_;
    QPointer<RightsReportWorker> worker_;
    // The run between its start and its end.
    bool active_ = false;
    bool closing_ = false;  // the window closes: no question, no report
    ReportSaveTarget target_;
    report::RightsReportInputs inputs_;
};

}  // namespace tessivo::gui
