#include "local_server/local_server.h"

#include "local_server/sample_files.h"
#include "local_server/server_state.h"
#include "utils/app_version.h"

#include <QCryptographicHash>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace tessivo::local_server {

using Json = nlohmann::ordered_json;

ScriptedReply ScriptedReply::json(const Json& value, int status)
{
    ScriptedReply reply;
    reply.status = status;
    // Compact output with non-ASCII text left as UTF-8. Bytes that are not valid UTF-8 are
    // replaced, where the default setting would throw.
    reply.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return reply;
}

ScriptedReply ScriptedReply::text(const std::string& body, int status,
                                  const std::string& content_type)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.content_type = content_type;
    return reply;
}

ScriptedReply ScriptedReply::empty(int status)
{
    ScriptedReply reply;
    reply.status = status;
    // Set explicitly, since the body is empty and the reply is not meant to look like the default
    // type.
    reply.content_type = "text/plain";
    return reply;
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    reply.drop_connection = true;
    // Only the length of this text matters: send() announces it and then delivers nothing.
    reply.body = "{\"code\": 200, \"msg\": \"this body is never sent\"}";
    return reply;
}

ScriptedReply ScriptedReply::redirect(const std::string& location, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.content_type = "text/plain";
    reply.headers.emplace_back("Location", location);
    return reply;
}

// Changes a copy and leaves the original alone, so calls can be chained and one reply reused with
// different delays.
ScriptedReply ScriptedReply::after(std::chrono::milliseconds wait) const
{
    ScriptedReply copy = *this;
    copy.delay = wait;
    return copy;
}

// A rate of 0 means no limit, because send() throttles only for rates above 0.
ScriptedReply ScriptedReply::throttled(std::size_t rate) const
{
    ScriptedReply copy = *this;
    copy.bytes_per_second = rate;
    return copy;
}

namespace {

// Scripted replies from this size on are sent without compression.
constexpr std::size_t LARGE_REPLY_BYTES = std::size_t(1) << 20;

std::string html_page(int status, const std::string& title)
{
    return "<!DOCTYPE html><html><head><title>" + std::to_string(status) + " " + title +
           "</title></head><body><h1>" + title + "</h1></body></html>";
}

long long now_ms()
{
    using namespace std::chrono;
    // Wall-clock time, since it ends up in create_time, which clients read as a date; a steady
    // clock has no fixed starting point.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string sha256_hex(const std::string& bytes)
{
    // Gives 64 lowercase hex digits. submit_task uses them as the key under which an image counts
    // as already traced.
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A client identity: 1 to 128 printable ASCII characters.
bool usable_identity(const std::string& owner)
{
    // Space and DEL are excluded. Bytes from 0x80 up fail as well: they are negative where char is
    // signed and above 0x7f where it is not.
    return !owner.empty() && owner.size() <= 128 &&
           std::all_of(owner.begin(), owner.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The configured failure of one kind of application.
struct ApplicationBehaviour {
    ApplicationFailure failure = ApplicationFailure::None;
    std::string message;
    std::chrono::milliseconds delay{0};
};

}  // namespace

// Everything the server threads and the public methods share. The mutex covers the members
// declared after it, while the two atomics are polled without it by wait() and start(). The mutex
// is not recursive: persist, random_hex, seed_history and find_task run with it already held and
// must not lock it, whereas record and next_script lock it themselves and must be called without
// it.
struct LocalServer::State {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> listen_ended{false};
    int port = 0;

    mutable std::mutex mutex;
    std::map<std::string, std::deque<ScriptedReply>> scripts;
    std::vector<RecordedRequest> recorded;
    ServerState data;
    std::string state_file;
    std::string last_save_error;
    std::mt19937_64 random{std::random_device{}()};

    // The number of lookups per evidence record that are answered without a link before the
    // certificate appears.
    int certificate_ready_after = 0;
    CertificateFormat certificate_format = CertificateFormat::Pdf;
    // A task stays unfinished while either limit holds: this number of polls, or
    // tracing_pending_ms since its creation.
    int tracing_pending_polls = 2;
    long long tracing_pending_ms = 0;
    bool tracing_fails = false;
    bool tracing_cache = true;
    TracingReport tracing_report_shape = TracingReport::Complete;
    // How many "success" answers carry an empty report before the real one, copied into a task
    // when it succeeds.
    int tracing_unready_replies = 0;
    // 0 accepts submissions; 402 and 403 refuse them.
    int tracing_refusal_code = 0;
    std::string tracing_refusal_message;
    HistoryFailure history_failure = HistoryFailure::None;
    std::string history_failure_message;
    bool history_seed = false;
    ApplicationBehaviour review;
    ApplicationBehaviour judicial;
    bool update_info_set = false;  // false: the default information
    // Once update_info_set is true, an empty optional means that no version information exists and
    // the answer is 404.
    std::optional<Json> update_info;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Advances the shared generator, so the caller must hold the mutex. The 64-bit output range
    // divides evenly by 16, which makes the digits equally likely.
    std::string random_hex(size_t length)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (size_t i = 0; i < length; ++i)
            out += digits[random() % 16];
        return out;
    }

    // Sleeps in steps of 5 ms so that stop() can cut a long delay short. Call it without the
    // mutex, or every other request would wait as well.
    void wait(std::chrono::milliseconds delay) const
    {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Writes the state file after a change of the records (mutex held): new evidence
    // or tasks, a task's status, a traced image, a seeded identity. The counters alone
    // (certificate lookups, polls of a running task, "success" replies still to send
    // before the report) are written only with the next such change, so after a
    // restart they may lag behind and a certificate or a report can take a few more
    // requests than configured. A failure is reported once on standard error until a
    // write succeeds again.
    void persist()
    {
        if (state_file.empty())
            return;
        const std::string error = save_state_file(state_file, data);
        if (!error.empty() && error != last_save_error)
            std::cerr << "tessivo-local-server: warning: cannot write the state file " << state_file
                      << ": " << error << std::endl;
        last_save_error = error;
    }

    void record(const httplib::Request& req)
    {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        // The target still has the query that path lacks: "/a?x=1" gives the path "/a" and the
        // query "x=1".
        const size_t q = req.target.find('?');
        if (q != std::string::npos)
            r.query = req.target.substr(q + 1);
        r.query_items = decode_form(r.query);
        for (const auto& [name, value] : req.headers)
            r.headers.emplace_back(name, value);
        r.content_type = req.get_header_value("Content-Type");
        // A multipart form is kept as parts; body and json are then not filled from it.
        if (req.is_multipart_form_data()) {
            for (const auto& [name, part] : req.files)
                r.parts.push_back({part.name, part.filename, part.content_type, part.content});
        } else {
            r.body = req.body;
            // Parsing without exceptions marks bad input as discarded. It becomes null, so a
            // reader of the records sees a normal JSON value for any body.
            r.json = Json::parse(req.body, nullptr, false);
            if (r.json.is_discarded())
                r.json = nullptr;
        }
        // Locked only for the append; copying and parsing the request need no shared data.
        std::lock_guard lock(mutex);
        recorded.push_back(std::move(r));
    }

    // Takes the first reply queued for this exact path and removes it, so each scripted reply is
    // used once. When the queue runs dry, the built-in handler takes over again.
    std::optional<ScriptedReply> next_script(const std::string& path)
    {
        std::lock_guard lock(mutex);
        auto it = scripts.find(path);
        if (it == scripts.end() || it->second.empty())
            return std::nullopt;
        ScriptedReply reply = it->second.front();
        it->second.pop_front();
        return reply;
    }

    // The delay comes before anything is set. After that a dropped connection takes precedence
    // over throttling, and throttling over the path for large bodies.
    void send(httplib::Response& res, const ScriptedReply& reply) const
    {
        wait(reply.delay);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        if (reply.drop_connection) {
            // At least one byte is announced even for an empty body. The provider refuses to
            // supply it, so the connection ends short of the promised length and the client sees a
            // broken transfer.
            const size_t length = std::max<size_t>(reply.body.size(), 1);
            res.set_content_provider(length, reply.content_type,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (reply.bytes_per_second > 0) {
            // A slice every 50 ms, so that the pace holds for small rates too.
            const std::size_t slice = std::max<std::size_t>(1, reply.bytes_per_second / 20);
            // The provider runs after send() has returned, when reply may be gone, so the body is
            // captured by value.
            res.set_content_provider(reply.body.size(), reply.content_type,
                                     [this, body = reply.body, slice](size_t offset, size_t, httplib::DataSink& sink) {
                                         wait(std::chrono::milliseconds(50));
                                         // Returning false abandons the transfer, so a slow
                                         // download cannot hold up stop().
                                         if (stopping)
                                             return false;
                                         // The last slice is cut to what remains of the body.
                                         const size_t n = std::min(slice, body.size() - offset);
                                         return sink.write(body.data() + offset, n);
                                     });
            return;
        }
        if (reply.body.size() >= LARGE_REPLY_BYTES) {
            // Sent as it is: the HTTP library would compress it with brotli
            // for a client that accepts it, which costs seconds a reply of
            // several megabytes.
            res.set_content_provider(reply.body.size(), reply.content_type,
                                     [body = reply.body](size_t offset, size_t length, httplib::DataSink& sink) {
                                         return sink.write(body.data() + offset, std::min(length, body.size() - offset));
                                     });
            return;
        }
        res.set_content(reply.body, reply.content_type);
    }

    // The status is the HTTP one and stays 200 unless given, even if the "code" inside the JSON
    // reports an error. Most refusals below rely on that.
    static void send_json(httplib::Response& res, const Json& value, int status = 200)
    {
        res.status = status;
        res.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace),
                        "application/json; charset=utf-8");
    }

    static void send_html(httplib::Response& res, int status, const std::string& title)
    {
        res.status = status;
        res.set_content(html_page(status, title), "text/html; charset=utf-8");
    }

    // A body that is no object, a missing key and a value that is not a string all give an empty
    // text, which callers treat as missing. The contains() test must come first: operator[] on a
    // const value may not be used with an absent key.
    static std::string text_member(const Json& body, const char* key)
    {
        if (body.is_object() && body.contains(key) && body[key].is_string())
            return body[key].get<std::string>();
        return {};
    }

    // Malformed JSON becomes null, so callers need only ask is_object().
    static Json parse_body(const httplib::Request& req)
    {
        Json body = Json::parse(req.body, nullptr, false);
        return body.is_discarded() ? Json(nullptr) : body;
    }

    // Recording comes first, so scripted, unknown and wrongly addressed requests appear in
    // requests() too. A scripted reply bypasses the handlers and leaves evidence and tasks
    // untouched.
    void handle(const httplib::Request& req, httplib::Response& res)
    {
        record(req);
        // Looked up by the path as received, before "/api" is removed, so scripts for
        // "/api/evidence" and "/evidence" are separate.
        if (auto scripted = next_script(req.path)) {
            send(res, *scripted);
            return;
        }
        std::string route = req.path;
        // Both forms reach the same handler: cutting four characters turns "/api/evidence" into
        // "/evidence", slash included.
        if (route.rfind("/api/", 0) == 0)
            route = route.substr(4);

        struct Route {
            const char* method;
            const char* path;
            void (State::*handler)(const httplib::Request&, httplib::Response&);
        };
        // Paths must match exactly and are unique in this table, so a wrong method can be refused
        // at the first match.
        static const Route routes[] = {
            {"POST", "/evidence", &State::submit_evidence},
            {"GET", "/evidence/cert", &State::evidence_cert},
            {"POST", "/quarvo/task/submit", &State::submit_task},
            {"GET", "/quarvo/task/query", &State::query_task},
            {"GET", "/quarvo/task/history", &State::task_history},
            {"POST", "/quarvo/review/apply", &State::review_apply},
            {"POST", "/evobtain/apply", &State::judicial_apply},
            {"GET", "/check_update", &State::check_update},
        };
        for (const Route& r : routes) {
            if (route != r.path)
                continue;
            if (req.method != r.method) {
                send_html(res, 405, "Method Not Allowed");
                return;
            }
            (this->*r.handler)(req, res);
            return;
        }
        // Compared with the unshortened path, so downloads work only without the "/api" prefix.
        // The prefix tested here is 12 characters long, which leaves a name such as "EV12.pdf".
        if (req.method == "GET" && req.path.rfind("/files/cert/", 0) == 0) {
            certificate_file(req.path.substr(12), res);
            return;
        }
        if (req.method == "GET" && req.path == INSTALLER_PATH) {
            res.set_header("Content-Disposition", "attachment; filename=\"TessivoSetup.exe\"");
            res.set_content(installer_file(), "application/octet-stream");
            return;
        }
        send_html(res, 404, "Not Found");
    }

    void submit_evidence(const httplib::Request& req, httplib::Response& res)
    {
        const Json body = parse_body(req);
        // A body that is no JSON object is answered with HTTP 400, while a missing file_hash below
        // gives code 400 inside an HTTP 200 reply.
        if (!body.is_object()) {
            send_json(res, {{"code", 400}, {"msg", "请求体不是 JSON 对象"}}, 400);
            return;
        }
        const std::string file_hash = text_member(body, "file_hash");
        if (file_hash.empty()) {
            send_json(res, {{"code", 400}, {"msg", "缺少 file_hash"}});
            return;
        }
        // Held from here to the end, since the random ids, the block height and the new record all
        // use shared data.
        std::lock_guard lock(mutex);
        Evidence ev;
        ev.ev_id = "EV" + random_hex(20);
        ev.tx_id = "0x" + random_hex(64);
        // Each record takes the next height, so heights rise in the order of submission.
        ev.block_height = data.next_block_height++;
        data.add_evidence(ev);
        persist();
        send_json(res, {{"code", 200},
                        {"msg", "存证成功"},
                        {"data",
                         {{"evid", ev.ev_id},
                          {"tx_id", ev.tx_id},
                          {"block_height", ev.block_height},
                          {"file_hash", file_hash},
                          {"filename", text_member(body, "filename")}}}});
    }

    std::string certificate_suffix() const
    {
        switch (certificate_format) {
        case CertificateFormat::Png:
            return ".png";
        case CertificateFormat::Jpeg:
            return ".jpg";
        // Leaves the switch for the final return, which also covers a value outside the enum.
        case CertificateFormat::Pdf:
            break;
        }
        return ".pdf";
    }

    // Counts the lookups of one record and withholds the link until there have been enough. An
    // empty certUrl with code 200 tells the client to ask again.
    void evidence_cert(const httplib::Request& req, httplib::Response& res)
    {
        const std::string ev_id = req.get_param_value("evId");
        std::lock_guard lock(mutex);
        auto it = data.evidence.find(ev_id);
        if (ev_id.empty() || it == data.evidence.end()) {
            send_json(res, {{"code", 404}, {"msg", "存证记录不存在"}});
            return;
        }
        Evidence& ev = it->second;
        ++ev.lookups;  // a counter: saved with the next change of the records
        // With certificate_ready_after at 2, lookups 1 and 2 get no link and the third does. At 0
        // the first lookup already has it.
        if (ev.lookups <= certificate_ready_after) {
            send_json(res, {{"code", 200},
                            {"msg", "证书生成中"},
                            {"data", {{"evId", ev.ev_id}, {"certUrl", ""}}}});
            return;
        }
        const std::string url = base_url() + "/files/cert/" + ev.ev_id + certificate_suffix();
        send_json(res, {{"code", 200},
                        {"msg", "success"},
                        {"data", {{"evId", ev.ev_id}, {"certUrl", url}}}});
    }

    void certificate_file(const std::string& name, httplib::Response& res)
    {
        // "EV12.pdf" splits into "EV12" and ".pdf". A name without a dot has an empty suffix and
        // ends in 404 even for a known record.
        const size_t dot = name.rfind('.');
        const std::string ev_id = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
        {
            // The lock covers only the check that the record exists; the certificate is made and
            // sent without it.
            std::lock_guard lock(mutex);
            if (data.evidence.find(ev_id) == data.evidence.end()) {
                send_html(res, 404, "Not Found");
                return;
            }
        }
        // The suffix in the address decides the type, not the configured format, so links given
        // out before a change of format keep working.
        if (suffix == ".pdf")
            res.set_content(certificate_pdf(ev_id), "application/pdf");
        else if (suffix == ".png")
            res.set_content(certificate_png(), "image/png");
        else if (suffix == ".jpg" || suffix == ".jpeg")
            res.set_content(certificate_jpeg(), "image/jpeg");
        else
            send_html(res, 404, "Not Found");
    }

    // The identity of the caller, or empty after answering the refusal.
    static std::string caller(const httplib::Request& req, httplib::Response& res)
    {
        std::string owner = req.get_header_value(CLIENT_HEADER);
        if (owner.empty()) {
            send_json(res, {{"code", 401}, {"msg", "缺少客户端标识"}});
            return {};
        }
        if (!usable_identity(owner)) {
            send_json(res, {{"code", 400}, {"msg", "客户端标识无效"}});
            return {};
        }
        return owner;
    }

    // The caller of a tracing request (mutex held): a new identity gets its seeded
    // history first when seeding is on.
    void seed_history(const std::string& owner)
    {
        // Each identity is seeded at most once. Beyond MAX_SEEDED_OWNERS further identities simply
        // get no examples, which bounds the set and the added tasks.
        if (!history_seed || data.seeded_owners.count(owner) ||
            data.seeded_owners.size() >= MAX_SEEDED_OWNERS)
            return;
        data.seeded_owners.insert(owner);
        const long long now = now_ms();
        const long long minute = 60'000;
        struct Seed {
            const char* file_name;
            const char* status;
            long long age_ms;
        };
        // Newest last; each is put in front of the tasks, so the oldest comes first.
        const Seed seeds[] = {
            {"示例买家秀.jpg", "pending", 10 * minute},
            {"示例详情页.png", "failed", 24 * 60 * minute},
            {"示例商品主图.jpg", "success", 3 * 24 * 60 * minute},
        };
        for (const Seed& seed : seeds) {
            Task task;
            task.task_id = random_hex(32);
            task.owner = owner;
            task.file_name = seed.file_name;
            task.created_ms = now - seed.age_ms;
            // A seeded "pending" task goes through the same polling as a submitted one and is
            // finished by query_task.
            task.status = seed.status;
            data.add_task(task, true);
        }
        persist();
    }

    // The owner must match too, so a task of another identity looks the same as an unknown one.
    // The pointer refers into data.tasks: use it only with the mutex held and before tasks are
    // added.
    Task* find_task(const std::string& task_id, const std::string& owner)
    {
        for (Task& task : data.tasks)
            if (task.task_id == task_id && task.owner == owner)
                return &task;
        return nullptr;
    }

    // Checks run in a fixed order: identity, refusal, image, then the store of traced images. A
    // refused request creates no task, though it may already have seeded the caller's history.
    void submit_task(const httplib::Request& req, httplib::Response& res)
    {
        const std::string owner = caller(req, res);
        if (owner.empty())
            return;
        std::lock_guard lock(mutex);
        seed_history(owner);
        if (tracing_refusal_code == 402 || tracing_refusal_code == 403) {
            std::string message = tracing_refusal_message;
            if (message.empty())
                message = tracing_refusal_code == 402 ? "溯源额度不足，请充值后再试"
                                                      : "当前客户端无权使用溯源服务";
            // Unlike most refusals here, this one carries the code as HTTP status as well.
            send_json(res, {{"code", tracing_refusal_code}, {"msg", message}}, tracing_refusal_code);
            return;
        }
        if (!req.has_file("image") || req.get_file_value("image").content.empty()) {
            send_json(res, {{"code", 400}, {"msg", "缺少图片文件"}});
            return;
        }
        const httplib::MultipartFormData image = req.get_file_value("image");
        Task task;
        task.task_id = random_hex(32);
        task.owner = owner;
        task.file_name = cut_utf8(image.filename, 160);
        // Computed from the content alone, so the same picture under another file name is
        // recognised.
        task.image_key = sha256_hex(image.content);
        task.created_ms = now_ms();
        task.status = "pending";
        // traced_images is filled by query_task when a task succeeds. A hit makes this task
        // finished at once, with the report in this reply and no polling needed.
        if (tracing_cache && data.traced_images.count(task.image_key)) {
            task.status = "success";
            data.add_task(task);
            persist();
            send_json(res, {{"code", 200},
                            {"msg", "命中全局哈希库"},
                            {"data",
                             {{"task_id", task.task_id},
                              {"status", "success"},
                              {"report", tracing_report(task.task_id, task.file_name, tracing_report_shape)}}}});
            return;
        }
        data.add_task(task);
        persist();
        send_json(res, {{"code", 200},
                        {"msg", "任务已受理"},
                        {"data", {{"task_id", task.task_id}, {"status", "pending"}}}});
    }

    // Moves a task from pending through processing to success or failed. There is no background
    // work: the state advances only when its owner asks, and once finished the stored result is
    // repeated.
    void query_task(const httplib::Request& req, httplib::Response& res)
    {
        const std::string owner = caller(req, res);
        if (owner.empty())
            return;
        std::lock_guard lock(mutex);
        seed_history(owner);
        Task* task = find_task(req.get_param_value("task_id"), owner);
        if (!task) {
            send_json(res, {{"code", 404}, {"msg", "任务不存在"}});
            return;
        }
        if (task->status == "pending" || task->status == "processing") {
            const bool polls_left = task->polls < tracing_pending_polls;
            const bool time_left = now_ms() - task->created_ms < tracing_pending_ms;
            // With the default of 2 polls and no minimum time, polls 1 and 2 answer 202 and the
            // third finishes the task. With a minimum time set, polling continues until both
            // limits have passed.
            if (polls_left || time_left) {
                ++task->polls;
                // Saved only on the first poll, when the status changes; later polls merely raise
                // the counter.
                if (task->status != "processing") {
                    task->status = "processing";
                    persist();
                }
                send_json(res, {{"code", 202},
                                {"msg", "分析中"},
                                {"data",
                                 {{"task_id", task->task_id},
                                  {"status", task->polls == 1 ? "pending" : "processing"},
                                  {"message", progress_message(task->polls)}}}});
                return;
            }
            // The outcome is chosen when the task ends, so the setting in force at that moment
            // counts, not the one at submission.
            task->status = tracing_fails ? "failed" : "success";
            if (task->status == "success") {
                // Copied into the task, so a later change of the setting does not affect tasks
                // that have already succeeded.
                task->unready_left = tracing_unready_replies;
                if (!task->image_key.empty())  // seeded tasks have no image
                    data.traced_images[task->image_key] = task->task_id;
            }
            persist();
        }
        if (task->status == "failed") {
            send_json(res, {{"code", 500},
                            {"msg", "云端分析失败：图片无法解析"},
                            {"data", {{"task_id", task->task_id}, {"status", "failed"}}}});
            return;
        }
        std::string message = progress_message(task->polls);
        // The newline is added only if there is progress text before it, so the message does not
        // start with an empty line.
        message += message.empty() ? "分析完成" : "\n分析完成";
        Json report = tracing_report(task->task_id, task->file_name, tracing_report_shape);
        // With 2 unready replies, the first two successful answers carry an empty report and the
        // third the configured one. The status is "success" throughout, so a client has to look at
        // the report itself.
        if (task->unready_left > 0) {
            --task->unready_left;  // a counter: saved with the next change of the records
            message += "\n报告正文生成中";
            report = tracing_report(task->task_id, task->file_name, TracingReport::Empty);
        }
        send_json(res, {{"code", 200},
                        {"msg", "success"},
                        {"data",
                         {{"task_id", task->task_id},
                          {"status", "success"},
                          {"message", message},
                          {"report", report}}}});
    }

    void task_history(const httplib::Request& req, httplib::Response& res)
    {
        const std::string owner = caller(req, res);
        if (owner.empty())
            return;
        // stoll throws for a missing, non-numeric or oversized limit, and the default of 10
        // remains. The clamp then turns 0 or -5 into 1 and 50 into 10.
        long long limit = 10;
        try {
            limit = std::stoll(req.get_param_value("limit"));
        } catch (const std::exception&) {
        }
        limit = std::clamp<long long>(limit, 1, 10);
        std::lock_guard lock(mutex);
        seed_history(owner);
        // Checked after the identity and the seeding, so a simulated failure still needs a valid
        // caller and may leave new seeded tasks behind.
        switch (history_failure) {
        case HistoryFailure::HttpError:
            res.status = 503;
            res.set_content(history_failure_message.empty() ? "溯源历史服务暂不可用"
                                                            : history_failure_message,
                            "text/plain; charset=utf-8");
            return;
        case HistoryFailure::ErrorCode:
            send_json(res, {{"code", 500},
                            {"msg", history_failure_message.empty() ? "溯源历史加载失败：服务繁忙"
                                                                    : history_failure_message}});
            return;
        case HistoryFailure::None:
            break;
        }
        Json items = Json::array();
        // New tasks are added at the end, so walking backwards lists the newest first. Tasks of
        // other identities are skipped without counting towards the limit.
        for (auto it = data.tasks.rbegin();
             it != data.tasks.rend() && static_cast<long long>(items.size()) < limit; ++it) {
            if (it->owner != owner)
                continue;
            // Uses the report shape set now, so a change also alters how older tasks are listed.
            const bool exportable = it->status == "success" && tracing_report_shape != TracingReport::Empty;
            items.push_back({{"task_id", it->task_id},
                             {"status", it->status},
                             {"summary", history_summary(it->status, tracing_report_shape)},
                             {"exportable", exportable},
                             {"create_time", it->created_ms / 1000}});
        }
        send_json(res, {{"code", 200}, {"msg", "success"}, {"data", {{"items", items}}}});
    }

    // The common course of both kinds of application: delay, identity, configured failure, body,
    // required texts. The first missing field is named in the refusal. An accepted application
    // gets an id but is not stored beyond the recorded request.
    void application(const httplib::Request& req, httplib::Response& res,
                     const ApplicationBehaviour& behaviour, const std::vector<const char*>& required,
                     const char* accepted)
    {
        // Runs before the identity check and without the mutex, so refusals are delayed as well
        // while other requests go on.
        wait(behaviour.delay);
        if (caller(req, res).empty())
            return;
        switch (behaviour.failure) {
        case ApplicationFailure::ErrorCode:
            send_json(res, {{"code", 500},
                            {"msg", behaviour.message.empty() ? "服务繁忙，请稍后再试" : behaviour.message}});
            return;
        case ApplicationFailure::Http500:
            send_html(res, 500, "Internal Server Error");
            return;
        case ApplicationFailure::NotJson:
            // HTTP 200 with an HTML page, for clients that would trust the status and parse the
            // body as JSON.
            send_html(res, 200, "Service Maintenance");
            return;
        case ApplicationFailure::None:
            break;
        }
        const Json body = parse_body(req);
        if (!body.is_object()) {
            send_json(res, {{"code", 400}, {"msg", "请求体不是 JSON 对象"}});
            return;
        }
        for (const char* key : required) {
            if (text_member(body, key).empty()) {
                send_json(res, {{"code", 400}, {"msg", std::string("缺少 ") + key}});
                return;
            }
        }
        std::string apply_id;
        {
            // Needed only for the shared random generator, so the lock ends before the reply is
            // built.
            std::lock_guard lock(mutex);
            apply_id = "AP" + random_hex(16);
        }
        send_json(res, {{"code", 200}, {"msg", accepted}, {"data", {{"apply_id", apply_id}}}});
    }

    // Returns a copy made under the lock. application() can then wait for a long time without
    // holding the mutex, and a setter called meanwhile affects only later requests.
    ApplicationBehaviour behaviour_of(const ApplicationBehaviour& which) const
    {
        std::lock_guard lock(mutex);
        return which;
    }

    void set_application_failure(ApplicationBehaviour& which, ApplicationFailure failure, const std::string& message)
    {
        std::lock_guard lock(mutex);
        which.failure = failure;
        which.message = message;
    }

    void set_application_delay(ApplicationBehaviour& which, std::chrono::milliseconds delay)
    {
        std::lock_guard lock(mutex);
        // A negative delay counts as none.
        which.delay = std::max(delay, std::chrono::milliseconds(0));
    }

    void review_apply(const httplib::Request& req, httplib::Response& res)
    {
        application(req, res, behaviour_of(review), {"contact_info", "appeal_text"}, "人工研判申请已提交");
    }

    void judicial_apply(const httplib::Request& req, httplib::Response& res)
    {
        application(req, res, behaviour_of(judicial), {"web_url", "contact_info"}, "司法取证申请已提交");
    }

    // Three outcomes: the default information with the application's own version if nothing was
    // set, 404 if it was set to nothing, and otherwise the given JSON unchanged.
    void check_update(const httplib::Request&, httplib::Response& res)
    {
        std::lock_guard lock(mutex);
        if (!update_info_set) {
            send_json(res, {{"version", utils::APP_VERSION},
                            {"force_update", false},
                            {"download_url", base_url() + INSTALLER_PATH},
                            {"changelog", "修复已知问题，提升稳定性。"}});
            return;
        }
        if (!update_info) {
            send_json(res, {{"code", 404}, {"msg", "暂无版本信息"}}, 404);
            return;
        }
        send_json(res, *update_info);
    }
};

// Sends every path of the five methods to State::handle, which does the routing and the 404
// itself.
LocalServer::LocalServer() : state_(std::make_unique<State>())
{
    State& s = *state_;
    // Captures the State by reference. It lives on the heap behind state_, so its address stays
    // the same as long as this object exists.
    const auto handler = [&s](const httplib::Request& req, httplib::Response& res) {
        s.handle(req, res);
    };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.Put(".*", handler);
    s.server.Delete(".*", handler);
    s.server.Patch(".*", handler);
    // One request per connection, so no idle connection stays open for stop() to wait on.
    s.server.set_keep_alive_max_count(1);
    // An exception from a handler becomes a JSON reply with status 500.
    s.server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            State::send_json(res, {{"code", 500}, {"msg", "服务内部错误"}}, 500);
        });
}

LocalServer::~LocalServer()
{
    // The thread must be joined before the State goes away: it uses the State, and destroying a
    // joinable std::thread ends the program.
    stop();
}

// Returns once the server accepts requests or listening has ended. Port 0 lets the system choose a
// free port, which port() then tells. Throws if the server is already running or the port cannot
// be bound.
void LocalServer::start(int port)
{
    State& s = *state_;
    if (s.thread.joinable())
        throw std::runtime_error("the local server is already running");
    // Cleared for a new start after stop(); otherwise wait() would return at once and throttled
    // replies would break off.
    s.stopping = false;
    if (port == 0) {
        s.port = s.server.bind_to_any_port("127.0.0.1");
        if (s.port <= 0)
            throw std::runtime_error("cannot bind a port on 127.0.0.1");
    } else {
        if (!s.server.bind_to_port("127.0.0.1", port))
            throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
        s.port = port;
    }
    // Reset before the thread starts, so the wait below cannot see the flag of an earlier run. The
    // flag ends that wait if listening fails at once and is_running() never becomes true.
    s.listen_ended = false;
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.listen_ended = true;
    });
    // stop() only reaches a server whose accept loop runs, so wait for it.
    while (!s.server.is_running() && !s.listen_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Does nothing if the server is not running, so the destructor may call it after an explicit stop.
void LocalServer::stop()
{
    State& s = *state_;
    if (!s.thread.joinable())
        return;
    // Set before the join: handlers that are waiting or sending slowly notice it and finish, which
    // the join depends on.
    s.stopping = true;
    s.server.stop();
    s.thread.join();
}

int LocalServer::port() const
{
    return state_->port;
}

std::string LocalServer::base_url() const
{
    return state_->base_url();
}

// Replies to one path are sent in the order they were added. The path must be the one the client
// requests, with "/api" if it uses that, but without the query.
void LocalServer::script_reply(const std::string& path, const ScriptedReply& reply)
{
    std::lock_guard lock(state_->mutex);
    state_->scripts[path].push_back(reply);
}

void LocalServer::clear_scripts()
{
    std::lock_guard lock(state_->mutex);
    state_->scripts.clear();
}

void LocalServer::set_certificate_ready_after(int lookups)
{
    std::lock_guard lock(state_->mutex);
    // Compared at each lookup with the record's counter, so it applies to existing evidence too.
    state_->certificate_ready_after = std::max(0, lookups);
}

void LocalServer::set_certificate_format(CertificateFormat format)
{
    std::lock_guard lock(state_->mutex);
    state_->certificate_format = format;
}

void LocalServer::set_tracing_pending_polls(int polls)
{
    std::lock_guard lock(state_->mutex);
    state_->tracing_pending_polls = std::max(0, polls);
}

void LocalServer::set_tracing_pending_seconds(double seconds)
{
    std::lock_guard lock(state_->mutex);
    // Limited to 0 up to one year, which keeps the conversion to milliseconds in range. Fractions
    // of a millisecond are cut off: 0.0015 s becomes 1 ms.
    const double ms = std::clamp(seconds, 0.0, 365.0 * 24 * 3600) * 1000.0;
    state_->tracing_pending_ms = static_cast<long long>(ms);
}

void LocalServer::set_tracing_report(TracingReport shape)
{
    std::lock_guard lock(state_->mutex);
    state_->tracing_report_shape = shape;
}

void LocalServer::set_tracing_unready_replies(int replies)
{
    std::lock_guard lock(state_->mutex);
    state_->tracing_unready_replies = std::max(0, replies);
}

void LocalServer::set_tracing_refusal(int code, const std::string& message)
{
    // Tested before anything is stored, so an invalid code leaves the previous setting in force.
    if (code != 0 && code != 402 && code != 403)
        throw std::invalid_argument("a tracing refusal is 402 or 403 (0 accepts)");
    std::lock_guard lock(state_->mutex);
    state_->tracing_refusal_code = code;
    state_->tracing_refusal_message = message;
}

void LocalServer::set_history_failure(HistoryFailure failure, const std::string& message)
{
    std::lock_guard lock(state_->mutex);
    state_->history_failure = failure;
    state_->history_failure_message = message;
}

void LocalServer::set_history_seed(bool enabled)
{
    std::lock_guard lock(state_->mutex);
    // Seeding happens on an identity's next tracing request, not here. Switching it off keeps
    // examples already added.
    state_->history_seed = enabled;
}

void LocalServer::set_review_failure(ApplicationFailure failure, const std::string& message)
{
    state_->set_application_failure(state_->review, failure, message);
}

void LocalServer::set_review_delay(std::chrono::milliseconds delay)
{
    state_->set_application_delay(state_->review, delay);
}

void LocalServer::set_judicial_failure(ApplicationFailure failure, const std::string& message)
{
    state_->set_application_failure(state_->judicial, failure, message);
}

void LocalServer::set_judicial_delay(std::chrono::milliseconds delay)
{
    state_->set_application_delay(state_->judicial, delay);
}

void LocalServer::set_tracing_fails(bool fails)
{
    std::lock_guard lock(state_->mutex);
    state_->tracing_fails = fails;
}

void LocalServer::set_tracing_cache(bool enabled)
{
    std::lock_guard lock(state_->mutex);
    // Switches off only the use of known images in submit_task. Tasks that succeed meanwhile are
    // still remembered and count once this is on again.
    state_->tracing_cache = enabled;
}

void LocalServer::set_update_info(const std::optional<Json>& info)
{
    std::lock_guard lock(state_->mutex);
    // Remains true from now on, so an empty info means "no version information" and not a return
    // to the default.
    state_->update_info_set = true;
    state_->update_info = info;
}

void LocalServer::add_evidence(const std::string& ev_id)
{
    std::lock_guard lock(state_->mutex);
    Evidence ev;
    // Uses the given id where submit_evidence draws a random one, so a test can ask for a
    // certificate it knows by name.
    ev.ev_id = ev_id;
    ev.tx_id = "0x" + state_->random_hex(64);
    ev.block_height = state_->data.next_block_height++;
    state_->data.add_evidence(ev);
    state_->persist();
}

// Loads the records from the file and saves later changes to the same path. If loading yields no
// state, the present records stay, and the next change writes them there. The returned warning is
// whatever the loader reported.
std::string LocalServer::use_state_file(const std::string& path)
{
    // The file is read before the lock is taken, so requests are not held up by the disk.
    LoadedState loaded = load_state_file(path);
    std::lock_guard lock(state_->mutex);
    state_->state_file = path;
    state_->last_save_error.clear();
    if (loaded.state)
        state_->data = std::move(*loaded.state);
    return loaded.warning;
}

// Returns a copy, so the caller can go through it while further requests are being recorded.
std::vector<RecordedRequest> LocalServer::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->recorded;
}

std::vector<RecordedRequest> LocalServer::requests_to(const std::string& path) const
{
    std::lock_guard lock(state_->mutex);
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : state_->recorded)
        if (r.path == path)
            out.push_back(r);
    return out;
}

void LocalServer::clear_requests()
{
    std::lock_guard lock(state_->mutex);
    state_->recorded.clear();
}

}  // namespace tessivo::local_server
