/*
 * Drives one batch from the click to its final counts. start_batch checks the input, resets the
 * run state (run_total_, run_files_, still_needed_, outcome_) and starts the worker. The worker's
 * signals come back to this object: on_source_done tallies the images one by one, and
 * on_embed_finished reads the totals. The run state must be set before the worker starts and may
 * be cleared only after release_page has used it to choose the images that stay selected.
 */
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

QString batch_outcome_counts(const BatchOutcome& outcome)
{
    QString text = QStringLiteral("共 %1 张，已加密 %2 张，加密失败 %3 张")
                       .arg(outcome.total)
                       .arg(outcome.marked)
                       .arg(outcome.failed);
    if (outcome.not_reached() > 0)
        text += QStringLiteral("，未处理 %1 张").arg(outcome.not_reached());
    // The chain clause depends on the request, not on its success. With 2 copies marked, 1
    // anchored and none from before, it reads 1 succeeded and 1 failed.
    if (outcome.chain) {
        text += QStringLiteral("；上链成功 %1 张，上链失败 %2 张")
                    .arg(outcome.anchored)
                    .arg(outcome.anchoring_failed());
        if (outcome.anchored_before > 0)
            text += QStringLiteral("，此前已存证 %1 张").arg(outcome.anchored_before);
    }
    return text;
}

QString batch_outcome_message(const BatchOutcome& outcome)
{
    // With chain evidence an image is done only once it is anchored, now or before; without it,
    // once it is marked. Of 5 images with 4 marked, 2 anchored now and 1 before, 5 - 3 = 2 are
    // kept: the one that failed marking and the one that failed anchoring. This has to agree with
    // the rule for still_needed_ in on_source_done.
    const int kept = outcome.total - (outcome.chain ? outcome.anchored + outcome.anchored_before : outcome.marked);
    QString text = batch_outcome_counts(outcome) + QStringLiteral("。\n\n");
    text += QStringLiteral("未完成的 %1 张原图仍留在列表中，失败原因见运行日志中的红色行。").arg(kept);
    // The placeholder takes the words for unprocessed images only when the run left some
    // unreached; otherwise it becomes empty.
    if (outcome.failed + outcome.not_reached() > 0)
        text += QStringLiteral("\n\n加密失败%1的图片：请按日志中的原因处理后，再次点击「一键批量加密」。")
                    .arg(outcome.not_reached() > 0 ? QStringLiteral("或未处理") : QString());
    if (outcome.anchoring_failed() > 0)
        text += QStringLiteral(
            "\n\n上链失败的加密图已保存，本地记录为待上链。补全上链：保持相同的防伪暗号，"
            "勾选「附加区块链时间戳存证」，再次点击「一键批量加密」。重新生成的加密图与此前的相同"
            "（指纹一致），原记录即完成上链。");
    return text;
}

int embed_done_count(int total, int percent)
{
    if (total <= 0)
        return 0;
    // Widening total first keeps the product out of int arithmetic. nearbyint follows the current
    // rounding mode, by default half to even: 3 images at 50% give 1.5 and count as 2, 5 images at
    // 50% give 2.5 and also count as 2.
    const double exact = static_cast<double>(total) * percent / 100.0;
    return std::max(0, static_cast<int>(std::nearbyint(exact)));
}

// Host and page are held by reference and must outlive this object.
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

// Catches what start_batch throws, so that no exception leaves a slot into Qt's event loop. If the
// thread is not running, no finished signal will come to unlock the page, so it is unlocked here;
// if it runs, that is left to on_embed_finished.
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
        page_.status_label()->setText(BatchEmbedPage::NEED_IMAGES_STATUS);
        host_.append_log_warning(QStringLiteral("[警告] 未检测到图片，请将文件拖入上方区域"));
        return;
    }
    if (signature.isEmpty()) {
        page_.status_label()->setText(BatchEmbedPage::NEED_SIGNATURE_STATUS);
        host_.append_log_warning(QStringLiteral("[警告] 未填写防伪暗号，操作已终止"));
        return;
    }
    if (running()) {
        host_.append_log_warning(QStringLiteral("[警告] 任务正在执行中，请勿重复点击"));
        return;
    }
    // The folder is asked for last, after the cheap checks. Up to here no run state has changed,
    // so a cancelled dialog leaves nothing to undo.
    const QString output_dir = host_.prompts().existing_directory(
        host_.parent_widget(), QStringLiteral("请选择加密图片的保存目录"), QString());
    if (output_dir.isEmpty()) {
        host_.append_log(QStringLiteral("[系统] 已取消选择保存目录，任务未启动"));
        return;
    }

    run_total_ = static_cast<int>(files.size());
    run_files_ = files;
    // Every image counts as needing a run until on_source_done says otherwise, so images never
    // reached are kept without extra bookkeeping.
    still_needed_ = QList<bool>(files.size(), true);
    outcome_ = BatchOutcome{.total = run_total_, .chain = page_.blockchain_check()->isChecked()};
    const QString count = QString::number(run_total_);
    page_.set_running(true);
    page_.progress_bar()->show();
    page_.progress_bar()->setValue(0);
    page_.status_label()->setText(QStringLiteral("正在处理 0 / ") + count + QStringLiteral(" 张") + ELLIPSIS);
    page_.reveal_progress();
    host_.append_log(QStringLiteral("[系统] 开始批量注入，共 ") + count + QStringLiteral(" 张图片"));
    host_.append_log(QStringLiteral("[系统] 保存目录: ") + QDir::toNativeSeparators(output_dir));

    // The worker gets copies of the run's settings, and its signals are connected with this object
    // as receiver. They are emitted on the worker's thread and handled on this object's thread, so
    // outcome_ and still_needed_ need no lock.
    auto* worker = new WatermarkEmbedWorker(files, signature, outcome_.chain, output_dir, host_.parent_widget());
    worker_ = worker;
    connect(worker, &WatermarkEmbedWorker::log_signal, this,
            [this](const QString& line) { host_.append_log(line); });
    connect(worker, &WatermarkEmbedWorker::error_signal, this,
            [this](const QString& line) { host_.append_log_warning(line); });
    connect(worker, &WatermarkEmbedWorker::source_done_signal, this, &BatchEmbedWorkflow::on_source_done);
    connect(worker, &WatermarkEmbedWorker::stopped_signal, this, [this] { outcome_.stopped = true; });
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

void BatchEmbedWorkflow::on_source_done(int index, bool marked, int anchoring)
{
    // An index outside the run is dropped before anything is counted, which keeps the counters and
    // still_needed_ in step. After on_embed_finished has cleared the list, this holds for every
    // index.
    if (index < 0 || index >= still_needed_.size())
        return;
    if (marked)
        ++outcome_.marked;
    else
        ++outcome_.failed;
    if (anchoring == ANCHORED_NOW)
        ++outcome_.anchored;
    else if (anchoring == ANCHORED_BEFORE)
        ++outcome_.anchored_before;
    // A marked image still needs a run if chain evidence was asked for and it is not anchored. An
    // earlier anchoring counts as done, just like a new one.
    still_needed_[index] = !marked || (outcome_.chain && anchoring == NOT_ANCHORED);
}

void BatchEmbedWorkflow::on_embed_finished()
{
    // A close asks the worker to stop (stopped_signal): the run is then cut
    // short on purpose, and no box comes up over a window that is going away.
    const BatchOutcome outcome = outcome_;
    // A stop request does not matter here: a run that had finished all its images when it was
    // stopped is still reported as a success.
    if (outcome.all_succeeded()) {
        QString counts = QStringLiteral("[系统] 批量注入任务已全部完成！共 %1 张，已加密 %1 张").arg(outcome.total);
        if (outcome.chain)
            counts += QStringLiteral("，已上链存证 %1 张").arg(outcome.anchored);
        if (outcome.anchored_before > 0)
            counts += QStringLiteral("，此前已存证 %1 张（保留最早的存证，未重复上链）").arg(outcome.anchored_before);
        host_.append_log(counts);
    } else {
        const QString head = outcome.stopped ? QStringLiteral("[系统] 批量注入已中断：")
                                             : QStringLiteral("[系统] 批量注入未全部成功：");
        host_.append_log_warning(head + batch_outcome_counts(outcome));
    }
    // Must come before the lists are cleared, because it picks the images to keep from run_files_
    // and still_needed_.
    release_page(outcome);
    run_total_ = 0;
    run_files_.clear();
    still_needed_.clear();
    // The worker deletes itself once its thread has returned (connected at
    // start); until then a close still finds and waits for it.
    if (worker_ && !worker_->isRunning())
        worker_ = nullptr;
    // The box comes last, when the page is released and the run state is cleared, so nothing of
    // this run is still pending while it is open.
    if (!outcome.all_succeeded() && !outcome.stopped)
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("批量注入未全部成功"),
                                batch_outcome_message(outcome));
}

void BatchEmbedWorkflow::release_page(const BatchOutcome& outcome)
{
    page_.set_running(false);
    page_.progress_bar()->setValue(0);
    page_.progress_bar()->hide();
    if (outcome.all_succeeded()) {
        page_.drop_zone()->reset();
        page_.status_label()->setText(BatchEmbedPage::IDLE_STATUS);
        page_.blockchain_check()->setChecked(false);
        return;
    }
    // What still needs a run stays for the next one, with the chain option
    // as it was: the copies already written are made again byte for byte,
    // so their pending records are anchored then.
    QStringList kept;
    // An index without an entry counts as still needed, so in doubt an image is kept rather than
    // lost. With three files and the flags false, true, false, only the second stays selected.
    for (qsizetype index = 0; index < run_files_.size(); ++index)
        if (still_needed_.value(index, true))
            kept.append(run_files_[index]);
    page_.drop_zone()->set_file_paths(kept);
    page_.status_label()->setText(batch_outcome_counts(outcome));
}

}  // namespace tessivo::gui
