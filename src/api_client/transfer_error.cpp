/*
 * Turns failed HTTP exchanges into a TransferError. A libcurl code gets its user text from
 * short_reason, and a code with no entry there shows the log detail to the user as well. The
 * remaining builders cover failures that arrive without a libcurl code, and reply_too_large words
 * its limit through size_limit_text.
 */
#include "api_client/transfer_error.h"

namespace tessivo::api_client::detail {

namespace {

// Returns nullptr for a code without an entry, so callers must be ready for null.
const char* short_reason(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "请求超时，服务器长时间没有响应";
    case CURLE_COULDNT_CONNECT:
        return "无法连接到服务器（连接被拒绝或服务器不可达）";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "找不到服务器（无法解析主机名）";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "找不到代理服务器（无法解析主机名）";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "服务器证书校验失败";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return "安全连接（TLS）建立失败";
    case CURLE_GOT_NOTHING:
        return "服务器没有返回任何数据";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "与服务器的连接中断";
    case CURLE_TOO_MANY_REDIRECTS:
        return "重定向次数过多";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "不支持的地址协议（只支持 http 和 https）";
    case CURLE_URL_MALFORMAT:
        return "服务器地址无效";
    case CURLE_BAD_CONTENT_ENCODING:
        return "服务器回复无法解压";
    case CURLE_ABORTED_BY_CALLBACK:
        return "请求已取消";
    default:
        return nullptr;
    }
}

}  // namespace

TransferError describe_transfer_error(CURLcode code, const char* error_buffer)
{
    TransferError error;
    // libcurl may leave the buffer empty, so an empty text counts like a null pointer and the
    // generic text of the code is used.
    error.detail = error_buffer && error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(code);
    const char* reason = short_reason(code);
    error.text = reason ? reason : error.detail;
    return error;
}

TransferError reply_too_large(long long limit)
{
    return {"服务器回复过大（超过 " + size_limit_text(limit) + "）",
            "reply body exceeds " + std::to_string(limit) + " bytes"};
}

TransferError deadline_passed()
{
    // Needs the time-out entry in short_reason to stay: a null result cannot initialise a
    // std::string.
    return {short_reason(CURLE_OPERATION_TIMEDOUT), "time-out reached before the request was sent"};
}

TransferError unusable_address(const std::string& reason)
{
    return {"服务器地址无效", reason};
}

std::string size_limit_text(long long bytes)
{
    constexpr long long MIB = 1024LL * 1024;
    // 8388608 gives "8 MiB", while 1500000 is printed as bytes. The first test keeps 0 from
    // becoming "0 MiB".
    if (bytes > 0 && bytes % MIB == 0)
        return std::to_string(bytes / MIB) + " MiB";
    return std::to_string(bytes) + " 字节";
}

}  // namespace tessivo::api_client::detail
