/*
 * Runs the trace assessment on its own thread and passes its progress, its result or its error on
 * as signals.
 */
#include "gui/workers/rights_assessment_worker.h"

#include <exception>
#include <utility>


namespace tessivo::gui {

RightsAssessmentWorker::RightsAssessmentWorker(report::TraceAssessmentInputs inputs, QObject* parent)
    : QThread(parent), inputs_(std::move(inputs))
{
    // A queued signal copies its arguments, which Qt can do only for a type registered before the
    // delivery.
    qRegisterMetaType<report::TraceAssessment>();
    inputs_.progress_callback = [this](int percent, const QString& message) { emit progress_signal(percent, message); };
}

void RightsAssessmentWorker::run()
{
    try {
        const report::TraceAssessment assessment = report::run_trace_assessment(inputs_);
        emit assessed(assessment);
    } catch (const std::exception& failure) {
        emit error(QString::fromUtf8(failure.what()));
    } catch (...) {
        emit error(QString());
    }
}

}  // namespace tessivo::gui
