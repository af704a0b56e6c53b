#pragma once
// The chain certificate behind a confirmed report: its address (stored in
// the record, else asked of the server once and stored), the download into
// memory, and an image certificate as one more page. A PDF certificate is
// handed back to be merged when the report is locked. Every failure on this
// road only means the report goes without its certificate.
#include "api_client/http_transport.h"
#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_record.h"
#include "report/report_document.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <optional>

namespace tessivo::report {

enum class CertPayloadKind { Pdf, Jpeg, Png, Unknown };

struct CertificateAttachment {
    QByteArray pdf;           // a PDF certificate, appended when the report is locked
    bool image_page = false;  // an image certificate's page was added to the document
    // For a confirmed record without a certificate: why (the user's words,
    // naming the cause); empty otherwise. A PDF certificate handed back may
    // still be left out when the report is locked (LockedReport::left_out).
    QString missing_reason;
};

// Appends an image certificate's page to doc, or hands back the bytes of a
// PDF certificate. Never throws.
CertificateAttachment attach_blockchain_cert(ReportDocument& doc,
                                             const std::optional<evidence::EvidenceRecord>& evidence,
                                             evidence::EvidenceChainState chain_state,
                                             const api_client::CancelCheck& cancel = {});

// The stored address when it counts, else the server's (stored into the
// record) for a confirmed record; empty when there is none or on any failure.
// For an empty result of a confirmed record, a non-null missing_reason is
// set to why (the user's words).
QString resolve_cert_url_for_report(const evidence::EvidenceRecord& evidence,
                                    const api_client::CancelCheck& cancel = {},
                                    QString* missing_reason = nullptr);

// The body, or empty on any failure (at most 32 MiB of PDF, PNG or JPEG);
// then a non-null missing_reason is set to why (the user's words).
QByteArray download_cert_payload(const QString& cert_url, const api_client::CancelCheck& cancel = {},
                                 QString* missing_reason = nullptr);

CertPayloadKind detect_cert_payload_kind(const QByteArray& data, const QString& cert_url);

// Why a downloaded certificate cannot be used as it is (a PDF cut short or
// past the bounds a report reads it within, a picture that does not decode);
// empty for a usable one. A body the server closed early arrives shorter
// than it was, with nothing else to tell.
QString certificate_defect(const QByteArray& data);

// The drawing of a w x h pixel certificate: shrunk (never enlarged) to fit
// the width of the frame and the height below the page's title.
QSizeF cert_image_size(const QSize& pixels);

// Appends the certificate page (page break, 24 pt, title, 15 pt, image);
// false, with doc unchanged, when the bytes are no usable image: an image
// whose header declares more than MAX_IMAGE_PIXELS is refused undecoded.
// On false a non-null missing_reason is set to why (the user's words).
bool append_cert_image_elements(ReportDocument& doc, const QByteArray& image_data,
                                QString* missing_reason = nullptr);

}  // namespace tessivo::report
