#include "gui/workflows/batch_embed_workflow.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <exception>

#include "gui/main_window_constants.h"
#include "gui/pages/batch_embed_page.h"
#include "gui/prompter.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/workers/embed_worker.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");

}  // namespace

int embed_done_count(int total, int percent)
{
    if (total <= 0)
        return 0;
    const double exact = static_cast<double>(total) * percent / 100.0;
    return std::max(0, static_cast<int>(std::nearbyint(exact)));
}

BatchEmbedWorkflow::BatchEmbedWorkflow(WorkflowHost& host, BatchEmbedPage& page, QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
    connect(&page_, &BatchEmbedPage::embed_clicked, this, &BatchEmbedWorkflow::on_embed_clicked);
}

QList<HeldWorker> BatchEmbedWorkflow::held_workers() const
{
    return {{worker_, WORKER_STOP_WAIT_MS}};
}

bool BatchEmbedWorkflow::running() const
{
    return worker_ && worker_->isRunning();
}

void BatchEmbedWorkflow::on_embed_clicked()
{
    try {
        start_batch();
    } catch (const std::exception& error) {
        host_.append_log_warning(QStringLiteral("[错误] 批量注入启动失败: ") + QString::fromUtf8(error.what()));
        if (!running()) {
            page_.set_running(false);
            page_.progress_bar()->hide();
            page_.status_label()->setText(BatchEmbedPage::IDLE_STATUS);
        }
    }
}

void BatchEmbedWorkflow::start_batch()
{
    const QStringList files = page_.drop_zone()->file_paths();
    const QString signature = utils::strip_text(page_.secret_input()->text());
    if (files.isEmpty()) {
        page_.status_label()->setText(QStringLiteral("请先拖入待加密图片"));
        host_.append_log_warning(QStringLiteral("[警告] 未检测到图片，请将文件拖入上方区域"));
        return;
    }
    if (signature.isEmpty()) {
        page_.status_label()->setText(QStringLiteral("请先输入专属防伪暗号"));
        host_.append_log_warning(QStringLiteral("[警告] 未填写防伪暗号，操作已终止"));
        return;
    }
    if (running()) {
        host_.append_log_warning(QStringLiteral("[警告] 任务正在执行中，请勿重复点击"));
        return;
    }
    const QString output_dir = host_.prompts().existing_directory(
        host_.parent_widget(), QStringLiteral("请选择加密图片的保存目录"), QString());
    if (output_dir.isEmpty()) {
        host_.append_log(QStringLiteral("[系统] 已取消选择保存目录，任务未启动"));
        return;
    }

    run_total_ = static_cast<int>(files.size());
    const QString count = QString::number(run_total_);
    page_.set_running(true);
    page_.progress_bar()->show();
    page_.progress_bar()->setValue(0);
    page_.status_label()->setText(QStringLiteral("正在处理 0 / ") + count + QStringLiteral(" 张") + ELLIPSIS);
    page_.reveal_progress();
    host_.append_log(QStringLiteral("[系统] 开始批量注入，共 ") + count + QStringLiteral(" 张图片"));
    host_.append_log(QStringLiteral("[系统] 保存目录: ") + QDir::toNativeSeparators(output_dir));

    auto* worker = new WatermarkEmbedWorker(files, signature, page_.blockchain_check()->isChecked(),
                                            output_dir, host_.parent_widget());
    worker_ = worker;
    connect(worker, &WatermarkEmbedWorker::log_signal, this,
            [this](const QString& line) { host_.append_log(line); });
    connect(worker, &WatermarkEmbedWorker::progress_signal, this, &BatchEmbedWorkflow::on_embed_progress);
    connect(worker, &WatermarkEmbedWorker::evidence_saved_signal, this,
            [this](const QString& file_hash) { host_.on_evidence_saved(file_hash); });
    connect(worker, &WatermarkEmbedWorker::finished_signal, this, &BatchEmbedWorkflow::on_embed_finished);
    // The object goes only once its thread has returned from run().
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void BatchEmbedWorkflow::on_embed_progress(int percent)
{
    page_.progress_bar()->setValue(percent);
    const int done = embed_done_count(run_total_, percent);
    page_.status_label()->setText(QStringLiteral("正在处理 %1 / %2 张%3 (%4%)")
                                      .arg(done)
                                      .arg(run_total_)
                                      .arg(ELLIPSIS)
                                      .arg(percent));
}

void BatchEmbedWorkflow::on_embed_finished()
{
    host_.append_log(QStringLiteral("[系统] 批量注入任务已全部完成！"));
    page_.set_running(false);
    page_.drop_zone()->reset();
    page_.status_label()->setText(BatchEmbedPage::IDLE_STATUS);
    page_.progress_bar()->setValue(0);
    page_.progress_bar()->hide();
    page_.blockchain_check()->setChecked(false);
    run_total_ = 0;
    // The worker deletes itself once its thread has returned (connected at
    // start); until then a close still finds and waits for it.
    if (worker_ && !worker_->isRunning())
        worker_ = nullptr;
}

}  // namespace tessivo::gui
