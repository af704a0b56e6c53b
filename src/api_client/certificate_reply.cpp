/*
 * Picks the certificate address out of a decoded server reply and decides whether an address is
 * usable. The functions keep no state and signal "no address" with an empty text, so callers test
 * for emptiness instead of catching errors.
 */
#include "api_client/certificate_reply.h"

#include "api_client/file_download.h"
#include "utils/text_helpers.h"

#include <QUrl>

namespace tessivo::api_client {

QString normalize_local_cert_url(const QString& cert_url)
{
    const QString trimmed = utils::strip_text(cert_url);
    return trimmed.toLower().startsWith(QLatin1String("http")) ? trimmed : QString();
}

QString parse_cert_url_from_api_response(const utils::Json& reply)
{
    const utils::Json& data = utils::json_member(reply, "data");
    if (!data.is_object())
        return QString();
    for (const char* key : {"certUrl", "CertUrl", "cert_url"}) {
        const utils::Json& value = utils::json_member(data, key);
        if (utils::json_is_set(value))
            return utils::strip_text(utils::json_text_form(value));
    }
    return QString();
}

bool is_cert_reply_success(const utils::Json& reply)
{
    const utils::Json& code = utils::json_member(reply, "code");
    // Compared as a double, so 200 and 200.0 both pass.
    return code.is_number() && !code.is_boolean() && code.get<double>() == 200.0;
}

bool is_certificate_web_address(const QString& address)
{
    // Strict parsing refuses malformed addresses instead of repairing them; is_web_link() then
    // applies the download's own test, so both parsers must agree.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && is_web_link(address);
}

}  // namespace tessivo::api_client
