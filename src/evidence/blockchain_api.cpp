/*
 * Sends a file fingerprint through PayApiClient and turns the JSON reply into a
 * BlockchainUploadResult or a BlockchainUploadError. The reply is checked in stages: the code
 * first, then the data object, then the two identifiers, and only a reply that passes all of them
 * yields a result. The helpers above the upload accept several spellings of a field and render
 * values as text for the error message.
 */
#include "evidence/blockchain_api.h"

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"
#include "utils/text_helpers.h"

namespace tessivo::evidence {

namespace {

using utils::Json;

// The first of the keys whose value is set, or null.
const Json& first_set(const Json& object, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority. The result refers into object, which must outlive
    // it.
    for (const char* key : keys) {
        const Json& value = utils::json_member(object, key);
        if (utils::json_is_set(value))
            return value;
    }
    // Static because a reference to it is returned.
    static const Json none;
    return none;
}

bool is_success_code(const Json& code)
{
    // A number equal to 200; the text "200" is no success.
    return code.is_number() && !code.is_boolean() && code.get<double>() == 200.0;
}

// The client answers code -1 when no usable reply came.
bool is_transport_failure(const Json& reply)
{
    const Json& code = utils::json_member(reply, "code");
    return code.is_number_integer() && code.get<std::int64_t>() == -1;
}

QString reply_code_text(const Json& reply)
{
    // Checked first because operator[] on a const object must not be given a missing key.
    if (!reply.is_object() || !reply.contains("code"))
        return QStringLiteral("None");
    return utils::json_text_form(reply["code"]);
}

}  // namespace

BlockchainUploadResult upload_to_blockchain(const QString& file_hash, const QString& file_name)
{
    const api_client::PayApiClient client;
    const Json reply = client.submit_evidence(file_hash, file_name);

    if (!is_success_code(utils::json_member(reply, "code"))) {
        const Json& message = first_set(reply, {"message", "msg"});
        const QString text = message.is_null() ? QStringLiteral("存证失败") : utils::json_text_form(message);
        // Only the reply made for a transport failure carries the HTTP
        // library's text; a "detail" of the server's own is not that.
        std::string detail;
        // The message reads like "存证失败 (code=500)"; the library's text travels separately as the
        // detail.
        if (is_transport_failure(reply)) {
            const Json& library_text = utils::json_member(reply, "detail");
            if (library_text.is_string())
                detail = library_text.get<std::string>();
        }
        throw BlockchainUploadError(
            (text + QStringLiteral(" (code=") + reply_code_text(reply) + QStringLiteral(")")).toStdString(), detail);
    }

    const Json& data = utils::json_member(reply, "data");
    if (!data.is_object())
        throw BlockchainUploadError("存证响应缺少 data 字段");

    const Json& ev_id = first_set(data, {"evid", "evId"});
    const Json& tx_hash = first_set(data, {"tx_id", "txId", "txHash"});
    const Json& block_height = first_set(data, {"block_height", "blockHeight"});

    const QString cert_id = ev_id.is_null() ? QString() : utils::json_text_form(ev_id);
    const QString tx = tx_hash.is_null() ? QString() : utils::json_text_form(tx_hash);
    // An identifier that is present but renders as empty text fails like a missing one. The
    // replace handler lets dump write invalid UTF-8 with substitutes where it would otherwise
    // throw.
    if (cert_id.isEmpty() || tx.isEmpty())
        throw BlockchainUploadError("存证响应不完整: " + data.dump(-1, ' ', false, Json::error_handler_t::replace));

    // The height is optional: if it is missing or cannot be converted, the upload still succeeds
    // with 0.
    qint64 height = 0;
    if (!block_height.is_null())
        height = utils::json_to_int(block_height).value_or(0);

    // The time comes from the local clock, not from the reply.
    return BlockchainUploadResult{.cert_id = cert_id,
                                  .tx_hash = tx,
                                  .timestamp = utils::local_time_text(),
                                  .block_height = height,
                                  .cert_url = QString()};
}

}  // namespace tessivo::evidence
