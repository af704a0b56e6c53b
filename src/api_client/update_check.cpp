/*
 * Finds the addresses to ask for updates and judges the JSON that comes back.
 * resolve_update_check_url picks one address from the configuration, the server settings or a
 * constant, and update_check_candidates widens it into a list without duplicates. For the
 * judgement, should_prompt_software_update passes the version text to is_remote_version_newer,
 * which compares the keys built by version_parts. update_is_forced is a separate question and does
 * not look at the version.
 */
#include "api_client/update_check.h"

#include "api_client/pay_api_client.h"
#include "api_client/url_parts.h"
#include "utils/app_config.h"
#include "utils/json_helpers.h"
#include "utils/text_helpers.h"

#include <algorithm>

namespace tessivo::api_client {

QString resolve_update_check_url()
{
    // A failure to load or read the configuration only moves on to the next source. split_url
    // stays outside the try, so its ValueError reaches the caller.
    try {
        const utils::JsonObject config = utils::load_app_config();
        const Json& value = utils::json_member(config, "update_check_url");
        if (value.is_string()) {
            const QString text =
                utils::strip_text(QString::fromStdString(value.get<std::string>()));
            if (!text.isEmpty())
                return text;
        }
    } catch (const std::exception&) {
    }
    const UrlParts server = split_url(resolve_verify_api_url().toStdString());
    if (!server.scheme.empty() && !server.netloc.empty())
        return QString::fromStdString(origin_of(server) + "/api/check_update");
    return QString::fromUtf8(DEFAULT_UPDATE_CHECK_URL);
}

std::vector<std::string> update_check_candidates()
{
    std::string primary = resolve_update_check_url().toStdString();
    // Without this, an address ending in "/" would not compare equal to the same address built
    // below and would be listed twice.
    while (!primary.empty() && primary.back() == '/')
        primary.pop_back();
    std::vector<std::string> candidates;
    const auto add = [&candidates](const std::string& url) {
        if (std::find(candidates.begin(), candidates.end(), url) == candidates.end())
            candidates.push_back(url);
    };
    if (!primary.empty())
        add(primary);
    // primary is empty here when the resolved address held nothing but slashes.
    const UrlParts parts = split_url(primary.empty() ? std::string(DEFAULT_UPDATE_CHECK_URL) : primary);
    if (!parts.scheme.empty() && !parts.netloc.empty()) {
        const std::string base = origin_of(parts);
        add(base + "/api/check_update");
        add(base + "/check_update");
    }
    return candidates;
}

bool update_is_forced(const nlohmann::ordered_json& info)
{
    const Json& value = utils::json_member(info, "force_update");
    if (value.is_boolean())
        return value.get<bool>();
    // Both 1 and 1.0 count as forced; 2 does not.
    if (value.is_number())
        return value.get<double>() == 1.0;
    if (value.is_string())
        return utils::strip_text(QString::fromStdString(value.get<std::string>()))
                   .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return false;
}

bool should_prompt_software_update(const nlohmann::ordered_json& info,
                                   const QString& local_version)
{
    const Json& version = utils::json_member(info, "version");
    const QString latest =
        utils::json_is_set(version) ? utils::strip_text(utils::json_text_form(version)) : QString();
    if (latest.isEmpty())
        return false;
    return is_remote_version_newer(latest, local_version);
}

namespace detail {

// Only digits at the very start of a piece count: "1.02rc3-5" gives 1, 2, 5, and "v1.2" gives just
// 2 because its first piece starts with a letter.
std::vector<std::string> version_parts(const QString& version)
{
    std::vector<std::string> key;
    const QList<uint> code_points = utils::strip_text(version).toUcs4();
    std::string digits;
    bool in_piece_start = true;  // still inside the leading digit run of a piece
    const auto finish_piece = [&] {
        if (!digits.empty()) {
            // Leading zeros go, but an all-zero run keeps one "0"; compare_numbers relies on this
            // form.
            const size_t nonzero = digits.find_first_not_of('0');
            key.push_back(nonzero == std::string::npos ? "0" : digits.substr(nonzero));
        }
        digits.clear();
        in_piece_start = true;
    };
    for (const uint cp : code_points) {
        const auto c = static_cast<char32_t>(cp);
        if (c == U'.' || c == U'-' || c == U'+') {
            finish_piece();
            continue;
        }
        if (!in_piece_start)
            continue;
        // Decimal digits of other scripts are accepted too and stored as ASCII.
        if (QChar::category(c) == QChar::Number_DecimalDigit && QChar::digitValue(c) >= 0) {
            digits += static_cast<char>('0' + QChar::digitValue(c));
        } else {
            in_piece_start = false;
        }
    }
    // The last piece has no separator after it to close it.
    finish_piece();
    if (key.empty())
        key.push_back("0");
    return key;
}

}  // namespace detail

namespace {

// Compares two non-negative integers written as digits without leading zeros.
int compare_numbers(const std::string& a, const std::string& b)
{
    // Without leading zeros the longer number is the larger, so "10" beats "9". Staying with text
    // means no length of number can overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

bool is_remote_version_newer(const QString& remote_version, const QString& local_version)
{
    const std::vector<std::string> remote = detail::version_parts(remote_version);
    const std::vector<std::string> local = detail::version_parts(local_version);
    // When one key is the beginning of the other, the shorter is the smaller: remote 1.2.0 is
    // newer than local 1.2.
    return std::lexicographical_compare(
        local.begin(), local.end(), remote.begin(), remote.end(),
        [](const std::string& a, const std::string& b) { return compare_numbers(a, b) < 0; });
}

}  // namespace tessivo::api_client
