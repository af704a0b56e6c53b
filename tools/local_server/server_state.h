#pragma once
// The records of the stand-in server that outlive a request: evidence,
// tracing tasks, the fingerprints of traced images and the identities whose
// history has been seeded. They can be kept in a JSON file so that a restart
// of the server finds them again; the file is bounded in size, nesting and
// number of records, and a file that breaks a bound is not used.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessivo::local_server {

struct Evidence {
    std::string ev_id;
    std::string tx_id;
    long long block_height = 0;
    int lookups = 0;  // certificate lookups so far
};

struct Task {
    std::string task_id;
    std::string owner;      // the client identity that submitted it
    std::string file_name;
    std::string image_key;  // SHA-256 of the image bytes, hex; empty for seeded tasks
    long long created_ms = 0;  // milliseconds since the Unix epoch
    int polls = 0;             // queries answered while the task was still running
    int unready_left = 0;      // "success" replies still to send before the report
    std::string status;        // "pending", "processing", "success", "failed"
};

// Bounds of the records kept and of a state file that is read.
inline constexpr std::size_t MAX_TASKS = 1000;
inline constexpr std::size_t MAX_EVIDENCE = 2000;
inline constexpr std::size_t MAX_SEEDED_OWNERS = 1000;
inline constexpr std::size_t MAX_TEXT_BYTES = 512;
inline constexpr long long MAX_STATE_FILE_BYTES = 4LL * 1024 * 1024;
inline constexpr int MAX_STATE_FILE_DEPTH = 8;

struct ServerState {
    std::map<std::string, Evidence> evidence;
    std::vector<Task> tasks;                           // oldest first
    std::map<std::string, std::string> traced_images;  // image key -> task id
    std::set<std::string> seeded_owners;
    long long next_block_height = 1200000;

    // Adds at the end (at the front when oldest), dropping the oldest tasks past MAX_TASKS.
    void add_task(const Task& task, bool oldest = false);
    // Adds or replaces; past MAX_EVIDENCE the record with the lowest block height goes.
    void add_evidence(const Evidence& record);
};

struct LoadedState {
    std::optional<ServerState> state;  // none when the file is absent or unusable
    std::string warning;               // why an existing file was not used
};

// Reads a state file. An absent file gives neither state nor warning.
LoadedState load_state_file(const std::string& path);

// Writes the state through a temporary sibling that replaces the file, creating
// missing folders. Returns the error text, empty on success.
std::string save_state_file(const std::string& path, const ServerState& state);

// A text cut to at most max_bytes without splitting a UTF-8 sequence.
std::string cut_utf8(const std::string& text, std::size_t max_bytes);

}  // namespace tessivo::local_server
