/*
 * Keeps the server's evidence, tasks and traced images within fixed limits and moves them to and
 * from a JSON file. Loading checks size, nesting, syntax and then each field, and a file that
 * fails anywhere is ignored as a whole with a warning. Saving writes the same fields that loading
 * demands, so state_to_json() and state_from_json() must change together. Problems with the file
 * come back as text for the caller to report.
 */
#include "local_server/server_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessivo::local_server {

using Json = nlohmann::ordered_json;

namespace {

constexpr int STATE_FORMAT = 1;

// A record of the file that is not what this server writes.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a reference into object, so the document must outlive the result. The readers below go
// through here, which turns a missing key into Damaged instead of a JSON library exception.
const Json& member(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        throw Damaged(std::string("missing \"") + key + "\"");
    return object.at(key);
}

std::string text_of(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_string())
        throw Damaged(std::string("\"") + key + "\" is not text");
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > MAX_TEXT_BYTES)
        throw Damaged(std::string("\"") + key + "\" is too long");
    return text;
}

// A value such as 1.0 is refused, as JSON parses it as a floating-point number. An unsigned value
// too big for long long turns negative in the conversion and then fails the lower bound of 0 that
// the callers pass.
long long number_of(const Json& object, const char* key, long long low, long long high)
{
    const Json& value = member(object, key);
    if (!value.is_number_integer())
        throw Damaged(std::string("\"") + key + "\" is not a whole number");
    const long long number = value.get<long long>();
    if (number < low || number > high)
        throw Damaged(std::string("\"") + key + "\" is out of range");
    return number;
}

const Json& list_of(const Json& object, const char* key, std::size_t max_items)
{
    const Json& value = member(object, key);
    if (!value.is_array())
        throw Damaged(std::string("\"") + key + "\" is not a list");
    if (value.size() > max_items)
        throw Damaged(std::string("\"") + key + "\" holds too many records");
    return value;
}

// Below the largest 32-bit int (2147483647), so the casts to int after number_of() lose nothing.
constexpr long long MAX_COUNT = 1'000'000'000;

ServerState state_from_json(const Json& doc)
{
    if (!doc.is_object())
        throw Damaged("not a JSON object");
    // Checked before the records, so a file of another format is reported as such and not as a
    // missing field.
    if (number_of(doc, "format", 0, MAX_COUNT) != STATE_FORMAT)
        throw Damaged("unknown format");
    ServerState state;
    state.next_block_height = number_of(doc, "next_block_height", 0, 1LL << 53);
    for (const Json& item : list_of(doc, "evidence", MAX_EVIDENCE)) {
        Evidence ev;
        ev.ev_id = text_of(item, "ev_id");
        ev.tx_id = text_of(item, "tx_id");
        ev.block_height = number_of(item, "block_height", 0, 1LL << 53);
        ev.lookups = static_cast<int>(number_of(item, "lookups", 0, MAX_COUNT));
        if (ev.ev_id.empty())
            throw Damaged("an evidence record without identifier");
        // Records with the same identifier collapse into one, the later replacing the earlier.
        state.evidence[ev.ev_id] = ev;
    }
    static const char* const STATUSES[] = {"pending", "processing", "success", "failed"};
    for (const Json& item : list_of(doc, "tasks", MAX_TASKS)) {
        Task task;
        task.task_id = text_of(item, "task_id");
        task.owner = text_of(item, "owner");
        task.file_name = text_of(item, "file_name");
        task.image_key = text_of(item, "image_key");
        task.created_ms = number_of(item, "created_ms", 0, 1LL << 53);
        task.polls = static_cast<int>(number_of(item, "polls", 0, MAX_COUNT));
        task.unready_left = static_cast<int>(number_of(item, "unready_left", 0, MAX_COUNT));
        task.status = text_of(item, "status");
        if (task.task_id.empty() || task.owner.empty())
            throw Damaged("a task without identifier or owner");
        if (std::find(std::begin(STATUSES), std::end(STATUSES), task.status) == std::end(STATUSES))
            throw Damaged("a task with an unknown status");
        // File order is kept, because add_task() treats the front of the list as the oldest.
        state.tasks.push_back(task);
    }
    for (const Json& item : list_of(doc, "traced_images", MAX_TASKS))
        state.traced_images[text_of(item, "image_key")] = text_of(item, "task_id");
    for (const Json& item : list_of(doc, "seeded_owners", MAX_SEEDED_OWNERS)) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > MAX_TEXT_BYTES)
            throw Damaged("a seeded identity that is not short text");
        state.seeded_owners.insert(item.get<std::string>());
    }
    return state;
}

Json state_to_json(const ServerState& state)
{
    // Starts as an explicit array: a default Json is null, and an empty collection saved as null
    // would be refused by list_of() on the next load.
    Json evidence = Json::array();
    for (const auto& [id, ev] : state.evidence)
        evidence.push_back({{"ev_id", ev.ev_id},
                            {"tx_id", ev.tx_id},
                            {"block_height", ev.block_height},
                            {"lookups", ev.lookups}});
    Json tasks = Json::array();
    for (const Task& task : state.tasks)
        tasks.push_back({{"task_id", task.task_id},
                         {"owner", task.owner},
                         {"file_name", task.file_name},
                         {"image_key", task.image_key},
                         {"created_ms", task.created_ms},
                         {"polls", task.polls},
                         {"unready_left", task.unready_left},
                         {"status", task.status}});
    Json traced = Json::array();
    for (const auto& [key, task_id] : state.traced_images)
        traced.push_back({{"image_key", key}, {"task_id", task_id}});
    Json seeded = Json::array();
    for (const std::string& owner : state.seeded_owners)
        seeded.push_back(owner);
    return {{"format", STATE_FORMAT},
            {"next_block_height", state.next_block_height},
            {"evidence", evidence},
            {"tasks", tasks},
            {"traced_images", traced},
            {"seeded_owners", seeded}};
}

}  // namespace

// The list runs from oldest to newest and is trimmed at the front. If it is already full, a task
// added as oldest is therefore the one dropped again.
void ServerState::add_task(const Task& task, bool oldest)
{
    if (oldest)
        tasks.insert(tasks.begin(), task);
    else
        tasks.push_back(task);
    if (tasks.size() <= MAX_TASKS)
        return;
    const std::size_t drop = tasks.size() - MAX_TASKS;
    tasks.erase(tasks.begin(), tasks.begin() + static_cast<std::ptrdiff_t>(drop));
    std::set<std::string> kept;
    for (const Task& t : tasks)
        kept.insert(t.task_id);
    // Forgets images whose task was just trimmed, so that no entry leads to a task no longer in
    // the list.
    std::erase_if(traced_images, [&](const auto& entry) { return !kept.count(entry.second); });
}

// A known identifier is overwritten and does not grow the map. Beyond the limit the record with
// the lowest block height goes, since the map is sorted by identifier and says nothing about age.
void ServerState::add_evidence(const Evidence& record)
{
    evidence[record.ev_id] = record;
    while (evidence.size() > MAX_EVIDENCE) {
        auto lowest = std::min_element(evidence.begin(), evidence.end(), [](const auto& a, const auto& b) {
            return a.second.block_height < b.second.block_height;
        });
        evidence.erase(lowest);
    }
}

LoadedState load_state_file(const std::string& path)
{
    namespace fs = std::filesystem;
    LoadedState loaded;
    const auto ignored = [&](const std::string& why) {
        loaded.warning = "state file " + path + " ignored: " + why;
        return loaded;
    };
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing file is the normal first start and gives an empty state without a warning. Other
    // errors, such as a folder that may not be read, are reported.
    if (ec || status.type() == fs::file_type::not_found)
        return ec && ec != std::errc::no_such_file_or_directory ? ignored(ec.message()) : loaded;
    // Tested before opening, since opening a named pipe for reading can block until a writer
    // appears.
    if (status.type() != fs::file_type::regular)
        return ignored("not a regular file");

    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ignored("cannot be opened");
    std::string text;
    // One byte more than allowed is requested: a file of exactly the limit passes, while a larger
    // one fills the extra byte and is refused without being read to its end.
    text.resize(static_cast<std::size_t>(MAX_STATE_FILE_BYTES) + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (static_cast<long long>(text.size()) > MAX_STATE_FILE_BYTES)
        return ignored("larger than " + std::to_string(MAX_STATE_FILE_BYTES) + " bytes");

    bool too_deep = false;
    // Once the limit is passed the callback rejects everything that follows, so the parser stops
    // building deeper values.
    const Json::parser_callback_t limit_depth = [&](int depth, Json::parse_event_t, Json&) {
        if (depth > MAX_STATE_FILE_DEPTH)
            too_deep = true;
        return !too_deep;
    };
    const Json doc = Json::parse(text, limit_depth, false);
    // Asked before is_discarded(), because rejected values can leave a discarded document too and
    // would be reported as invalid JSON.
    if (too_deep)
        return ignored("nested deeper than " + std::to_string(MAX_STATE_FILE_DEPTH) + " levels");
    if (doc.is_discarded())
        return ignored("not valid JSON");
    try {
        // Assigned only after the whole document has passed, so a damaged record leaves
        // loaded.state empty and not half filled.
        loaded.state = state_from_json(doc);
    } catch (const Damaged& e) {
        return ignored(e.what());
    }
    return loaded;
}

// Returns an empty string on success and the error text otherwise. QSaveFile writes to a temporary
// file and replaces the target only in commit(), so a failed save leaves the previous file intact.
std::string save_state_file(const std::string& path, const ServerState& state)
{
    const QString target = QString::fromStdString(path);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return "cannot create the folder " + folder.toStdString();
    // The replace handler matters for text that is not valid UTF-8: dump() would throw by default,
    // whereas this writes a replacement character.
    const std::string text =
        state_to_json(state).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        // Copied before cancelWriting(), so that the message describes the failed write.
        const std::string error = file.errorString().toStdString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString().toStdString();
    return {};
}

std::string cut_utf8(const std::string& text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    std::size_t end = max_bytes;
    // Steps back while the first byte to be cut off is a continuation byte. Cutting "aé" (61 C3
    // A9) to 2 bytes finds A9 at index 2, moves to C3 at index 1 and returns "a", not half a
    // character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace tessivo::local_server
