#pragma once
// Background thread that reads the signatures of an original and a suspect
// copy for a rights report and assesses them, before any report is written,
// so that the window can tell the seller what the comparison can show. It
// takes every input in its constructor, touches no widget and ends with
// exactly one of assessed or error, after any number of progress_signal.
#include <QString>
#include <QThread>

#include "report/trace_assessment.h"

namespace tessivo::gui {

class RightsAssessmentWorker : public QThread {
    Q_OBJECT

public:
    // The worker reports the progress itself: the callback of `inputs` is replaced.
    explicit RightsAssessmentWorker(report::TraceAssessmentInputs inputs, QObject* parent = nullptr);

    const report::TraceAssessmentInputs& inputs() const { return inputs_; }

signals:
    // The assessment says whether the suspect copy's signature is one this
    // installation recorded (suspect_recorded_here).
    void assessed(const tessivo::report::TraceAssessment& assessment);
    void error(const QString& message);
    void progress_signal(int percent, const QString& message);

protected:
    void run() override;

private:
    report::TraceAssessmentInputs inputs_;
};

}  // namespace tessivo::gui
