#pragma once
// The settings file config.json in the application directory: one JSON
// object, read and written whole (UTF-8, indented by 2, members in their
// order, non-ASCII text literal). Every read-modify-write goes through one
// process-wide lock and a lock file beside the settings (config.json.lock,
// for other processes sharing the folder), and every write replaces the
// file atomically. A file that
// exists but holds no readable settings is kept as config.json.bak (with a
// warning on stderr) before a save replaces it; one that cannot be read at
// all is never replaced.
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace tessivo::utils {

using JsonObject = nlohmann::ordered_json;

QString get_app_config_path();
// The settings object; an empty object when the file is missing or unusable.
JsonObject load_app_config();
// Writes data as the whole file (null counts as an empty object). Throws
// IoError when it cannot be written or an existing file cannot be read, the
// previous file then staying as it was, and ValueError for another kind of
// value or text that is no UTF-8.
void save_app_config(const JsonObject& data);
// Load, change and save under the settings lock, so that concurrent changes
// from different threads or processes are never lost.
void update_app_config(const std::function<void(JsonObject&)>& change);

// The identifier of a tracing task still running, kept under
// pending_quarvo_task_id: set trimmed (an empty one removes every marker),
// read trimmed (empty when not set; never fails), cleared. Two instances
// sharing the application folder may each run a trace: each identifier set
// is kept (the others under pending_quarvo_task_ids) and the key holds the
// newest of them.
void set_pending_quarvo_task(const QString& task_id);
QString get_pending_quarvo_task();
void clear_pending_quarvo_task();
// Clears task_id's marker only (compared trimmed, under the settings lock),
// so that another task's identifier is never lost; the key then holds the
// newest one left. True when it was cleared.
bool clear_pending_quarvo_task_if(const QString& task_id);

}  // namespace tessivo::utils
