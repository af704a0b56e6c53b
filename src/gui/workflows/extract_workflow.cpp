/*
 * Reads a hidden signature out of the picked image on a background thread and turns the outcome
 * into label text, log lines and page locks. A click passes through on_extract_clicked to
 * start_extraction, which disables the button and locks the picker before the worker starts. The
 * worker's result signal fills the label and resets the picker, and its finished signal gives the
 * button back. worker_ ties these steps together: running() reads it to refuse a second start, and
 * held_workers() hands it to the host.
 */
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
const QString ExtractWorkflow::UNCERTAIN_PREFIX = QStringLiteral("⚠️ 疑似签名：");
const QString ExtractWorkflow::UNCERTAIN_NOTE = QStringLiteral("（读取可信度低，可能有误读）");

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
    // The guarded pointer turns null when deleteLater destroys the worker, so a deleted worker
    // counts as not running.
    return worker_ && worker_->isRunning();
}

void ExtractWorkflow::on_extract_clicked()
{
    try {
        start_extraction();
    } catch (const std::exception& error) {
        host_.append_log_warning(QStringLiteral("[错误] 提取任务启动失败: ") + QString::fromUtf8(error.what()));
        // If the thread did start, its finished signal will release the page; unlocking now would
        // let the pick change under a running extraction.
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
    // The disabled button does not cover every case: on_extract_finished enables it without asking
    // whether the thread has already ended.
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

// Only a certain reading that recognised_signature accepts is shown as found. With success true
// and uncertain false but a signature it rejects, found is empty and the second branch does not
// apply, so the failure text appears; an uncertain reading with an empty signature ends there too.
void ExtractWorkflow::on_extract_result(const QString& signature, bool success, bool uncertain)
{
    // The worker's log already shows what was read.
    const std::optional<QString> found =
        success && !uncertain ? watermark_codec::recognised_signature(signature) : std::nullopt;
    if (found) {
        const QString display = SUCCESS_PREFIX + *found;
        page_.result_label()->set_extract_result(display, true);
        host_.append_log(display);
    } else if (success && uncertain && !signature.isEmpty()) {
        // A mark was read, but a flipped bit cannot be ruled out: never
        // shown as a signature found.
        page_.result_label()->set_uncertain_result(UNCERTAIN_PREFIX + signature + QLatin1Char('\n') + UNCERTAIN_NOTE);
        host_.append_log_warning(UNCERTAIN_PREFIX + signature + UNCERTAIN_NOTE +
                                 QStringLiteral("：图片可能经过强压缩或缩放，请尽量用更清晰的副本重新检测。"));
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
    // Repeats the unlock of on_extract_result, so a run that delivers no result still releases the
    // picker.
    page_.extract_section()->set_locked(false);
    page_.extract_button()->setEnabled(true);
    host_.append_log(QStringLiteral("[系统] 快速提取流程已结束"));
    // While the thread is still ending the pointer stays, so running() keeps refusing and
    // held_workers() still lists it.
    if (worker_ && !worker_->isRunning())
        worker_ = nullptr;
}

}  // namespace tessivo::gui
