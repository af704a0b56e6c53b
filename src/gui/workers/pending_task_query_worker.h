#pragma once
// Background thread of the start-up follow-up of an unfinished trace: asks
// the tracing service once about the remembered task. Each run emits exactly
// one of replied (the client's reply, a network failure included) and failed
// (the query raised); the thread's own finished follows. An interruption
// request aborts the request in progress.
#include <QString>
#include <QThread>

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class PendingTaskQueryWorker : public QThread {
    Q_OBJECT

public:
    // The worker keeps its own copy of the server client.
    PendingTaskQueryWorker(const QString& task_id, const api_client::PayApiClient& api_client,
                           QObject* parent = nullptr);

    const QString& task_id() const { return task_id_; }

signals:
    void replied(const QString& task_id, const nlohmann::ordered_json& reply);
    void failed(const QString& task_id, const QString& message);

protected:
    void run() override;

private:
    QString task_id_;
    api_client::PayApiClient api_client_;
};

}  // namespace tessivo::gui
