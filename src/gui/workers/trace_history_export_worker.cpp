/*
 * Queries one task, picks the report text out of the reply and writes it as a PDF; a step that
 * cannot go on throws out of produce().
 */
#include "gui/workers/trace_history_export_worker.h"

#include <stdexcept>

#include "gui/workers/trace_reply.h"
#include "report/trace_report_text.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

class ExportRefused : public std::runtime_error {
public:
    // toStdString() gives UTF-8, so the Chinese texts pass through what() unharmed.
    explicit ExportRefused(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace

QuarvoHistoryExportWorker::QuarvoHistoryExportWorker(const api_client::PayApiClient& api_client,
                                                     const QString& task_id,
                                                     const ReportSaveTarget& target,
                                                     QObject* parent)
    : FileResultWorker({.empty_error = QString(), .unknown_error = QStringLiteral("导出失败: 未知错误")}, parent),
      api_client_(api_client), task_id_(task_id), target_(target)
{
}

QString QuarvoHistoryExportWorker::produce()
{
    const utils::Json reply =
        api_client_.query_quarvo_task(task_id_, [this] { return isInterruptionRequested(); });
    // A reply without a readable code is refused too, since an empty optional is unequal to 200.
    if (trace_reply::code_of(reply) != 200)
        throw ExportRefused(trace_reply::text_of_fields(reply, {"msg"}, QStringLiteral("无法获取报告")));
    const utils::Json data = trace_reply::data_of(reply);
    const utils::Json& nested = utils::json_member(data, "report");
    // The report may lie under "report" or be data itself: without a nested object, data is read
    // as the report.
    const QString markdown =
        report::report_markdown_from_result(nested.is_object() ? nested : data);
    // Text of blanks only counts as empty, so no blank PDF is written.
    if (utils::strip_text(markdown).isEmpty())
        throw ExportRefused(QStringLiteral("该任务暂无可导出的报告正文"));
    return write_diagnosis_report(target_, markdown);
}

}  // namespace tessivo::gui
