#pragma once
// Reading the certificate lookup reply of the server (GET /api/evidence/cert):
// whether it succeeded, the address it carries, and which stored addresses
// count as certificate addresses at all. Shared by the certificate page and
// the certificate attachment of the rights report.
#include "utils/json_helpers.h"

#include <QString>

namespace tessivo::api_client {

// The trimmed address when, lower-cased, it begins with "http" (so "https"
// too); the empty text otherwise.
QString normalize_local_cert_url(const QString& cert_url);

// The first set member of data.certUrl, data.CertUrl, data.cert_url in its
// text form, trimmed; the empty text when data is no object or none is set.
// The "http" test is left to the caller.
QString parse_cert_url_from_api_response(const utils::Json& reply);

// Whether an address the lookup returned may be stored in the record: an
// http or https link with a host that both the download and the browser
// take (a strict URL).
bool is_certificate_web_address(const QString& address);

// Whether the reply's code is the number 200 (the text "200" is not).
bool is_cert_reply_success(const utils::Json& reply);

}  // namespace tessivo::api_client
