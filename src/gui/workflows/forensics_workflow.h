#pragma once
// The judicial-forensics submission: the page's complete request goes to the
// server from one JudicialForensicsApplyWorker at a time; success shows the
// success dialog, resets the form and logs the request;
// failure shows a warning and a red log line and keeps the form as typed; the
// warning advises checking the network only when the request never reached
// the server.
// The page is busy from the start until the worker's thread has ended.
#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/workflows/workflow.h"

namespace tessivo::gui {

class JudicialForensicsApplyWorker;
class JudicialForensicsPage;

class ForensicsWorkflow : public QObject, public Workflow {
    Q_OBJECT

public:
    // How much of the address the success log line shows, in characters.
    static constexpr int LOGGED_URL_LENGTH = 48;

    ForensicsWorkflow(WorkflowHost& host, JudicialForensicsPage& page, QObject* parent = nullptr);

    // The request is neither interrupted nor waited for at close.
    QList<HeldWorker> held_workers() const override;

    JudicialForensicsApplyWorker* worker() const;
    bool request_running() const;

public slots:
    void on_judicial_forensics_submit(const QString& web_url, const QString& title,
                                      const QString& request_type, const QString& contact_info);

private:
    void on_judicial_apply_ok(const QString& web_url, const QString& title, const QString& request_type);
    void on_judicial_apply_error(const QString& message, bool network_failure);
    void on_judicial_apply_worker_finished(const JudicialForensicsApplyWorker* worker);

    WorkflowHost& host_;
    JudicialForensicsPage& page_;
    QPointer<JudicialForensicsApplyWorker> worker_;
};

}  // namespace tessivo::gui
