/*
 * Runs produce() once and turns its return value or exception into a single closing signal.
 */
#include "gui/workers/file_result_worker.h"

#include <exception>

namespace tessivo::gui {

FileResultWorker::FileResultWorker(const SilentFailures& silent_failures, QObject* parent)
    : QThread(parent), silent_failures_(silent_failures)
{
}

void FileResultWorker::run()
{
    QString saved;
    QString failure;
    bool failed = true;
    try {
        saved = produce();
        failed = false;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty())
            failure = silent_failures_.empty_error;
    } catch (...) {
        failure = silent_failures_.unknown_error;
    }
    // Emitted after the try block, so an exception from a directly connected slot is not taken for
    // a failure of produce().
    if (failed)
        emit finished_error(failure);
    else
        emit finished_ok(saved);
}

}  // namespace tessivo::gui
