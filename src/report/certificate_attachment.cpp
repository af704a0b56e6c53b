/*
 * Fetches the chain certificate of a confirmed evidence record and either draws it as an extra
 * page or hands its bytes back for a later merge. attach_blockchain_cert drives the path:
 * resolve_cert_url_for_report finds the address, download_cert_payload gets the body,
 * detect_cert_payload_kind picks the branch, and append_cert_image_elements lays out a picture. An
 * empty address or body ends the path early, and the reason travels out through a missing_reason
 * pointer. certificate_defect stands apart from that path and tests a body already in memory.
 */
#include "report/certificate_attachment.h"

#include "api_client/certificate_reply.h"
#include "api_client/file_download.h"
#include "api_client/pay_api_client.h"
#include "evidence/evidence_queries.h"
#include "report/bounded_pdf.h"
#include "report/report_constants.h"
#include "report/report_images.h"
#include "report/report_styles.h"
#include "utils/text_helpers.h"

#include <QImage>

#include <algorithm>
#include <exception>

namespace tessivo::report {

namespace {

// Callers that do not want the reason pass null, so the failure branches can report without
// testing the pointer first.
void set_reason(QString* missing_reason, const QString& text)
{
    if (missing_reason)
        *missing_reason = text;
}

QString lookup_cancelled_reason()
{
    return QStringLiteral("已取消获取证书");
}

// The server's own text of a failed reply ("message" or "msg").
QString reply_message(const utils::Json& reply)
{
    // The first key with a set value wins: {"msg": "busy"} gives "busy", and a reply with neither
    // key falls through to the fixed text below.
    for (const char* key : {"message", "msg"}) {
        const utils::Json& value = utils::json_member(reply, key);
        if (utils::json_is_set(value))
            return utils::json_text_form(value);
    }
    return QStringLiteral("服务器未说明原因");
}

}  // namespace

// An unconfirmed record is the one case that returns an empty address without setting a reason;
// attach_blockchain_cert relies on this to supply its own text.
QString resolve_cert_url_for_report(const evidence::EvidenceRecord& evidence, const api_client::CancelCheck& cancel,
                                    QString* missing_reason)
{
    // A usable stored address ends the lookup before any network call, and before the record is
    // tested for being confirmed.
    const QString stored = api_client::normalize_local_cert_url(evidence.cert_url());
    if (!stored.isEmpty())
        return stored;
    // A confirmed record carries a chain identifier, neither empty nor "PENDING…".
    if (!evidence::is_evidence_confirmed(evidence))
        return QString();
    const QString id = utils::strip_text(evidence.cert_id());
    try {
        const api_client::PayApiClient client;
        const utils::Json reply = client.fetch_evidence_cert(id, cancel);
        // Cancelling is tested before the reply is judged, so that a user who stopped the lookup
        // does not read that the query failed. The check may be empty, as it is by default, hence
        // the test before the call.
        if (cancel && cancel()) {
            set_reason(missing_reason, lookup_cancelled_reason());
            return QString();
        }
        if (!api_client::is_cert_reply_success(reply)) {
            set_reason(missing_reason,
                       QStringLiteral("证书地址查询失败（%1），未附入报告").arg(reply_message(reply)));
            return QString();
        }
        const QString address = api_client::parse_cert_url_from_api_response(reply);
        if (address.isEmpty()) {
            set_reason(missing_reason, QStringLiteral("服务器尚未提供证书地址（证书可能仍在生成中），未附入报告"));
            return QString();
        }
        // Only a link the certificate page can also open is stored in the record.
        if (!api_client::is_certificate_web_address(address)) {
            set_reason(missing_reason, QStringLiteral("服务器返回的证书地址无效（%1），未附入报告").arg(address));
            return QString();
        }
        // Stored only after the address has passed the checks above, because a stored address is
        // what later lookups try first. An exception from this call is handled like a failed
        // query, and the address is not returned.
        evidence::update_evidence_cert_url(evidence.file_hash(), address);
        return address;
    } catch (const std::exception& error) {
        set_reason(missing_reason,
                   QStringLiteral("证书地址查询失败（%1），未附入报告").arg(QString::fromUtf8(error.what())));
        return QString();
    }
}

QByteArray download_cert_payload(const QString& cert_url, const api_client::CancelCheck& cancel,
                                 QString* missing_reason)
{
    QString failure;
    try {
        api_client::DownloadOptions options;
        options.timeout_seconds = CERT_DOWNLOAD_TIMEOUT;
        options.max_seconds = CERT_DOWNLOAD_MAX_SECONDS;
        options.max_bytes = CERT_DOWNLOAD_MAX_BYTES;
        options.accepted_prefixes = api_client::certificate_prefixes();
        options.cancel = cancel;
        const api_client::DownloadedBytes result = api_client::download_to_memory(cert_url, options);
        // Success is tested before cancel, so a body that arrived whole is returned even if
        // cancelling was requested meanwhile.
        if (result.ok)
            return result.bytes;
        failure = result.error;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Both ways to fail, an error in the result and an exception, meet here. Cancelling takes
    // precedence over the collected error text.
    if (cancel && cancel())
        set_reason(missing_reason, lookup_cancelled_reason());
    else
        set_reason(missing_reason, QStringLiteral("证书下载失败（%1），未附入报告").arg(failure));
    return QByteArray();
}

QString certificate_defect(const QByteArray& data)
{
    // The empty address switches off the guess by file extension, so the body must show its own
    // signature: a web page served under a .pdf link ends as an unrecognised format.
    switch (detect_cert_payload_kind(data, QString())) {
    case CertPayloadKind::Pdf:
        try {
            // Opening is itself the test, and the opened document is dropped at once. LeftOut
            // derives from std::exception, so its handler has to come first; otherwise its
            // specific reason would be replaced by the general text about damage.
            open_appended(data, {});
            return QString();
        } catch (const LeftOut& left) {
            return left.reason();
        } catch (const std::exception&) {
            return QStringLiteral("证书文件不完整或已损坏（PDF 无法完整读取），可能是下载中途被中断");
        }
    case CertPayloadKind::Png:
    case CertPayloadKind::Jpeg: {
        QImage image;
        const QSize pixels = image_bytes_pixel_size(data);
        // A file cut short can still have an intact header, so a valid size is not enough and the
        // picture is decoded as well.
        if (pixels.isValid() && image.loadFromData(data) && !image.isNull())
            return QString();
        return QStringLiteral("证书图片不完整或已损坏，可能是下载中途被中断");
    }
    case CertPayloadKind::Unknown:
        break;
    }
    return QStringLiteral("证书文件格式无法识别");
}

CertPayloadKind detect_cert_payload_kind(const QByteArray& data, const QString& cert_url)
{
    // The leading bytes outrank the address: a JPEG body served under a .png link is a JPEG.
    if (data.startsWith("%PDF"))
        return CertPayloadKind::Pdf;
    if (data.startsWith("\xFF\xD8\xFF"))
        return CertPayloadKind::Jpeg;
    if (data.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return CertPayloadKind::Png;
    // Without a known signature the extension decides, found anywhere in the address and in any
    // case, so "Cert.PDF?id=7" counts as PDF. This is a guess about the content; an image must
    // still decode before its page is added.
    const QString address = cert_url.toLower();
    if (address.contains(QLatin1String(".pdf")))
        return CertPayloadKind::Pdf;
    if (address.contains(QLatin1String(".jpg")) || address.contains(QLatin1String(".jpeg")))
        return CertPayloadKind::Jpeg;
    if (address.contains(QLatin1String(".png")))
        return CertPayloadKind::Png;
    return CertPayloadKind::Unknown;
}

QSizeF cert_image_size(const QSize& pixels)
{
    // Guards the divisions below. The invalid QSizeF returned here is empty by isEmpty(), which
    // append_cert_image_elements treats as undecodable.
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return {};
    // The tighter ratio wins and keeps the proportions, while 1.0 prevents enlarging. If the
    // limits were 400 by 600, an 800 x 800 picture would have ratios 0.5 and 0.75 and be drawn at
    // 400 x 400.
    const double scale =
        std::min({CERT_IMAGE_MAX_W / pixels.width(), CERT_IMAGE_SPACE_H / pixels.height(), 1.0});
    return QSizeF(pixels.width() * scale, pixels.height() * scale);
}

bool append_cert_image_elements(ReportDocument& doc, const QByteArray& image_data, QString* missing_reason)
{
    const QString undecodable = QStringLiteral("证书图片无法解码，未附入报告");
    try {
        // The declared size is checked before anything is decoded.
        const QSize pixels = image_bytes_pixel_size(image_data);
        // The cast widens the product before multiplying: 50000 x 50000 is 2,500,000,000, more
        // than a 32-bit int holds. An unreadable size skips this branch and is refused as
        // undecodable below.
        if (pixels.isValid() && !pixels.isEmpty() &&
            static_cast<long long>(pixels.width()) * pixels.height() > MAX_IMAGE_PIXELS) {
            set_reason(missing_reason, QStringLiteral("证书图片尺寸过大（%1×%2 像素，上限 %3 像素），未附入报告")
                                           .arg(pixels.width())
                                           .arg(pixels.height())
                                           .arg(MAX_IMAGE_PIXELS));
            return false;
        }
        // The drawn size follows from the header, so that a large
        // certificate is decoded no larger than it is embedded.
        const QSizeF size = cert_image_size(pixels);
        if (size.isEmpty()) {
            set_reason(missing_reason, undecodable);
            return false;
        }
        const QImage drawn = decode_image_bytes(image_data, size);
        if (drawn.isNull()) {
            set_reason(missing_reason, undecodable);
            return false;
        }
        const StyleSheet styles = make_styles();
        // The document is first touched here, after the size checks and the decoding, so those
        // refusals leave no stray page break or title behind.
        doc.add_page_break();
        doc.add_space(24);
        doc.add_paragraph(QStringLiteral("区块链存证证书（至信链）"), styles["title"]);
        // One point of the space goes to the image line's descent, so that
        // an image of the full height stays on this page.
        doc.add_space(15);
        doc.add_image(drawn, size);
        return true;
    } catch (const std::exception&) {
        set_reason(missing_reason, undecodable);
        return false;
    }
}

CertificateAttachment attach_blockchain_cert(ReportDocument& doc,
                                             const std::optional<evidence::EvidenceRecord>& evidence,
                                             evidence::EvidenceChainState chain_state,
                                             const api_client::CancelCheck& cancel)
{
    CertificateAttachment result;
    // Without a confirmed state and a record nothing is fetched, and the reason stays empty
    // because no certificate was due.
    if (chain_state != evidence::EvidenceChainState::CONFIRMED || !evidence)
        return result;
    const QString address = resolve_cert_url_for_report(*evidence, cancel, &result.missing_reason);
    if (address.isEmpty()) {
        // A record the chain state calls confirmed that the lookup does not.
        if (result.missing_reason.isEmpty())
            result.missing_reason = QStringLiteral("存证记录缺少链上证书编号，无法获取证书，未附入报告");
        return result;
    }
    const QByteArray data = download_cert_payload(address, cancel, &result.missing_reason);
    if (data.isEmpty())
        return result;
    switch (detect_cert_payload_kind(data, address)) {
    case CertPayloadKind::Jpeg:
    case CertPayloadKind::Png:
        result.image_page = append_cert_image_elements(doc, data, &result.missing_reason);
        return result;
    case CertPayloadKind::Pdf:
        // The PDF is not opened here; its bytes wait in the result until the report is locked,
        // when the merge can still leave it out.
        result.pdf = data;
        return result;
    case CertPayloadKind::Unknown:
        break;
    }
    result.missing_reason = QStringLiteral("证书文件不是 PDF、PNG 或 JPEG 格式，未附入报告");
    return result;
}

}  // namespace tessivo::report
