#pragma once
// Background thread that fetches one earlier tracing task's report by its
// identifier and writes it as a locked diagnosis PDF. Each run emits exactly
// one of finished_ok (the path written) and finished_error; the thread's own
// finished follows.
#include <QString>

#include "api_client/pay_api_client.h"
#include "gui/workers/file_result_worker.h"
#include "gui/workflows/trace_report_save.h"

namespace tessivo::gui {

class QuarvoHistoryExportWorker : public FileResultWorker {
    Q_OBJECT

public:
    // The worker keeps its own copy of the server client.
    QuarvoHistoryExportWorker(const api_client::PayApiClient& api_client, const QString& task_id,
                              const ReportSaveTarget& target, QObject* parent = nullptr);

    const QString& task_id() const { return task_id_; }
    const ReportSaveTarget& target() const { return target_; }

protected:
    QString produce() override;

private:

    api_client::PayApiClient api_client_;
    QString task_id_;
    ReportSaveTarget target_;
};

}  // namespace tessivo::gui
