#pragma once
// Background thread that fetches the latest tracing tasks of this client.
// Each run emits exactly one of loaded (the reply's first HISTORY_LIMIT
// items that are objects) and error; the thread's own finished follows. An interruption request
// aborts the request in progress.
#include <QString>
#include <QThread>

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class QuarvoHistoryLoadWorker : public QThread {
    Q_OBJECT

public:
    static constexpr int HISTORY_LIMIT = 10;

    // The worker keeps its own copy of the server client.
    explicit QuarvoHistoryLoadWorker(const api_client::PayApiClient& api_client,
                                     QObject* parent = nullptr);

signals:
    void loaded(const nlohmann::ordered_json& items);
    void error(const QString& message);

protected:
    void run() override;

private:
    api_client::PayApiClient api_client_;
};

}  // namespace tessivo::gui
