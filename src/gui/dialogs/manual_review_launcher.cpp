/*
 * Runs the manual review form and sends its request on a worker thread, one request at a time. The
 * form can be closed while the request is still running, so it lives on the heap and is deleted by
 * whichever comes last, the end of its modal run or the delivery of the outcome. awaiting_outcome_
 * and awaiting_form_closed_ carry that decision between on_manual_review and outcome_delivered.
 */
#include "gui/dialogs/manual_review_launcher.h"

#include <QWidget>

#include <exception>

#include "gui/dialogs/manual_review_dialog.h"
#include "gui/prompter.h"
#include "gui/workers/manual_review_worker.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

ManualReviewLauncher::ManualReviewLauncher(QWidget& page, const api_client::PayApiClient& api_client,
                                           std::function<QString()> report_text, QObject* parent)
    : QObject(parent), page_(page), api_client_(api_client), report_text_(std::move(report_text))
{
}

ManualReviewLauncher::~ManualReviewLauncher()
{
    // The worker is a child of the page, and destroying a QThread that is still running aborts the
    // program. Detaching it lets the thread finish; its own finished connection then deletes it.
    // This has to happen before the page deletes its children.
    if (request_running())
        worker_->setParent(nullptr);
}

QList<HeldWorker> ManualReviewLauncher::held_workers() const
{
    return {{worker_, NOT_WAITED}};
}

ManualReviewApplyWorker* ManualReviewLauncher::worker() const
{
    return worker_;
}

bool ManualReviewLauncher::request_running() const
{
    return worker_ && worker_->isRunning();
}

QString ManualReviewLauncher::report_excerpt(const QString& report_md)
{
    // Trimmed first, so leading blanks do not use up the limit. Counting code points keeps a
    // surrogate pair from being cut in half.
    return utils::left_code_points(utils::strip_text(report_md), REPORT_EXCERPT_MAX);
}

void ManualReviewLauncher::on_manual_review()
{
    try {
        if (request_running()) {
            prompter().information(&page_, QStringLiteral("请稍候"),
                                   QStringLiteral("上一笔申请正在提交中，请稍候。"));
            return;
        }
        auto* form = new ManualReviewDialog(&page_);
        connect(form, &ManualReviewDialog::apply_requested, form,
                [this, form](const QString& contact_info, const QString& appeal_text) {
                    submit_manual_review(form, contact_info, appeal_text);
                });
        prompter().exec_dialog(*form);
        // Closed without a pending request, the form can go now. If the outcome arrived while it
        // was open, outcome_delivered has already cleared the pointer, so this also takes the else
        // branch.
        if (form == awaiting_outcome_)
            awaiting_form_closed_ = true;
        else
            form->deleteLater();
    } catch (const std::exception& error) {
        prompter().critical(&page_, QStringLiteral("提交失败"), QString::fromUtf8(error.what()));
    }
}

void ManualReviewLauncher::submit_manual_review(ManualReviewDialog* form, const QString& contact_info,
                                                const QString& appeal_text)
{
    if (request_running())
        return;
    // Set before the report text is fetched; if that throws, the handler below makes the form
    // usable again.
    form->set_submit_busy(true);
    try {
        const QString excerpt = report_excerpt(report_text_ ? report_text_() : QString());
        auto* worker = new ManualReviewApplyWorker(contact_info, appeal_text, excerpt, api_client_, &page_);
        // With the form as context, the slot runs in the form's thread and is dropped if the form
        // is destroyed first.
        connect(worker, &ManualReviewApplyWorker::finished_ok, form,
                [this, form] {
                    form->show_submit_success();
                    outcome_delivered(form);
                },
                Qt::QueuedConnection);
        connect(worker, &ManualReviewApplyWorker::finished_error, form,
                [this, form](const QString& message, bool network_failure) {
                    on_manual_review_error(form, message, network_failure);
                    outcome_delivered(form);
                },
                Qt::QueuedConnection);
        connect(worker, &QThread::finished, this, [this, worker] { on_manual_review_worker_finished(worker); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        // The state is recorded before start(), so that it is in place for whatever the thread
        // reports.
        worker_ = worker;
        awaiting_outcome_ = form;
        awaiting_form_closed_ = false;
        worker->start();
    } catch (const std::exception& error) {
        on_manual_review_error(form, QString::fromUtf8(error.what()), false);
    }
}

void ManualReviewLauncher::on_manual_review_error(ManualReviewDialog* form, const QString& message,
                                                  bool network_failure)
{
    // Cleared before the error box, which blocks until it is dismissed, so the user comes back to
    // a form that can be submitted again.
    form->set_submit_busy(false);
    form->show_submit_error(message, network_failure);
}

void ManualReviewLauncher::on_manual_review_worker_finished(const ManualReviewApplyWorker* worker)
{
    // A thread stops counting as running before this slot is reached, so a newer request may
    // already have taken the place; its pointer must be kept.
    if (worker_ == worker)
        worker_ = nullptr;
}

void ManualReviewLauncher::outcome_delivered(ManualReviewDialog* form)
{
    if (form != awaiting_outcome_)
        return;
    awaiting_outcome_ = nullptr;
    // If the form is still open, on_manual_review deletes it after the modal run; deleting it here
    // as well would pull it from under that run.
    if (awaiting_form_closed_)
        form->deleteLater();
}

}  // namespace tessivo::gui
