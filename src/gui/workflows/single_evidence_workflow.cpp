/*
 * Takes one image through watermark embedding and then blockchain anchoring, with both slow parts
 * on workers and the steps between them driven by their signals. A submission fills run_ and
 * starts the embedding worker, whose file result is stored in run_ before a zero timer starts the
 * chain step. That step checks the copy, registers a pending record, fills upload_ and starts the
 * request worker; the reply leads to the final record or to a message box. run_ is also the busy
 * flag: it is cleared together with the page reset, so a path that ends a run has to go through
 * that reset.
 */
#include "gui/workflows/single_evidence_workflow.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <optional>

#include "api_client/pay_api_client.h"
#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_queries.h"
#include "gui/dialogs/single_evidence_success_dialog.h"
#include "gui/main_window_constants.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/prompter.h"
#include "gui/workers/embed_worker.h"
#include "gui/workers/server_request_worker.h"
#include "utils/fingerprint.h"
#include "utils/json_helpers.h"
#include "utils/text_helpers.h"
#include "watermark_codec/payload_codec.h"

namespace tessivo::gui {

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");
const QString LOG_TAG = QStringLiteral("[单次存证] ");

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Gives fingerprints one form, whether the worker reported them or they were computed here, so
// that lookups and inserts use the same key.
QString normalized_hash(const QString& file_hash)
{
    return utils::strip_text(file_hash).toLower();
}

bool is_regular_file(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A reply code counts as success only as a number equal to 200: the text
// "200" or a missing code fail.
bool is_success_code(const utils::Json& code)
{
    // The type test comes first because get<double> throws on text or null; comparing as double
    // lets both 200 and 200.0 pass.
    return code.is_number() && !code.is_boolean() && code.get<double>() == 200.0;
}

// Text of the first key whose value is set, or "".
QString first_set_text(const utils::Json& object, std::initializer_list<const char*> keys)
{
    // The caller's order is the priority: with {"message", "msg"}, a reply that sets both yields
    // the value of "message".
    for (const char* key : keys) {
        const utils::Json& value = utils::json_member(object, key);
        if (utils::json_is_set(value))
            return utils::json_text_form(value);
    }
    return QString();
}

// The first set key decides. If its value cannot be read as an integer the result is 0 and the
// later keys are not tried, so 0 stands for both absent and unreadable.
qint64 first_set_integer(const utils::Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const utils::Json& value = utils::json_member(object, key);
        if (utils::json_is_set(value))
            return utils::json_to_int(value).value_or(0);
    }
    return 0;
}

}  // namespace

QString single_anchoring_incomplete_text(const QString& reason, const QString& output_path,
                                         const std::optional<evidence::EvidenceRecord>& record)
{
    const QString saved = reason + QStringLiteral("\n\n加密图已保存：") + output_path;
    // The same copy anchored by an earlier run keeps its record.
    if (evidence::is_evidence_confirmed(record))
        return saved + QStringLiteral("\n这张图此前已完成区块链存证（存证编号 ") + record->cert_id() +
               QStringLiteral("），原记录保持不变。");
    // A pending record is mentioned and named as the one that gets completed; with no record, as
    // when its registration failed, those phrases are left out. The advice to submit again holds
    // only for the same image and signature settings, because only then does the new copy have the
    // same fingerprint.
    return saved + QStringLiteral("\n区块链存证尚未完成") +
           (record ? QStringLiteral("，本地记录为待上链") : QString()) +
           QStringLiteral("。\n\n补全上链：保持相同的版权签名设置，再次点击「上链存证」提交同一张原图。"
                          "重新生成的加密图与此前的相同（指纹一致），") +
           (record ? QStringLiteral("原记录即完成上链。") : QStringLiteral("其记录即完成上链。"));
}

SingleEvidenceWorkflow::SingleEvidenceWorkflow(WorkflowHost& host, SingleEvidencePage& page, QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
}

// An entry's pointer is null when its worker was never started or has gone: both members are
// QPointers, which turn null by themselves when deleteLater destroys the worker.
QList<HeldWorker> SingleEvidenceWorkflow::held_workers() const
{
    return {{worker_, WORKER_STOP_WAIT_MS}, {upload_worker_, WORKER_STOP_WAIT_MS}};
}

void SingleEvidenceWorkflow::on_single_evidence_submit(const QString& image_path)
{
    try {
        if (!is_regular_file(image_path)) {
            host_.prompts().warning(host_.parent_widget(), QStringLiteral("文件无效"), QStringLiteral("所选图片不存在或无法读取。"));
            return;
        }
        const QString output_dir =
            host_.prompts().existing_directory(host_.parent_widget(), QStringLiteral("请选择加密图片的保存目录"), QString());
        // An empty answer is a cancelled dialog. Nothing has been started at this point, so there
        // is no page state to undo.
        if (output_dir.isEmpty()) {
            host_.append_log(LOG_TAG + QStringLiteral("已取消选择保存目录，任务未启动"));
            return;
        }
        execute_single_evidence_workflow(image_path, output_dir);
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("任务启动失败: ") + error_text(error));
        // The call above may have set run_ and the busy state before it threw; without this reset
        // the next submission would be refused as already running.
        reset_single_evidence_ui(false);
    }
}

void SingleEvidenceWorkflow::execute_single_evidence_workflow(const QString& image_path, const QString& output_dir)
{
    // A run is under way from its start until its chain step has reset the
    // page, also in the moment between the worker's end and that step.
    if ((worker_ && worker_->isRunning()) || run_) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("任务进行中，请勿重复提交"));
        return;
    }
    if (host_.batch_embedding_running()) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("批量注入任务进行中，请稍后再试"));
        return;
    }

    // Only a provisional path, so that run_ has one from the start; a success report that carries
    // a path replaces it.
    const QString predicted = WatermarkEmbedWorker::resolve_output_path(output_dir, image_path);
    // Resolved once and kept in run_, so that an edit on the page during the run cannot make the
    // recorded payload differ from the embedded one.
    const QString payload = page_.resolve_watermark_payload(QString());
    run_ = SingleEvidenceRun{.image_path = image_path,
                                         .file_hash = QString(),
                                         .output_dir = output_dir,
                                         .output_path = predicted,
                                         .embed_ok = false,
                                         .wm_seed = payload};

    host_.append_log(LOG_TAG + QStringLiteral("保存目录: ") + QDir::toNativeSeparators(output_dir));
    host_.append_log(LOG_TAG + QStringLiteral("步骤 1/2：隐藏水印注入（载荷 '") + payload +
               QStringLiteral("'）") + ELLIPSIS);
    page_.set_busy(true);
    page_.set_status(QStringLiteral("正在注入隐藏水印") + ELLIPSIS);
    page_.set_progress(0);

    auto* worker = new WatermarkEmbedWorker({image_path}, payload, false, output_dir, host_.parent_widget());
    worker_ = worker;
    connect(worker, &WatermarkEmbedWorker::log_signal, this,
            [this](const QString& line) { host_.append_log(line); });
    connect(worker, &WatermarkEmbedWorker::error_signal, this,
            [this](const QString& line) { host_.append_log_warning(line); });
    connect(worker, &WatermarkEmbedWorker::progress_signal, this,
            &SingleEvidenceWorkflow::on_single_embed_progress);
    // This signal and finished_signal are both queued, so their handlers run in this object's
    // thread, in the order the worker emitted them and not inside its emit call.
    connect(worker, &WatermarkEmbedWorker::embed_file_done_signal, this,
            &SingleEvidenceWorkflow::on_single_embed_file_done, Qt::QueuedConnection);
    connect(worker, &WatermarkEmbedWorker::finished_signal, this,
            &SingleEvidenceWorkflow::on_single_watermark_finished, Qt::QueuedConnection);
    // The object goes only once its thread has returned from run().
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Started after all connections are made, so that no signal from the new thread is missed.
    worker->start();
}

void SingleEvidenceWorkflow::on_single_embed_progress(int percent)
{
    page_.set_progress(percent);
    page_.set_status(QStringLiteral("正在注入隐藏水印") + ELLIPSIS + QStringLiteral(" ") +
                                        QString::number(percent) + QStringLiteral("%"));
}

// Stores the worker's report in run_ for the chain step. Empty values leave what was there: an
// empty path keeps the predicted one, and an empty hash leaves file_hash for
// reconcile_single_embed_state to compute. A report that arrives when no run is under way is
// dropped.
void SingleEvidenceWorkflow::on_single_embed_file_done(const QString& file_hash, const QString& output_path,
                                           bool success)
{
    if (!run_)
        return;
    if (success && !output_path.isEmpty())
        run_->output_path = output_path;
    if (!file_hash.isEmpty())
        run_->file_hash = normalized_hash(file_hash);
    run_->embed_ok = success;
}

// The timer has this object as its context, so the chain step is not called if the workflow is
// destroyed before it fires.
void SingleEvidenceWorkflow::on_single_watermark_finished()
{
    // Behind every event already queued, so the file result is in the context.
    QTimer::singleShot(0, this, &SingleEvidenceWorkflow::run_single_evidence_chain_step);
}

void SingleEvidenceWorkflow::reconcile_single_embed_state(SingleEvidenceRun& ctx)
{
    // Only the worker's own report makes a file this run's copy: a file that
    // merely exists at the predicted path (another run's, or one written in
    // the meantime) is never taken up.
    if (!ctx.embed_ok || !is_regular_file(ctx.output_path))
        return;
    // The worker can report success without a hash; it is then computed from the file it wrote. If
    // that also gives nothing, the chain step stops at its own fingerprint check.
    if (ctx.file_hash.isEmpty())
        ctx.file_hash = normalized_hash(utils::sha256_file(ctx.output_path));
}

// Wraps the step body so that the run ends properly whatever the body does. page_reset notes that
// the body has already reset the page, and waiting that the reset is left to on_evidence_replied;
// only when neither holds is the page reset here, with its inputs kept.
void SingleEvidenceWorkflow::run_single_evidence_chain_step()
{
    bool page_reset = false;
    const auto reset_page = [this, &page_reset](bool clear_inputs) {
        reset_single_evidence_ui(clear_inputs);
        page_reset = true;
    };
    // Stays false if the body throws, so the reset at the end still happens unless the body had
    // done it before the exception.
    bool waiting = false;
    try {
        waiting = single_evidence_chain_step_body(reset_page);
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("存证流程异常终止: ") + error_text(error));
    } catch (...) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("存证流程异常终止: 未知错误"));
    }
    cleanup_single_embed_worker();
    if (!page_reset && !waiting)
        reset_single_evidence_ui(false);
}

// Second half of the run, entered with the request worker's reply. Once closing_ is set the reply
// is not evaluated, no box is shown and no final record is written. On each path, exceptions
// included, upload_ is dropped and the page is reset if finish_chain_step has not done so.
void SingleEvidenceWorkflow::on_evidence_replied(const nlohmann::ordered_json& reply)
{
    bool page_reset = false;
    const auto reset_page = [this, &page_reset](bool clear_inputs) {
        reset_single_evidence_ui(clear_inputs);
        page_reset = true;
    };
    try {
        if (closing_)
            host_.append_log_warning(LOG_TAG + QStringLiteral("窗口关闭，上链请求已中止；加密图已保存，本地记录为待上链"));
        else
            finish_chain_step(reply, reset_page);
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("存证流程异常终止: ") + error_text(error));
    } catch (...) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("存证流程异常终止: 未知错误"));
    }
    upload_.reset();
    if (!page_reset)
        reset_single_evidence_ui(false);
}

// The order matters here. File and fingerprint are checked before anything is recorded, an earlier
// confirmed record ends the run before the pending insert, and the pending record is written
// before the request, so that a request that fails or is cut off leaves a local entry to complete.
bool SingleEvidenceWorkflow::single_evidence_chain_step_body(const std::function<void(bool)>& reset_page)
{
    if (!run_)
        return false;
    reconcile_single_embed_state(*run_);
    // Taken as a copy because reset_page empties run_, and a reference into it would dangle for
    // the lines that follow a reset.
    const SingleEvidenceRun ctx = *run_;

    const QString fingerprint = normalized_hash(ctx.file_hash);
    const QString output_path = ctx.output_path;
    const QString output_name = QFileInfo(output_path).fileName();
    // The records get the codec's normalized form of the payload, while the worker was given it as
    // resolved.
    const QString payload = watermark_codec::normalize_wm_payload(ctx.wm_seed);
    // Log lines show the first 16 characters of the 64 a SHA-256 has in hex; an empty fingerprint
    // leaves just the ellipsis.
    const QString fingerprint_head = utils::left_code_points(fingerprint, 16) + ELLIPSIS;

    // reconcile_single_embed_state returns silently on a bad result, so the failure is reported
    // here. The file is tested as well as the flag because it can have vanished since the worker
    // reported it.
    if (!ctx.embed_ok || !is_regular_file(output_path)) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("隐藏水印注入失败，已终止上链: ") +
                           QFileInfo(ctx.image_path).fileName());
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("注入失败"),
                           QStringLiteral("隐藏水印注入未成功，请查看下方日志后重试。"));
        reset_page(false);
        return false;
    }

    page_.set_status(QStringLiteral("隐藏水印注入完成，正在至信链上链") + ELLIPSIS);
    page_.set_progress(100);
    host_.append_log(LOG_TAG + QStringLiteral("步骤 2/2：至信链上链 · 加密图 ") + output_name +
               QStringLiteral(" · 指纹 ") + fingerprint_head);

    // The fingerprint is both the key of the local records and what is submitted, so without one
    // the run stops before any lookup or insert.
    if (fingerprint.isEmpty()) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("缺少加密图指纹，已终止上链"));
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("指纹无效"),
                           QStringLiteral("未能计算加密图 SHA-256，请重新注入后再试。"));
        reset_page(false);
        return false;
    }

    // Both stay 0 when no watermark metadata is stored for this fingerprint, and the records are
    // then written with a size of 0 by 0.
    int width = 0;
    int height = 0;
    if (const auto meta = evidence::get_watermark_meta(fingerprint)) {
        width = meta->image_width();
        height = meta->image_height();
    }

    // The same image marked again gives the same copy: one anchored before
    // keeps its record, the earliest being the proof of priority, and is not
    // anchored a second time.
    std::optional<evidence::EvidenceRecord> earlier;
    // A failed read is only logged: earlier stays empty and the run goes on as for a copy without
    // a record.
    try {
        earlier = evidence::get_evidence_by_hash(fingerprint);
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("读取本地存证记录失败: ") + error_text(error));
    }
    if (evidence::is_evidence_confirmed(earlier)) {
        host_.append_log(LOG_TAG + QStringLiteral("该加密图已有链上存证，不再重复上链 · evId ") + earlier->cert_id() +
                         QStringLiteral(" · 存证时间 ") + earlier->timestamp());
        host_.append_log(LOG_TAG + QStringLiteral("加密图路径: ") + QDir::toNativeSeparators(output_path));
        // The page is reset before the dialog opens, so it is already idle while the dialog is up.
        // The inputs are cleared because this image needs no further run.
        reset_page(true);
        if (SingleEvidenceSuccessDialog::show(host_.parent_widget(), earlier->cert_id(), output_path)) {
            host_.go_to_stack_page(NAV_EVIDENCE);
            host_.append_log(LOG_TAG + QStringLiteral("用户从完成弹窗前往存证证书管理"));
        }
        return false;
    }

    // A failed registration does not stop the run: the request needs only the fingerprint and the
    // name, and finish_chain_step later inserts a record with all its fields from upload_.
    try {
        evidence::insert_evidence_pending({.file_hash = fingerprint,
                                           .file_name = output_name,
                                           .image_width = width,
                                           .image_height = height,
                                           .wm_payload = payload});
        host_.append_log(LOG_TAG + QStringLiteral("已登记本地排队记录 · ") + fingerprint_head +
                   QStringLiteral(" · ") + output_name);
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("本地排队登记失败: ") + error_text(error));
    }
    // The request goes to a worker: the window answers clicks meanwhile,
    // and a close ends the request.
    upload_ = PendingUpload{fingerprint, output_name, output_path, payload, width, height};
    // The request function captures the fingerprint and name by value because it runs after this
    // function has returned; the client and the cancel check are handed to it by the worker.
    auto* worker = new ServerRequestWorker(
        host_.server_client(),
        [fingerprint, output_name](const api_client::PayApiClient& client, const api_client::CancelCheck& cancel) {
            return client.submit_evidence(fingerprint, output_name, cancel);
        },
        host_.parent_widget());
    upload_worker_ = worker;
    connect(worker, &ServerRequestWorker::replied, this, &SingleEvidenceWorkflow::on_evidence_replied);
    // Tests the state of the current worker, so that a late finish of an old one does not clear
    // the pointer to a newer one that is already running.
    connect(worker, &QThread::finished, this, [this] {
        if (upload_worker_ && !upload_worker_->isRunning())
            upload_worker_ = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

// Sorts the reply into success or failure. A code other than 200, data that is not an object, and
// a missing evidence number or transaction hash all go through anchoring_failed; only a reply that
// passes all three tests reaches the final insert.
void SingleEvidenceWorkflow::finish_chain_step(const nlohmann::ordered_json& reply,
                                               const std::function<void(bool)>& reset_page)
{
    if (!upload_)
        return;
    // Local copies make everything below, the lambda included, independent of upload_ from here
    // on.
    const QString fingerprint = upload_->fingerprint;
    const QString output_name = upload_->output_name;
    const QString output_path = upload_->output_path;
    const QString payload = upload_->payload;
    const int width = upload_->width;
    const int height = upload_->height;
    // The copy is written but not anchored: the box gives the reason first,
    // then what exists and how the anchoring is completed.
    const auto anchoring_failed = [&](const QString& reason) {
        const QString native_path = QDir::toNativeSeparators(output_path);
        std::optional<evidence::EvidenceRecord> record;
        try {
            // Read afresh, since the text depends on the record's present state: pending,
            // confirmed, or none when registration failed. A failed read counts as none.
            record = evidence::get_evidence_by_hash(fingerprint);
        } catch (const std::exception& error) {
            host_.append_log_warning(LOG_TAG + QStringLiteral("读取本地存证记录失败: ") + error_text(error));
        }
        if (!evidence::is_evidence_confirmed(record))
            host_.append_log_warning(LOG_TAG + QStringLiteral("加密图已保存，但区块链存证未完成: ") + native_path);
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("上链失败"),
                                single_anchoring_incomplete_text(reason, native_path, record));
        // The inputs are kept because completing the anchoring means submitting the same image
        // again.
        reset_page(false);
    };

    const utils::Json& code = utils::json_member(reply, "code");
    if (!is_success_code(code)) {
        QString message = first_set_text(reply, {"message", "msg"});
        if (message.isEmpty())
            message = QStringLiteral("存证失败");
        // The log keeps the network library's own account of a failed exchange.
        const QString detail = first_set_text(reply, {"detail"});
        host_.append_log_warning(LOG_TAG + QStringLiteral("上链失败: ") + message + QStringLiteral(" (code=") +
                           utils::json_text_form(code) + QStringLiteral(")") +
                           (detail.isEmpty() ? QString() : QStringLiteral(" · ") + detail));
        // The log line above holds the message as received; the box gets it through
        // utils::shown_text.
        anchoring_failed(utils::shown_text(message));
        return;
    }

    const utils::Json& data = utils::json_member(reply, "data");
    if (!data.is_object()) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("上链失败: 响应缺少 data 字段"));
        anchoring_failed(QStringLiteral("服务器响应不完整，请稍后重试。"));
        return;
    }

    // Each value is accepted under several spellings, the first set one winning: a reply that
    // carries only "txId" still fills tx_hash.
    const QString ev_id = first_set_text(data, {"evid", "evId"});
    const QString tx_hash = first_set_text(data, {"tx_id", "txId", "txHash"});
    const qint64 block_height = first_set_integer(data, {"block_height", "blockHeight"});
    // Evidence number and transaction hash must both be present, as they identify the evidence.
    // The block height is optional and is stored as 0 when it is missing.
    if (ev_id.isEmpty() || tx_hash.isEmpty()) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("上链失败: 响应不完整 ") + utils::json_text_form(data));
        anchoring_failed(QStringLiteral("存证响应不完整，请联系客服。"));
        return;
    }

    // The stored time is the local one at the moment the reply is handled, not a value from the
    // server's data.
    const QString timestamp = utils::local_time_text();
    try {
        evidence::insert_evidence_record({.file_hash = fingerprint,
                                          .file_name = output_name,
                                          .cert_id = ev_id,
                                          .tx_hash = tx_hash,
                                          .timestamp = timestamp,
                                          .block_height = block_height,
                                          .cert_url = QString(),
                                          .image_width = width,
                                          .image_height = height,
                                          .wm_payload = payload});
    } catch (const std::exception& error) {
        // The fingerprint is anchored even though the record is not: keep
        // what identifies the evidence in sight.
        host_.append_log_warning(LOG_TAG + QStringLiteral("本地入库失败: ") + error_text(error) +
                           QStringLiteral(" · evId ") + ev_id + QStringLiteral(" · Tx ") + tx_hash);
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("入库失败"),
                           QStringLiteral("上链已成功，但写入本地档案失败：") + error_text(error) +
                               QStringLiteral("\n\n存证编号（evId）：") + utils::shown_line(ev_id) +
                               QStringLiteral("\n交易哈希（Tx）：") + utils::shown_line(tx_hash));
        reset_page(false);
        // Leaves before the success dialog and on_evidence_saved, since no final record was stored
        // for the host to pick up.
        return;
    }

    host_.append_log(LOG_TAG + QStringLiteral("上链成功 · evId ") + ev_id + QStringLiteral(" · Tx ") +
               utils::left_code_points(tx_hash, 18) + ELLIPSIS);
    host_.append_log(LOG_TAG + QStringLiteral("加密图路径: ") + QDir::toNativeSeparators(output_path));

    // Reset before the dialog, as with an earlier record, so that the page is idle while the
    // dialog is open.
    reset_page(true);
    if (SingleEvidenceSuccessDialog::show(host_.parent_widget(), ev_id, output_path)) {
        host_.go_to_stack_page(NAV_EVIDENCE);
        host_.append_log(LOG_TAG + QStringLiteral("用户从完成弹窗前往存证证书管理"));
    }
    // Reached only when the final record was stored. The host is told after the dialog has
    // returned, whichever way the user left it.
    host_.on_evidence_saved(fingerprint);
}

// Ends a run: the page leaves its busy state, with inputs cleared after success or kept for
// another try, and run_ is emptied, which lets execute_single_evidence_workflow accept the next
// submission. The workers and upload_ are not touched.
void SingleEvidenceWorkflow::reset_single_evidence_ui(bool clear_inputs)
{
    if (clear_inputs)
        page_.reset_to_idle();
    else
        page_.end_workflow_busy();
    run_.reset();
}

// If the thread is still running at this call, worker_ stays set and turns null later, when the
// worker is deleted.
void SingleEvidenceWorkflow::cleanup_single_embed_worker()
{
    // The worker deletes itself once its thread has ended (connected at
    // start); until then the workflow keeps it in sight, so that a close waits
    // for it instead of destroying a running thread.
    if (worker_ && !worker_->isRunning())
        worker_ = nullptr;
}

}  // namespace tessivo::gui
