#include "utils/app_config.h"

#include "utils/app_dirs.h"
#include "utils/errors.h"
#include "utils/json_helpers.h"
#include "utils/text_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <iostream>
#include <mutex>
#include <optional>

namespace tessivo::utils {

namespace {

constexpr const char* CONFIG_FILE_NAME = "config.json";
constexpr const char* BACKUP_SUFFIX = ".bak";
constexpr const char* PENDING_TASK_KEY = "pending_quarvo_task_id";
// Every running trace's identifier, oldest first: two instances sharing the
// application folder may each run one. The key above holds the newest, as
// it always has.
constexpr const char* PENDING_TASKS_KEY = "pending_quarvo_task_ids";
// Markers kept at most: the oldest go first, so that tasks never followed up
// (one the service says failed) cannot pile up.
constexpr qsizetype MAX_PENDING_TASKS = 8;

constexpr const char* LOCK_SUFFIX = ".lock";
constexpr int LOCK_WAIT_MS = 10000;

// Held around every read and write of the file, and across a whole
// load-change-save in update_app_config (hence recursive).
std::recursive_mutex& settings_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The settings lock: the process-wide mutex, and for the outermost holder a
// lock file beside config.json that keeps out the other processes sharing
// the application folder (two instances of the application), so that a
// load-change-save of one never loses a change of the other. A lock file
// left by a process that was killed is taken over once that process is
// gone. Where no lock file can be made (a folder that cannot be written),
// or another process keeps it past LOCK_WAIT_MS, the file is read or written
// without it, and a write fails on its own.
class SettingsLock {
public:
    SettingsLock() : guard_(settings_mutex())
    {
        if (depth_++ > 0)
            return;
        file_.emplace(get_app_config_path() + QLatin1String(LOCK_SUFFIX));
        file_->setStaleLockTime(0);  // only a lock of a process that is gone is stale
        // Another process holds it for one load-change-save; one that hangs
        // holding it does not stop this one for good.
        if (!file_->tryLock(LOCK_WAIT_MS))
            file_.reset();
    }
    ~SettingsLock()
    {
        if (--depth_ == 0)
            file_.reset();  // unlocks
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> guard_;
    // Both only touched with the mutex held.
    static inline int depth_ = 0;
    static inline std::optional<QLockFile> file_;
};

// The pending task identifier as read: trimmed text form, empty when not set.
QString pending_task_of(const JsonObject& settings)
{
    const Json& value = json_member(settings, PENDING_TASK_KEY);
    if (!json_is_set(value))
        return {};
    return strip_text(json_text_form(value));
}

// Every pending identifier, oldest first; a file written before the list
// existed has the single key only.
QStringList pending_tasks_of(const JsonObject& settings)
{
    QStringList tasks;
    const Json& list = json_member(settings, PENDING_TASKS_KEY);
    if (list.is_array())
        for (const Json& item : list)
            if (json_is_set(item)) {
                const QString task = strip_text(json_text_form(item));
                if (!task.isEmpty() && !tasks.contains(task))
                    tasks.append(task);
            }
    const QString newest = pending_task_of(settings);
    if (!newest.isEmpty() && !tasks.contains(newest))
        tasks.append(newest);
    return tasks;
}

void store_pending_tasks(JsonObject& settings, const QStringList& tasks)
{
    if (tasks.isEmpty()) {
        settings.erase(PENDING_TASK_KEY);
        settings.erase(PENDING_TASKS_KEY);
        return;
    }
    settings[PENDING_TASK_KEY] = tasks.last().toStdString();
    if (tasks.size() == 1) {
        settings.erase(PENDING_TASKS_KEY);
        return;
    }
    Json list = Json::array();
    for (const QString& task : tasks)
        list.push_back(task.toStdString());
    settings[PENDING_TASKS_KEY] = list;
}

// The settings object held in bytes, or none when the bytes are no JSON
// object (not UTF-8, a byte-order mark, invalid JSON, text after the value,
// nesting deeper than outside JSON may, another kind of value).
std::optional<JsonObject> parse_settings(const QByteArray& bytes)
{
    // The parser would stop at a NUL byte and take what follows for the end
    // of the text; JSON allows no NUL anywhere, so such a file is damaged.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.contains('\0'))
        return std::nullopt;
    std::optional<JsonObject> value =
        parse_bounded_json(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// Text mode writes line breaks in the platform's convention (CR LF on
// Windows); a kept copy is written byte for byte.
enum class WriteMode { Text, Bytes };

void write_whole_file(const QString& path, const QByteArray& bytes, WriteMode mode)
{
    // Unbuffered: a buffered QSaveFile flushes in commit() and renames the
    // file even when that flush failed (a full disk), emptying the settings.
    QSaveFile file(path);
    const QIODevice::OpenMode open_mode =
        (mode == WriteMode::Text ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly) | QIODevice::Unbuffered;
    if (!file.open(open_mode) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw IoError(QStringLiteral("无法写入设置文件 %1：%2")
                          .arg(QDir::toNativeSeparators(path), reason)
                          .toStdString());
    }
}

// Before a save replaces the settings file: a file that exists but cannot be
// read is never replaced (IoError naming it), and one that holds no readable
// settings is kept beside it, so that the user's settings are not lost.
void protect_existing_file(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    QFile current(path);
    QString reason;
    QByteArray bytes;
    if (!info.isFile()) {
        reason = QStringLiteral("不是普通文件");
    } else if (!current.open(QIODevice::ReadOnly)) {
        reason = current.errorString();
    } else {
        bytes = current.readAll();
        if (current.error() != QFileDevice::NoError)
            reason = current.errorString();
        current.close();
    }
    if (!reason.isEmpty()) {
        throw IoError(QStringLiteral("无法读取设置文件 %1：%2（未保存设置，原文件保持不变）")
                          .arg(QDir::toNativeSeparators(path), reason)
                          .toStdString());
    }
    if (bytes.trimmed().isEmpty() || parse_settings(bytes))
        return;
    const QString backup = path + QLatin1String(BACKUP_SUFFIX);
    write_whole_file(backup, bytes, WriteMode::Bytes);
    std::cerr << QStringLiteral("警告：设置文件 %1 无法解析，原内容已保存为 %2\n")
                     .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(backup))
                     .toStdString()
              << std::flush;
}

}  // namespace

QString get_app_config_path()
{
    return QDir(get_app_dir()).filePath(QLatin1String(CONFIG_FILE_NAME));
}

JsonObject load_app_config()
{
    const SettingsLock lock;
    const QString path = get_app_config_path();
    if (!QFileInfo(path).isFile())
        return JsonObject::object();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return JsonObject::object();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return JsonObject::object();
    return parse_settings(bytes).value_or(JsonObject::object());
}

void save_app_config(const JsonObject& data)
{
    if (!data.is_null() && !data.is_object())
        throw ValueError("设置必须是一个 JSON 对象");
    std::string text;
    try {
        text = data.is_null() ? std::string("{}") : data.dump(2, ' ', false, JsonObject::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(std::string("设置无法保存为 JSON 文本：") + e.what());
    }
    text += '\n';

    const SettingsLock lock;
    const QString path = get_app_config_path();
    protect_existing_file(path);
    write_whole_file(path, QByteArray::fromStdString(text), WriteMode::Text);
}

void update_app_config(const std::function<void(JsonObject&)>& change)
{
    const SettingsLock lock;
    JsonObject settings = load_app_config();
    change(settings);
    save_app_config(settings);
}

void set_pending_quarvo_task(const QString& task_id)
{
    const QString tid = strip_text(task_id);
    update_app_config([&tid](JsonObject& settings) {
        if (tid.isEmpty()) {
            store_pending_tasks(settings, {});
            return;
        }
        // Added to those of other running traces, never over them.
        QStringList tasks = pending_tasks_of(settings);
        tasks.removeAll(tid);
        tasks.append(tid);
        store_pending_tasks(settings, tasks.mid(std::max<qsizetype>(0, tasks.size() - MAX_PENDING_TASKS)));
    });
}

QString get_pending_quarvo_task()
{
    return pending_task_of(load_app_config());
}

void clear_pending_quarvo_task()
{
    update_app_config([](JsonObject& settings) { store_pending_tasks(settings, {}); });
}

bool clear_pending_quarvo_task_if(const QString& task_id)
{
    bool cleared = false;
    const QString tid = strip_text(task_id);
    update_app_config([&](JsonObject& settings) {
        // A key that reads as not set goes with a clear of the empty identifier.
        if (tid.isEmpty()) {
            if (settings.contains(PENDING_TASK_KEY) && pending_task_of(settings).isEmpty()) {
                settings.erase(PENDING_TASK_KEY);
                cleared = true;
            }
            return;
        }
        QStringList tasks = pending_tasks_of(settings);
        if (!tasks.removeAll(tid))
            return;
        // The others' markers stay; the newest of them is the one followed up.
        store_pending_tasks(settings, tasks);
        cleared = true;
    });
    return cleared;
}

}  // namespace tessivo::utils
