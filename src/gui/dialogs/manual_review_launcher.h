#pragma once
// The tracing page's request for a manual in-depth review: each click of the
// page's review button runs a fresh form modally; a complete form starts one
// ManualReviewApplyWorker with the contact, the request text and an excerpt
// of the report on display, and the worker's outcome is delivered to the
// form that asked. At most one request runs at a time.
//
// A form lives until both its modal run has ended and the outcome of its
// request has been shown, so a late reply never reaches a freed form; the
// outcome is delivered with the form as the connection's context.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "api_client/pay_api_client.h"
#include "gui/workflows/workflow.h"

class QWidget;

namespace tessivo::gui {

class ManualReviewApplyWorker;
class ManualReviewDialog;

class ManualReviewLauncher : public QObject, public Workflow {
    Q_OBJECT

public:
    // Longest report excerpt sent with a request, in characters.
    static constexpr int REPORT_EXCERPT_MAX = 4000;

    // page: parent of the forms, boxes and workers; report_text: the Markdown
    // of the report on display ("" when none).
    ManualReviewLauncher(QWidget& page, const api_client::PayApiClient& api_client,
                         std::function<QString()> report_text, QObject* parent = nullptr);
    // A request still running is left to end on its own: its worker leaves
    // the page's object tree, so that the page never destroys a running thread.
    ~ManualReviewLauncher() override;

    // The review request is neither interrupted nor waited for at close.
    QList<HeldWorker> held_workers() const override;

    // The running request's worker, else null.
    ManualReviewApplyWorker* worker() const;
    bool request_running() const;

    // The report trimmed and cut to its first REPORT_EXCERPT_MAX characters.
    static QString report_excerpt(const QString& report_md);

public slots:
    // The review button was clicked.
    void on_manual_review();

private:
    void submit_manual_review(ManualReviewDialog* form, const QString& contact_info,
                              const QString& appeal_text);
    void on_manual_review_error(ManualReviewDialog* form, const QString& message, bool network_failure);
    void on_manual_review_worker_finished(const ManualReviewApplyWorker* worker);
    // The form's request has been answered; a form already closed goes.
    void outcome_delivered(ManualReviewDialog* form);

    QWidget& page_;
    api_client::PayApiClient api_client_;
    std::function<QString()> report_text_;
    QPointer<ManualReviewApplyWorker> worker_;
    // The form whose request is under way, and whether its modal run ended.
    QPointer<ManualReviewDialog> awaiting_outcome_;
    bool awaiting_form_closed_ = false;
};

}  // namespace tessivo::gui
