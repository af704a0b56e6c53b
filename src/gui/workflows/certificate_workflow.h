#pragma once
// Certificates of the evidence page: finding a record's certificate address
// (cached in the row or the record, else asked of the server once and
// stored), viewing it in the browser or as a fetched file, and saving it.
// The lookup and the transfers run on workers, never on the window's thread.
// At most one certificate transfer runs at a time, over both kinds.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_record.h"
#include "gui/workflows/workflow.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class EvidenceManagementPage;

// What a certificate action works with: the identifier and cached address to
// use, the record as the database holds it now, and its chain state.
struct CertActionContext {
    QString ev_id;
    QString cert_url;
    std::optional<evidence::EvidenceRecord> record;
    evidence::EvidenceChainState state = evidence::EvidenceChainState::NONE;
};

// A usable address (no error), a failure to show (error), or neither: the
// certificate is not ready yet.
struct CertUrlResolution {
    QString url;
    std::optional<QString> error;
    QString detail;  // the network library's text of a failed lookup, for the log
};

class CertificateWorkflow : public QObject, public Workflow {
    Q_OBJECT
public:
    CertificateWorkflow(WorkflowHost& host, EvidenceManagementPage& page, QObject* parent = nullptr);

    QList<HeldWorker> held_workers() const override;
    QThread* view_worker() const { return view_worker_; }
    QThread* download_worker() const { return download_worker_; }
    QThread* lookup_worker() const { return lookup_worker_; }
    void window_closing() override { closing_ = true; }

    static QString cert_not_ready_message();
    // What "查看" and "下载证书" say of a record that is not anchored. The
    // store cannot tell an upload under way from one that failed (both keep
    // the placeholder identifier), so the text holds for both: how each ends.
    static QString anchoring_incomplete_message();
    // "存证证书_" + the identifier's first six characters (of "unknown" when
    // empty), each one that is no letter, digit, "_" or "-" made "_", + ".pdf".
    static QString default_cert_save_name(const QString& ev_id);
    // The file a certificate is fetched into for viewing, in the per-user
    // temporary folder (created on every call).
    static QString temp_cert_path(const QString& ev_id);

    CertActionContext resolve_cert_action_context(const QString& ev_id, const QString& file_hash,
                                                  const QString& local_cert_url) const;
    // True while a certificate transfer of either kind runs.
    bool cert_worker_busy() const;
    // Re-reads the certificate list; a database error becomes a red log line.
    void reload_evidence_table();

public slots:
    // The certificate page's row buttons.
    void on_view_certificate(const QString& ev_id, const QString& file_hash,
                             const QString& local_cert_url);
    void on_download_certificate(const QString& ev_id, const QString& file_hash,
                                 const QString& tx_hash, const QString& local_cert_url);

private:
    QString local_evidence_cert_url(const QString& file_hash, const QString& local_cert_url) const;
    using UrlContinuation = std::function<void(const QString& address)>;
    // Calls then with the record's certificate address, at once when it is
    // known, else once the server answered a lookup made on a worker; or
    // tells the user why there is none yet: the record still waits for the
    // chain (pending_message, and pending_log_line in the log unless empty),
    // the lookup failed, the certificate is still being generated, or it is
    // not a usable link.
    void with_usable_cert_url(const CertActionContext& ctx, const QString& file_hash,
                              const QString& pending_message, const QString& pending_log_line,
                              UrlContinuation then);
    // What a lookup's reply says; a new address is stored in the record.
    CertUrlResolution resolution_of_reply(const nlohmann::ordered_json& reply, const QString& file_hash);
    void use_resolution(const CertUrlResolution& resolved, const UrlContinuation& then);
    void show_cert_generating_dialog();
    void clear_evidence_table_focus();
    // Refuses an address that is not an http(s) link with a host, with a
    // message; true when refused.
    bool refuse_unusable_cert_url(const QString& address);
    void view_certificate_at(const QString& address, const QString& ev_id);
    void download_certificate_from(const QString& address, const QString& ev_id);
    void start_cert_view_download(const QString& cert_url, const QString& ev_id);
    using ResultSlot = void (CertificateWorkflow::*)(const QString&);
    // Starts fetching the certificate into target; `held` refers to the
    // worker until on_finished clears it.
    void start_cert_transfer(QPointer<QThread>& held, const QString& cert_url, const QString& target,
                             ResultSlot on_ok, ResultSlot on_error, void (CertificateWorkflow::*on_finished)());
    void open_local_cert_file(const QString& path);
    void on_cert_view_ok(const QString& saved_path);
    void on_cert_view_error(const QString& message);
    void on_cert_view_finished();
    void on_cert_download_ok(const QString& saved_path);
    void on_cert_download_error(const QString& message);
    void on_cert_download_finished();

    WorkflowHost& host_;
    EvidenceManagementPage& page_;
    QPointer<QThread> view_worker_;      // certificate fetched for viewing
    QPointer<QThread> download_worker_;  // certificate saved where the user chose
    QPointer<QThread> lookup_worker_;    // the server asked for a certificate address
    bool closing_ = false;               // the window closes: an answer asks nothing
};

}  // namespace tessivo::gui
