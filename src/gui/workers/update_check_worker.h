#pragma once
// Background thread of the silent update check at start-up: asks the update
// service for the information on the running version. Non-empty information
// is emitted with result_ready, none with finished_silent. An update address
// that cannot be used (one that cannot be split) ends the run without either
// signal: the check stays silent and never disturbs the start-up.
#include <QString>
#include <QThread>

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class UpdateCheckWorker : public QThread {
    Q_OBJECT

public:
    // The worker keeps its own copy of the server client.
    UpdateCheckWorker(const QString& current_version, const api_client::PayApiClient& api_client,
                      QObject* parent = nullptr);

    const QString& current_version() const { return current_version_; }

signals:
    // The update information: a non-empty JSON object.
    void result_ready(const nlohmann::ordered_json& info);
    // No update information was obtained.
    void finished_silent();

protected:
    void run() override;

private:
    QString current_version_;
    api_client::PayApiClient api_client_;
};

}  // namespace tessivo::gui
