#include "gui/workflows/pending_task_recovery_workflow.h"

#include <exception>

#include "api_client/pay_api_client.h"
#include "gui/pages/image_trace_page.h"
#include "gui/workers/trace_reply.h"
#include "utils/app_config.h"

namespace tessivo::gui {

PendingTaskRecoveryWorkflow::PendingTaskRecoveryWorkflow(WorkflowHost& host,
                                                         const QuarvoPage& page, QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
}

void PendingTaskRecoveryWorkflow::recover_pending_quarvo_task()
{
    try {
        if (page_.running_trace_worker())
            return;
        const QString task = utils::get_pending_quarvo_task();
        if (task.isEmpty())
            return;
        utils::Json reply;
        try {
            reply = host_.server_client().query_quarvo_task(task);
        } catch (const std::exception& failure) {
            host_.append_log_warning(QStringLiteral("[溯源] 恢复检查未完成任务失败: ") +
                                     QString::fromUtf8(failure.what()));
            return;
        }
        const auto code = trace_reply::code_of(reply);
        const QString status = trace_reply::status_of(trace_reply::data_of(reply));
        if (code == 200 && status == QLatin1String("success")) {
            utils::clear_pending_quarvo_task_if(task);
            host_.append_log(
                QStringLiteral("[溯源] 检测到上次任务已成功完成，可在「溯源历史」中导出报告。"));
        } else if (status == QLatin1String("failed") || code == 500) {
            return;
        } else if (code == 202 || !code || status == QLatin1String("pending") ||
                   status == QLatin1String("processing")) {
            host_.append_log(
                QStringLiteral("[溯源] 上次仍有任务在云端排队/分析中，请稍后在「溯源历史」查看。"));
        }
    } catch (const std::exception& failure) {
        host_.append_log_warning(QStringLiteral("[溯源] 恢复检查未完成任务失败: ") +
                                 QString::fromUtf8(failure.what()));
    }
}

}  // namespace tessivo::gui
