/*
 * Opens or downloads the certificate of an evidence record. Both actions gather identifier,
 * address and chain state, then pass a continuation to with_usable_cert_url, which finds the
 * address in the arguments, in the record or through a lookup worker. use_resolution ends that
 * path: it explains why there is no usable address or calls the continuation, at once or after the
 * reply. Downloads, and views the browser could not open, then run as file transfers, whose two
 * worker pointers are checked together so that one runs at a time.
 */
#include "gui/workflows/certificate_workflow.h"

#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <QUrl>
#include <QtDebug>

#include <exception>

#include "api_client/certificate_reply.h"
#include "api_client/pay_api_client.h"
#include "evidence/evidence_queries.h"
#include "gui/desktop.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/prompter.h"
#include "gui/workers/cert_download_worker.h"
#include "gui/main_window_constants.h"
#include "gui/workers/server_request_worker.h"
#include "gui/workflows/safe_file_name.h"
#include "platform/user_dirs.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");
const QString EM_DASH = QStringLiteral("\u2014");
const QString CERT_TAG = QStringLiteral("[存证] ");

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// A loose first test that ignores case: it also lets through text that merely begins with these
// four letters. The stricter checks follow in resolution_of_reply and refuse_unusable_cert_url.
bool starts_with_http(const QString& text)
{
    return text.toLower().startsWith(QLatin1String("http"));
}

// An error of the evidence store ends the certificate action: it is
// recorded for diagnosis, the user sees no box and no log line.
void record_cert_action_error(const char* action, const std::exception& error)
{
    qWarning().noquote() << "certificate" << action << "ended:" << QString::fromUtf8(error.what());
}

// An empty text becomes a dash, so that a log line never shows a blank where an identifier
// belongs.
QString head_or_dash(const QString& text, qsizetype length)
{
    return utils::left_code_points(text.isEmpty() ? EM_DASH : text, length);
}

}  // namespace

// Host and page are held by reference and must outlive this object.
CertificateWorkflow::CertificateWorkflow(WorkflowHost& host, EvidenceManagementPage& page, QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
}

QList<HeldWorker> CertificateWorkflow::held_workers() const
{
    // A close does not wait for a certificate transfer.
    // A lookup only asks for an address: a close ends it.
    return {{download_worker_, NOT_WAITED}, {view_worker_, NOT_WAITED}, {lookup_worker_, WORKER_STOP_WAIT_MS}};
}

// ---- address resolution ----------------------------------------------------

QString CertificateWorkflow::cert_not_ready_message()
{
    return QStringLiteral("证书正在至信链节点生成中，请稍后重试（通常需要 1-3 分钟）。\n\n"
                          "提示：可点击「刷新列表」后再次查看；证书就绪后将自动在浏览器中打开。");
}

QString CertificateWorkflow::anchoring_incomplete_message()
{
    return QStringLiteral(
        "该图片的区块链存证尚未完成，还没有存证编号（evId）。\n\n"
        "若加密任务仍在进行：请等它结束后点击「刷新列表」。\n"
        "若上链失败：用同一张原图、相同的暗号重新加密并上链（「隐藏水印注入」中勾选"
        "「附加区块链时间戳存证」，或在「极速快捷存证」中重新提交）。重新生成的加密图与此前的相同"
        "（指纹一致），这条记录即完成上链。");
}

// The given address wins, and the store is read only when normalizing leaves nothing of it. The
// result is empty when there is no record for the fingerprint or its address is unusable too.
QString CertificateWorkflow::local_evidence_cert_url(const QString& file_hash, const QString& local_cert_url) const
{
    const QString given = api_client::normalize_local_cert_url(local_cert_url);
    if (!given.isEmpty())
        return given;
    const auto record = evidence::get_evidence_by_hash(file_hash);
    if (!record)
        return QString();
    return api_client::normalize_local_cert_url(record->cert_url());
}

CertActionContext CertificateWorkflow::resolve_cert_action_context(const QString& ev_id, const QString& file_hash,
                                                          const QString& local_cert_url) const
{
    CertActionContext ctx;
    // The fingerprint finds the record. For the identifier the record then goes before the
    // caller's value; for the address it is the other way round, the caller's first and the
    // record's as a fallback.
    ctx.record = evidence::get_evidence_by_hash(file_hash);
    if (ctx.record) {
        const QString record_id = ctx.record->cert_id();
        ctx.ev_id = utils::strip_text(!record_id.isEmpty() ? record_id : ev_id);
        ctx.cert_url = api_client::normalize_local_cert_url(local_cert_url);
        if (ctx.cert_url.isEmpty())
            ctx.cert_url = api_client::normalize_local_cert_url(ctx.record->cert_url());
    } else {
        // Without a record the caller's values are passed on as they came; with_usable_cert_url
        // normalizes the address itself.
        ctx.ev_id = ev_id;
        ctx.cert_url = local_cert_url;
    }
    // Classified in both cases, so a missing record also gets a state for the log line and the
    // pending check.
    ctx.state = evidence::classify_evidence_chain_state(ctx.record);
    return ctx;
}

// Calls then with an address at most once: during this call when an address is known, or later
// from the lookup's reply. The continuation must therefore own what it uses and not rely on the
// caller's locals.
void CertificateWorkflow::with_usable_cert_url(const CertActionContext& ctx, const QString& file_hash,
                                               const QString& pending_message, const QString& pending_log_line,
                                               UrlContinuation then)
{
    // A pending record ends the action before any address is tried, even if the caller passed one.
    // An empty pending_log_line leaves only the box.
    if (ctx.state == evidence::EvidenceChainState::PENDING) {
        host_.prompts().information(host_.parent_widget(), QStringLiteral("存证尚未完成"), pending_message);
        if (!pending_log_line.isEmpty())
            host_.append_log(CERT_TAG + pending_log_line);
        clear_evidence_table_focus();
        return;
    }
    QString address = api_client::normalize_local_cert_url(ctx.cert_url);
    if (address.isEmpty())
        address = local_evidence_cert_url(file_hash, QString());
    // Only a confirmed record without an address is worth a query. If the record is not confirmed,
    // the empty address goes to use_resolution, which answers with the box saying that the
    // certificate is still being generated.
    if (!address.isEmpty() || !evidence::is_evidence_confirmed(ctx.record)) {
        use_resolution({address, std::nullopt, {}}, then);
        return;
    }
    // One lookup at a time: a second click is turned away as long as the pointer is set, whichever
    // record it was for.
    if (lookup_worker_) {
        host_.append_log_warning(CERT_TAG + QStringLiteral("证书查询进行中，请稍候"));
        return;
    }
    const QString id = utils::strip_text(ctx.ev_id);
    host_.append_log(CERT_TAG + QStringLiteral("查询证书 · evId ") + id + QStringLiteral(" · 指纹 ") +
                     utils::left_code_points(file_hash, 24) + ELLIPSIS);
    // The lookup runs on a worker: the window answers clicks meanwhile, and
    // a close ends it.
    auto* worker = new ServerRequestWorker(
        api_client::PayApiClient(),
        [id](const api_client::PayApiClient& client, const api_client::CancelCheck& cancel) {
            // Runs on the worker's thread, so it touches nothing but its own copy of the
            // identifier and the client it is handed.
            return client.fetch_evidence_cert(id, cancel);
        },
        host_.parent_widget());
    lookup_worker_ = worker;
    // Fingerprint and continuation are captured by value, because this function has long returned
    // when the reply comes. With this object as receiver the reply is handled on its thread, where
    // boxes may be shown and the table reloaded.
    connect(worker, &ServerRequestWorker::replied, this, [this, file_hash, then](const nlohmann::ordered_json& reply) {
        // Once the window is closing, the reply is dropped before it can write to the store or
        // bring up a box.
        if (closing_)
            return;
        // The try block of the action that started the lookup has been left by now, so store
        // errors have to be caught here again.
        try {
            use_resolution(resolution_of_reply(reply, file_hash), then);
        } catch (const std::exception& error) {
            record_cert_action_error("looking up", error);
        }
    });
    connect(worker, &QThread::finished, this, [this] {
        // If the thread still counts as running at this moment, the pointer stays set and becomes
        // null by itself when deleteLater has destroyed the worker, as a QPointer does.
        if (lookup_worker_ && !lookup_worker_->isRunning())
            lookup_worker_ = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Turns a reply into one of three results: an error text, an empty address without an error (not
// ready yet), or an address that has been checked and stored.
CertUrlResolution CertificateWorkflow::resolution_of_reply(const nlohmann::ordered_json& reply,
                                                           const QString& file_hash)
{
    if (!api_client::is_cert_reply_success(reply)) {
        const utils::Json& detail = utils::json_member(reply, "detail");
        const QString detail_text = utils::json_is_set(detail) ? utils::json_text_form(detail) : QString();
        // The first of the two keys that is set gives the text for the box; the detail goes to the
        // log line only. A failed reply with msg "x" and detail "y" shows x in the box and "x · y"
        // in the log. If neither is set, a fixed text stands in.
        for (const char* key : {"message", "msg"}) {
            const utils::Json& value = utils::json_member(reply, key);
            if (utils::json_is_set(value))
                return {QString(), utils::json_text_form(value), detail_text};
        }
        return {QString(), QStringLiteral("查询证书失败"), detail_text};
    }

    // A reply without a web address means the certificate is not ready yet.
    const QString address = api_client::parse_cert_url_from_api_response(reply);
    if (!starts_with_http(address))
        return {};
    // Only an http(s) link with a host is kept; an "http..." text that is no
    // such link is refused and never stored in the record.
    if (!api_client::is_certificate_web_address(address))
        return {QString(), QStringLiteral("服务器返回的证书地址无效（仅支持带主机名的 http/https 链接）：") +
                               address, {}};

    // The address is stored before the table is reloaded, so that the rows are read with it. Later
    // clicks can then take it from the record and need no lookup.
    evidence::update_evidence_cert_url(file_hash, address);
    if (page_.table_loaded())
        reload_evidence_table();
    return {address, std::nullopt, {}};
}

// The common end for known and looked-up addresses. The order matters: an error is told first,
// then an address that is missing, then one that cannot be opened, and only what passes all three
// reaches the continuation.
void CertificateWorkflow::use_resolution(const CertUrlResolution& resolved, const UrlContinuation& then)
{
    if (resolved.error) {
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("证书查询失败"),
                                utils::shown_text(*resolved.error));
        host_.append_log_warning(CERT_TAG + QStringLiteral("证书查询失败: ") + *resolved.error +
                                 (resolved.detail.isEmpty() ? QString() : QStringLiteral(" · ") + resolved.detail));
        clear_evidence_table_focus();
        return;
    }
    if (!starts_with_http(resolved.url)) {
        show_cert_generating_dialog();
        return;
    }
    // The refusal has already shown its box and written its log line, so nothing more is said
    // here.
    if (refuse_unusable_cert_url(resolved.url))
        return;
    then(resolved.url);
}

void CertificateWorkflow::show_cert_generating_dialog()
{
    host_.prompts().information(host_.parent_widget(), QStringLiteral("证书生成中"), cert_not_ready_message());
    host_.append_log(CERT_TAG + QStringLiteral("证书尚未就绪，请稍后在「存证证书管理」中再次点击「查看证书」"));
    // Reloaded only if it was loaded before, so that this box does not cause the table's first
    // load.
    if (page_.table_loaded())
        reload_evidence_table();
    clear_evidence_table_focus();
}

// Ends an action by taking the keyboard focus off the table, if there is one, and bringing the
// window to the front again after a box or the browser.
void CertificateWorkflow::clear_evidence_table_focus()
{
    if (page_.table())
        page_.table()->clearFocus();
    host_.parent_widget()->activateWindow();
}

// True means refused and already reported, so the caller just returns.
bool CertificateWorkflow::refuse_unusable_cert_url(const QString& address)
{
    // Strict parsing keeps QUrl from repairing a malformed address. The comparison with the
    // trimmed text also refuses an address with white space at either end, even where the rest
    // would do.
    if (is_openable_web_url(QUrl(address, QUrl::StrictMode)) && address.trimmed() == address)
        return false;
    host_.prompts().warning(host_.parent_widget(), QStringLiteral("证书地址无效"),
                       QStringLiteral("证书链接不是带主机名的 http/https 网址，已拒绝打开：\n") +
                           utils::shown_text(address));
    host_.append_log_warning(CERT_TAG + QStringLiteral("证书地址无效，已拒绝: ") + address);
    clear_evidence_table_focus();
    return true;
}

// A failed reload costs a log line and nothing else: the exception stops here, so an address just
// fetched is still returned and used by resolution_of_reply.
void CertificateWorkflow::reload_evidence_table()
{
    try {
        page_.reload_table();
    } catch (const std::exception& error) {
        host_.append_log_warning(CERT_TAG + QStringLiteral("读取本地存证档案失败: ") + error_text(error));
    }
}

// ---- files ------------------------------------------------------------------

QString CertificateWorkflow::temp_cert_path(const QString& ev_id)
{
    const QString folder = QDir(platform::user_temp_dir()).filePath(QStringLiteral("Tessivo_cert"));
    QDir().mkpath(folder);
    // The name depends on the identifier alone, so viewing the same certificate again goes to the
    // same temporary file. Cutting to 24 code points bounds its length, and the cleaning step
    // comes after the cut because the text ends up in a path.
    const QString part = ev_id.isEmpty() ? QStringLiteral("cert") : utils::left_code_points(ev_id, 24);
    return QDir(folder).filePath(QStringLiteral("cert_") + safe_file_name_part(part, QStringLiteral("_")) +
                                 QStringLiteral(".pdf"));
}

QString CertificateWorkflow::default_cert_save_name(const QString& ev_id)
{
    // The identifier comes from the server.
    const QString source = ev_id.isEmpty() ? QStringLiteral("unknown") : ev_id;
    // Six code points are enough for a suggested name: the identifier 1234567890 gives
    // 存证证书_123456.pdf. The user can change it in the dialog.
    return QStringLiteral("存证证书_") +
           safe_file_name_part(utils::left_code_points(source, 6), QStringLiteral("_")) + QStringLiteral(".pdf");
}

// Viewing and downloading block each other. A lookup is not counted here, it has its own guard in
// with_usable_cert_url.
bool CertificateWorkflow::cert_worker_busy() const
{
    return (view_worker_ && view_worker_->isRunning()) ||
           (download_worker_ && download_worker_->isRunning());
}

// ---- viewing ------------------------------------------------------------------

void CertificateWorkflow::on_view_certificate(const QString& ev_id, const QString& file_hash,
                                     const QString& local_cert_url)
{
    try {
        const CertActionContext ctx = resolve_cert_action_context(ev_id, file_hash, local_cert_url);
        host_.append_log(CERT_TAG + QStringLiteral("查看证书 · evId ") + head_or_dash(ctx.ev_id, 32) +
                   QStringLiteral(" · 状态 ") + evidence::evidence_chain_state_value(ctx.state));

        // The identifier is copied into the continuation, which may run after this slot has
        // returned and its context is gone.
        with_usable_cert_url(ctx, file_hash, anchoring_incomplete_message(),
                             QStringLiteral("本地记录尚未完成上链，暂不请求证书"),
                             [this, ev = ctx.ev_id](const QString& address) { view_certificate_at(address, ev); });
    } catch (const std::exception& error) {
        record_cert_action_error("viewing", error);
    }
}

void CertificateWorkflow::view_certificate_at(const QString& address, const QString& ev_id)
{
    // Needs its own try block because it may be called from a lookup's reply. An error is then
    // recorded under viewing, not under looking up.
    try {
        if (host_.desktop_services().open_url(QUrl(address, QUrl::StrictMode))) {
            host_.append_log(CERT_TAG + QStringLiteral("已在浏览器中打开证书链接（在线预览，不会保存到本地）: ") + address);
            clear_evidence_table_focus();
            return;
        }
        host_.append_log_warning(CERT_TAG + QStringLiteral("系统未能直接打开浏览器链接: ") + address);
        // No is the default button, so confirming without a choice downloads nothing. Only an
        // explicit Yes starts the temporary transfer.
        const auto answer = host_.prompts().question(
            host_.parent_widget(), QStringLiteral("无法打开证书链接"),
            QStringLiteral("未能调用默认浏览器打开至信链证书链接。\n\n"
                           "· 点击「否」：请自行复制链接到浏览器地址栏打开（推荐）；\n"
                           "· 点击「是」：由程序临时下载 PDF 到系统缓存目录后用阅读器打开"
                           "（不会在您「下载证书」所选路径留档）。\n\n链接：\n") +
                address,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            start_cert_view_download(address, ev_id);
            return;
        }
        host_.append_log(CERT_TAG +
                   QStringLiteral("已取消临时下载；请复制上方链接到浏览器打开，或使用「下载证书」保存到本地"));
        clear_evidence_table_focus();
    } catch (const std::exception& error) {
        record_cert_action_error("viewing", error);
    }
}

void CertificateWorkflow::start_cert_view_download(const QString& cert_url, const QString& ev_id)
{
    // The first busy check on the viewing path: opening the browser needs no transfer, so a view
    // is allowed beside a running download until it has to fall back to one.
    if (cert_worker_busy()) {
        host_.append_log_warning(CERT_TAG + QStringLiteral("证书任务进行中，请稍候"));
        return;
    }
    const QString target = temp_cert_path(ev_id);
    host_.append_log(CERT_TAG + QStringLiteral("浏览器打开失败，正在临时拉取 PDF 并打开: ") +
               QDir::toNativeSeparators(target));
    start_cert_transfer(view_worker_, cert_url, target, &CertificateWorkflow::on_cert_view_ok,
                        &CertificateWorkflow::on_cert_view_error, &CertificateWorkflow::on_cert_view_finished);
}

// Shared by viewing and downloading, which differ in the pointer that holds the worker and in the
// three slots. The caller must have checked cert_worker_busy first, because held is overwritten
// without a look at its old value.
void CertificateWorkflow::start_cert_transfer(QPointer<QThread>& held, const QString& cert_url,
                                              const QString& target, ResultSlot on_ok, ResultSlot on_error,
                                              void (CertificateWorkflow::*on_finished)())
{
    auto* worker = new EvidenceCertDownloadWorker(cert_url, target, host_.parent_widget());
    connect(worker, &EvidenceCertDownloadWorker::finished_ok, this, on_ok);
    connect(worker, &EvidenceCertDownloadWorker::finished_error, this, on_error);
    // The connections are made before start, so that even a transfer that ends at once is
    // reported. The thread's own finished signal follows success and failure alike, which makes it
    // the one place to release the pointer.
    connect(worker, &QThread::finished, this, on_finished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    held = worker;
    worker->start();
}

void CertificateWorkflow::on_cert_view_ok(const QString& saved_path)
{
    open_local_cert_file(saved_path);
}

void CertificateWorkflow::on_cert_view_error(const QString& message)
{
    host_.prompts().warning(host_.parent_widget(), QStringLiteral("查看证书失败"),
                       QStringLiteral("无法获取证书文件：") + utils::shown_text(message) +
                           QStringLiteral("\n\n请稍后点击「刷新列表」再试，或使用「下载证书」保存到本地。"));
    host_.append_log_warning(CERT_TAG + QStringLiteral("查看证书失败: ") + message);
}

void CertificateWorkflow::on_cert_view_finished()
{
    // Cleared here and not in the result slots, so that the next transfer is let in only after the
    // thread has ended.
    view_worker_ = nullptr;
    clear_evidence_table_focus();
}

void CertificateWorkflow::open_local_cert_file(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty when the file does not exist. The absolute path then stands in,
    // so that the box and the log can still name a file.
    const QString resolved = QDir::toNativeSeparators(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    if (host_.desktop_services().open_file(resolved)) {
        host_.append_log(CERT_TAG + QStringLiteral("已用系统默认程序打开证书: ") + resolved);
        return;
    }
    // open_file gives just a yes or no, so the reason is a fixed text.
    const QString reason = QStringLiteral("系统没有可打开该文件的默认程序");
    host_.prompts().warning(host_.parent_widget(), QStringLiteral("无法打开证书"),
                       QStringLiteral("证书已下载到本地，但系统未能自动打开。\n\n请手动打开以下文件：\n") +
                           resolved + QStringLiteral("\n\n原因：") + reason);
    host_.append_log_warning(CERT_TAG + QStringLiteral("打开本地证书失败: ") + reason);
}

// ---- downloading ----------------------------------------------------------------

void CertificateWorkflow::on_download_certificate(const QString& ev_id, const QString& file_hash,
                                         const QString& tx_hash, const QString& local_cert_url)
{
    try {
        // Checked before the context is resolved, so that a click during a transfer reads nothing
        // from the store and asks nothing of the server.
        if (cert_worker_busy()) {
            host_.append_log_warning(CERT_TAG + QStringLiteral("证书任务进行中，请稍候"));
            return;
        }
        const CertActionContext ctx = resolve_cert_action_context(ev_id, file_hash, local_cert_url);
        // The record's transaction hash goes before the one from the caller. It serves the log
        // line only; the download itself depends on the address.
        const QString tx = ctx.record && !ctx.record->tx_hash().isEmpty() ? ctx.record->tx_hash() : tx_hash;
        host_.append_log(CERT_TAG + QStringLiteral("准备下载证书 · evId ") + head_or_dash(ctx.ev_id, 32) +
                   QStringLiteral(" · Tx ") + head_or_dash(tx, 16) + ELLIPSIS + QStringLiteral(" · 状态 ") +
                   evidence::evidence_chain_state_value(ctx.state));

        // The empty log text means that a pending record is answered with the box alone, whereas
        // viewing also writes a line.
        with_usable_cert_url(ctx, file_hash, anchoring_incomplete_message(), QString(),
                             [this, ev = ctx.ev_id](const QString& address) { download_certificate_from(address, ev); });
    } catch (const std::exception& error) {
        record_cert_action_error("downloading", error);
    }
}

void CertificateWorkflow::download_certificate_from(const QString& address, const QString& ev_id)
{
    try {
        // Checked a second time, because a lookup may lie between the click and this call, and a
        // transfer may have started meanwhile.
        if (cert_worker_busy()) {
            host_.append_log_warning(CERT_TAG + QStringLiteral("证书任务进行中，请稍候"));
            return;
        }
        QString path = host_.prompts().save_file_name(host_.parent_widget(), QStringLiteral("保存存证证书"),
                                                 default_cert_save_name(ev_id),
                                                 QStringLiteral("PDF 文件 (*.pdf);;所有文件 (*.*)"),
                                                 QStringLiteral("pdf"));
        if (path.isEmpty()) {
            host_.append_log(CERT_TAG + QStringLiteral("已取消下载"));
            return;
        }
        // The ending is compared without regard to case: a.PDF stays as it is, while a.txt becomes
        // a.txt.pdf.
        if (!path.toLower().endsWith(QLatin1String(".pdf")))
            path += QStringLiteral(".pdf");
        host_.append_log(CERT_TAG + QStringLiteral("开始下载证书到: ") + QDir::toNativeSeparators(path));

        start_cert_transfer(download_worker_, address, path, &CertificateWorkflow::on_cert_download_ok,
                            &CertificateWorkflow::on_cert_download_error,
                            &CertificateWorkflow::on_cert_download_finished);
    } catch (const std::exception& error) {
        record_cert_action_error("downloading", error);
    }
}

void CertificateWorkflow::on_cert_download_ok(const QString& saved_path)
{
    host_.append_log(CERT_TAG + QStringLiteral("下载成功: ") + saved_path);
}

void CertificateWorkflow::on_cert_download_error(const QString& message)
{
    host_.prompts().warning(host_.parent_widget(), QStringLiteral("下载失败"),
                            QStringLiteral("证书下载失败：") + utils::shown_text(message));
    host_.append_log_warning(CERT_TAG + QStringLiteral("证书下载失败: ") + message);
}

void CertificateWorkflow::on_cert_download_finished()
{
    // Lets the next transfer in, whether this one succeeded or failed.
    download_worker_ = nullptr;
}

}  // namespace tessivo::gui
