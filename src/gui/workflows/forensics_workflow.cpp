/*
 * Sends one preservation request from the form on a worker thread and reports how it went.
 * on_judicial_forensics_submit marks the page busy and starts the worker, whose outcome comes back
 * through the event loop to on_judicial_apply_ok or on_judicial_apply_error. Neither of these ends
 * the busy state; that is left to on_judicial_apply_worker_finished, which runs on the thread's
 * own finished signal. worker_ is the shared state that decides whether another request may start.
 */
#include "gui/workflows/forensics_workflow.h"

#include <QWidget>

#include <exception>

#include "gui/dialogs/judicial_forensics_success_dialog.h"
#include "gui/pages/judicial_forensics_page.h"
#include "gui/prompter.h"
#include "gui/workers/judicial_apply_worker.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

const QString LOG_TAG = QStringLiteral("[云端保全] ");

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

ForensicsWorkflow::ForensicsWorkflow(WorkflowHost& host, JudicialForensicsPage& page, QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
}

QList<HeldWorker> ForensicsWorkflow::held_workers() const
{
    return {{worker_, NOT_WAITED}};
}

JudicialForensicsApplyWorker* ForensicsWorkflow::worker() const
{
    return worker_;
}

bool ForensicsWorkflow::request_running() const
{
    return worker_ && worker_->isRunning();
}

void ForensicsWorkflow::on_judicial_forensics_submit(const QString& web_url, const QString& title,
                                                     const QString& request_type,
                                                     const QString& contact_info)
{
    QWidget* window = host_.parent_widget();
    if (request_running()) {
        host_.prompts().information(window, QStringLiteral("请稍候"),
                                    QStringLiteral("上一笔申请正在提交中，请稍候片刻。"));
        return;
    }
    page_.set_submit_busy(true);
    try {
        auto* worker = new JudicialForensicsApplyWorker(
            {.web_url = web_url, .title = title, .request_type = request_type, .contact_info = contact_info},
            host_.server_client(), window);
        // The strings are copied into the lambda so that the log line names what was sent,
        // whatever the form holds by then. The queued connection runs the handler on this object's
        // thread, where dialogs are allowed.
        connect(worker, &JudicialForensicsApplyWorker::finished_ok, this,
                [this, web_url, title, request_type] { on_judicial_apply_ok(web_url, title, request_type); },
                Qt::QueuedConnection);
        connect(worker, &JudicialForensicsApplyWorker::finished_error, this,
                &ForensicsWorkflow::on_judicial_apply_error, Qt::QueuedConnection);
        connect(worker, &QThread::finished, this, [this, worker] { on_judicial_apply_worker_finished(worker); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        // Set before start(), so request_running() and held_workers() know the worker from its
        // first moment.
        worker_ = worker;
        worker->start();
    } catch (const std::exception& error) {
        // Without a started thread no finished signal will come, so the busy state has to end
        // here.
        page_.set_submit_busy(false);
        host_.append_log_warning(LOG_TAG + QStringLiteral("提交异常: ") + error_text(error));
        host_.prompts().critical(window, QStringLiteral("提交失败"),
                                 QStringLiteral("提交过程发生异常：\n\n") + error_text(error));
    }
}

void ForensicsWorkflow::on_judicial_apply_ok(const QString& web_url, const QString& title,
                                             const QString& request_type)
{
    // Qt does not support exceptions leaving a slot, so they end in the log. If the dialog throws,
    // the form keeps its input and no success line is written.
    try {
        JudicialForensicsSuccessDialog::show(host_.parent_widget());
        page_.reset_form();
        // An address of 60 characters is logged as its first 48 and the ellipsis.
        host_.append_log(LOG_TAG + QStringLiteral("已提交 · ") + title + QStringLiteral(" · ") + request_type +
                         QStringLiteral(" · ") + utils::left_code_points(web_url, LOGGED_URL_LENGTH) +
                         QStringLiteral("\u2026"));
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("提交异常: ") + error_text(error));
    }
}

void ForensicsWorkflow::on_judicial_apply_error(const QString& message, bool network_failure)
{
    try {
        const QString headline =
            network_failure ? QStringLiteral("云端可信数据保全申请未能提交至服务器，请检查网络后重试。")
                            : QStringLiteral("服务器未受理本次云端可信数据保全申请。");
        // The server's message is shown bounded.
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("提交失败"),
                                headline + QStringLiteral("\n\n") + utils::shown_text(message));
        host_.append_log_warning(LOG_TAG + QStringLiteral("提交失败: ") + utils::shown_line(message));
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("提交异常: ") + error_text(error));
    }
}

void ForensicsWorkflow::on_judicial_apply_worker_finished(const JudicialForensicsApplyWorker* worker)
{
    // A finished signal can arrive late: isRunning() is already false, so a new submit may have
    // replaced worker_ by then. The old worker's call then finds a different pointer, leaves it
    // alone, and the page stays busy for the new request. The argument is only compared, never
    // dereferenced.
    if (worker_ == worker)
        worker_ = nullptr;
    if (!request_running())
        page_.set_submit_busy(false);
}

}  // namespace tessivo::gui
