#pragma once
// Where the update service is, and whether the information it returns
// should be offered to the user.
#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessivo::api_client {

// update_check_url of config.json (trimmed) when it is non-blank text; else the
// server address of the settings followed by "/api/check_update"; else the
// built-in address. Throws ValueError when the server address cannot be split.
QString resolve_update_check_url();

// The addresses fetch_update_info tries, in order, none twice: the resolved
// address without trailing "/", then its origin (or the built-in one's)
// followed by "/api/check_update" and by "/check_update".
std::vector<std::string> update_check_candidates();

// True when the information names a version that is newer than local_version.
// A compulsory update is offered on the same condition, so that an installed
// release is never forced to update to itself.
bool should_prompt_software_update(const nlohmann::ordered_json& info,
                                   const QString& local_version);

// Whether the information marks the update as compulsory: only JSON true, the
// number 1 or the text "true" do.
bool update_is_forced(const nlohmann::ordered_json& info);

// Compares the version keys: the leading decimal digits of every piece between
// ".", "-" and "+" (pieces without them skipped; no number at all is 0).
bool is_remote_version_newer(const QString& remote_version, const QString& local_version);

namespace detail {
// The version key; each number as its decimal digits without leading zeros.
std::vector<std::string> version_parts(const QString& version);
}  // namespace detail

}  // namespace tessivo::api_client
