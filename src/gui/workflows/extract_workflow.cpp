#include "gui/workflows/extract_workflow.h"

#include <QFileInfo>
#include <QPushButton>

#include <exception>

#include "gui/main_window_constants.h"
#include "gui/pages/extract_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/extract_drop_section.h"
#include "gui/widgets/result_label.h"
#include "gui/workers/extract_worker.h"
#include "watermark_codec/payload_codec.h"

namespace tessivo::gui {

const QString ExtractWorkflow::SUCCESS_PREFIX = QStringLiteral("🎉 成功提取数字签名：");
const QString ExtractWorkflow::FAILURE_TEXT = QStringLiteral("未能识别有效数字签名");

ExtractWorkflow::ExtractWorkflow(WorkflowHost& host, ExtractPage& page, QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
    connect(&page_, &ExtractPage::extract_clicked, this, &ExtractWorkflow::on_extract_clicked);
    connect(page_.extract_section()->drop_zone, &DropZone::files_dropped, this,
            &ExtractWorkflow::on_extract_file_changed);
}

QList<HeldWorker> ExtractWorkflow::held_workers() const
{
    return {{worker_, WORKER_STOP_WAIT_MS}};
}

bool ExtractWorkflow::running() const
{
    return worker_ && worker_->isRunning();
}

void ExtractWorkflow::on_extract_clicked()
{
    try {
        start_extraction();
    } catch (const std::exception& error) {
        host_.append_log_warning(QStringLiteral("[错误] 提取任务启动失败: ") + QString::fromUtf8(error.what()));
        if (!running()) {
            page_.extract_section()->set_locked(false);
            page_.extract_button()->setEnabled(true);
        }
    }
}

void ExtractWorkflow::start_extraction()
{
    const std::optional<QString> path = page_.extract_section()->file_path();
    if (!path) {
        host_.append_log_warning(QStringLiteral("[警告] 请先选择或拖入待检测图片"));
        return;
    }
    if (running()) {
        host_.append_log_warning(QStringLiteral("[警告] 提取任务进行中，请勿重复点击"));
        return;
    }
    page_.extract_button()->setEnabled(false);
    // The result resets the section: a pick made meanwhile would be lost.
    page_.extract_section()->set_locked(true);
    page_.result_label()->clear_result();
    host_.append_log(QStringLiteral("[系统] 启动隐藏水印提取（零前置条件）: ") + QFileInfo(*path).fileName());

    auto* worker = new WatermarkExtractWorker(*path, host_.parent_widget());
    worker_ = worker;
    connect(worker, &WatermarkExtractWorker::log_signal, this,
            [this](const QString& line) { host_.append_log(line); });
    connect(worker, &WatermarkExtractWorker::result_signal, this, &ExtractWorkflow::on_extract_result);
    connect(worker, &WatermarkExtractWorker::finished_signal, this, &ExtractWorkflow::on_extract_finished);
    // The object goes only once its thread has returned from run().
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void ExtractWorkflow::on_extract_file_changed(const QStringList& /*paths*/)
{
    page_.result_label()->clear_result();
}

void ExtractWorkflow::on_extract_result(const QString& extracted, bool /*success*/)
{
    // Only a text of the payload's form is a signature of this program; the
    // worker's log already shows whatever else was read.
    if (const std::optional<QString> signature = watermark_codec::recognised_signature(extracted)) {
        const QString display = SUCCESS_PREFIX + *signature;
        page_.result_label()->set_extract_result(display, true);
        host_.append_log(display);
    } else {
        page_.result_label()->set_extract_result(FAILURE_TEXT, false);
        host_.append_log(QStringLiteral("⚠️ 溯源失败：未检测到有效暗号，或图片未经本系统加密。"));
    }
    page_.reveal_result();
    page_.extract_section()->set_locked(false);
    page_.extract_section()->reset();
}

void ExtractWorkflow::on_extract_finished()
{
    page_.extract_section()->set_locked(false);
    page_.extract_button()->setEnabled(true);
    host_.append_log(QStringLiteral("[系统] 快速提取流程已结束"));
    if (worker_ && !worker_->isRunning())
        worker_ = nullptr;
}

}  // namespace tessivo::gui
