#include "local_server/local_server.h"

#include "local_server/sample_files.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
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
    reply.content_type = "text/plain";
    return reply;
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    reply.drop_connection = true;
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

ScriptedReply ScriptedReply::after(std::chrono::milliseconds wait) const
{
    ScriptedReply copy = *this;
    copy.delay = wait;
    return copy;
}

namespace {

struct Evidence {
    std::string ev_id;
    std::string tx_id;
    long long block_height = 0;
    int lookups = 0;
};

struct Task {
    std::string task_id;
    std::string owner;
    std::string file_name;
    std::string image_key;
    long long create_time = 0;
    int polls = 0;
    std::string status;  // "pending", "success", "failed"
};

const char* const PROGRESS_LINES[] = {
    "任务已进入分析队列",
    "正在读取图片底层数据与 EXIF 信息",
    "正在进行盲水印检测",
    "正在进行 ELA 篡改分析",
    "正在检索全域公网图源",
    "正在汇总分析结果",
};

std::string html_page(int status, const std::string& title)
{
    return "<!DOCTYPE html><html><head><title>" + std::to_string(status) + " " + title +
           "</title></head><body><h1>" + title + "</h1></body></html>";
}

}  // namespace

struct LocalServer::State {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> listen_ended{false};
    int port = 0;

    mutable std::mutex mutex;
    std::map<std::string, std::deque<ScriptedReply>> scripts;
    std::vector<RecordedRequest> recorded;
    std::map<std::string, Evidence> evidence;
    std::vector<Task> tasks;  // in order of submission
    std::map<std::string, std::string> traced_images;  // image key -> task id
    long long next_block_height = 1200000;
    std::mt19937_64 random{std::random_device{}()};

    int certificate_ready_after = 0;
    CertificateFormat certificate_format = CertificateFormat::Pdf;
    int tracing_pending_polls = 2;
    bool tracing_fails = false;
    bool tracing_cache = true;
    bool update_info_set = false;  // false: the default information
    std::optional<Json> update_info;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }

    std::string random_hex(size_t length)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (size_t i = 0; i < length; ++i)
            out += digits[random() % 16];
        return out;
    }

    void wait(std::chrono::milliseconds delay) const
    {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void record(const httplib::Request& req)
    {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        const size_t q = req.target.find('?');
        if (q != std::string::npos)
            r.query = req.target.substr(q + 1);
        r.query_items = decode_form(r.query);
        for (const auto& [name, value] : req.headers)
            r.headers.emplace_back(name, value);
        r.content_type = req.get_header_value("Content-Type");
        if (req.is_multipart_form_data()) {
            for (const auto& [name, part] : req.files)
                r.parts.push_back({part.name, part.filename, part.content_type, part.content});
        } else {
            r.body = req.body;
            r.json = Json::parse(req.body, nullptr, false);
            if (r.json.is_discarded())
                r.json = nullptr;
        }
        std::lock_guard lock(mutex);
        recorded.push_back(std::move(r));
    }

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

    void send(httplib::Response& res, const ScriptedReply& reply) const
    {
        wait(reply.delay);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        if (reply.drop_connection) {
            const size_t length = std::max<size_t>(reply.body.size(), 1);
            res.set_content_provider(length, reply.content_type,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.set_content(reply.body, reply.content_type);
    }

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

    static std::string text_member(const Json& body, const char* key)
    {
        if (body.is_object() && body.contains(key) && body[key].is_string())
            return body[key].get<std::string>();
        return {};
    }

    static Json parse_body(const httplib::Request& req)
    {
        Json body = Json::parse(req.body, nullptr, false);
        return body.is_discarded() ? Json(nullptr) : body;
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        record(req);
        if (auto scripted = next_script(req.path)) {
            send(res, *scripted);
            return;
        }
        std::string route = req.path;
        if (route.rfind("/api/", 0) == 0)
            route = route.substr(4);

        struct Route {
            const char* method;
            const char* path;
            void (State::*handler)(const httplib::Request&, httplib::Response&);
        };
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
        if (req.method == "GET" && req.path.rfind("/files/cert/", 0) == 0) {
            certificate_file(req.path.substr(12), res);
            return;
        }
        send_html(res, 404, "Not Found");
    }

    void submit_evidence(const httplib::Request& req, httplib::Response& res)
    {
        const Json body = parse_body(req);
        if (!body.is_object()) {
            send_json(res, {{"code", 400}, {"msg", "请求体不是 JSON 对象"}}, 400);
            return;
        }
        const std::string file_hash = text_member(body, "file_hash");
        if (file_hash.empty()) {
            send_json(res, {{"code", 400}, {"msg", "缺少 file_hash"}});
            return;
        }
        std::lock_guard lock(mutex);
        Evidence ev;
        ev.ev_id = "EV" + random_hex(20);
        ev.tx_id = "0x" + random_hex(64);
        ev.block_height = next_block_height++;
        evidence[ev.ev_id] = ev;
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
        case CertificateFormat::Pdf:
            break;
        }
        return ".pdf";
    }

    void evidence_cert(const httplib::Request& req, httplib::Response& res)
    {
        const std::string ev_id = req.get_param_value("evId");
        std::lock_guard lock(mutex);
        auto it = evidence.find(ev_id);
        if (ev_id.empty() || it == evidence.end()) {
            send_json(res, {{"code", 404}, {"msg", "存证记录不存在"}});
            return;
        }
        Evidence& ev = it->second;
        ++ev.lookups;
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
        const size_t dot = name.rfind('.');
        const std::string ev_id = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
        {
            std::lock_guard lock(mutex);
            if (evidence.find(ev_id) == evidence.end()) {
                send_html(res, 404, "Not Found");
                return;
            }
        }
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
        if (owner.empty())
            send_json(res, {{"code", 401}, {"msg", "缺少客户端标识"}});
        return owner;
    }

    Json report_for(const Task& task) const
    {
        const std::string name = task.file_name.empty() ? "upload.jpg" : task.file_name;
        Json layers = {
            {"exif", {{"camera", "未知设备"}, {"software", ""}, {"summary", "未发现拍摄设备信息"}}},
            {"watermark", {{"detected", false}, {"summary", "未检测到盲水印"}}},
            {"ela", "未发现明显的篡改痕迹"},
            {"public_search", "在公网检索到 2 条相似图源"},
            {"search_clues",
             Json::array({{{"title", "示例商品页"}, {"url", "https://shop.example.com/item/1"}},
                          {{"title", "示例图库"}, {"url", "https://images.example.com/p/2"}}})},
        };
        const std::string markdown = "# 图片溯源诊断报告\n\n"
                                     "- 文件：" + name + "\n- 任务号：" + task.task_id +
                                     "\n\n## 结论\n\n未检测到盲水印，公网存在 2 条相似图源。\n";
        return {{"task_id", task.task_id}, {"report_markdown", markdown}, {"layers", layers}};
    }

    std::string progress_message(int polls) const
    {
        std::string message;
        const int count = static_cast<int>(std::size(PROGRESS_LINES));
        for (int i = 0; i < std::min(polls, count); ++i) {
            if (!message.empty())
                message += "\n";
            message += PROGRESS_LINES[i];
        }
        for (int i = count; i < polls; ++i)
            message += "\n分析仍在进行（第 " + std::to_string(i + 1) + " 次查询）";
        return message;
    }

    void submit_task(const httplib::Request& req, httplib::Response& res)
    {
        const std::string owner = caller(req, res);
        if (owner.empty())
            return;
        if (!req.has_file("image") || req.get_file_value("image").content.empty()) {
            send_json(res, {{"code", 400}, {"msg", "缺少图片文件"}});
            return;
        }
        const httplib::MultipartFormData image = req.get_file_value("image");
        const std::string key = std::to_string(std::hash<std::string>{}(image.content)) + ":" +
                                std::to_string(image.content.size());
        std::lock_guard lock(mutex);
        Task task;
        task.task_id = random_hex(32);
        task.owner = owner;
        task.file_name = image.filename;
        task.image_key = key;
        task.create_time = static_cast<long long>(std::time(nullptr));
        task.status = "pending";
        auto known = traced_images.find(key);
        if (tracing_cache && known != traced_images.end()) {
            task.status = "success";
            tasks.push_back(task);
            send_json(res, {{"code", 200},
                            {"msg", "命中全局哈希库"},
                            {"data",
                             {{"task_id", task.task_id},
                              {"status", "success"},
                              {"report", report_for(task)}}}});
            return;
        }
        tasks.push_back(task);
        send_json(res, {{"code", 200},
                        {"msg", "任务已受理"},
                        {"data", {{"task_id", task.task_id}, {"status", "pending"}}}});
    }

    Task* find_task(const std::string& task_id, const std::string& owner)
    {
        for (Task& task : tasks)
            if (task.task_id == task_id && task.owner == owner)
                return &task;
        return nullptr;
    }

    void query_task(const httplib::Request& req, httplib::Response& res)
    {
        const std::string owner = caller(req, res);
        if (owner.empty())
            return;
        std::lock_guard lock(mutex);
        Task* task = find_task(req.get_param_value("task_id"), owner);
        if (!task) {
            send_json(res, {{"code", 404}, {"msg", "任务不存在"}});
            return;
        }
        if (task->status == "pending") {
            ++task->polls;
            if (task->polls <= tracing_pending_polls) {
                send_json(res, {{"code", 202},
                                {"msg", "分析中"},
                                {"data",
                                 {{"task_id", task->task_id},
                                  {"status", task->polls == 1 ? "pending" : "processing"},
                                  {"message", progress_message(task->polls)}}}});
                return;
            }
            task->status = tracing_fails ? "failed" : "success";
            if (task->status == "success")
                traced_images[task->image_key] = task->task_id;
        }
        if (task->status == "failed") {
            send_json(res, {{"code", 500},
                            {"msg", "云端分析失败：图片无法解析"},
                            {"data", {{"task_id", task->task_id}, {"status", "failed"}}}});
            return;
        }
        send_json(res, {{"code", 200},
                        {"msg", "success"},
                        {"data",
                         {{"task_id", task->task_id},
                          {"status", "success"},
                          {"message", progress_message(tracing_pending_polls) + "\n分析完成"},
                          {"report", report_for(*task)}}}});
    }

    void task_history(const httplib::Request& req, httplib::Response& res)
    {
        const std::string owner = caller(req, res);
        if (owner.empty())
            return;
        long long limit = 10;
        try {
            limit = std::stoll(req.get_param_value("limit"));
        } catch (const std::exception&) {
        }
        limit = std::clamp<long long>(limit, 1, 10);
        std::lock_guard lock(mutex);
        Json items = Json::array();
        for (auto it = tasks.rbegin(); it != tasks.rend() && static_cast<long long>(items.size()) < limit; ++it) {
            if (it->owner != owner)
                continue;
            const bool done = it->status == "success";
            std::string summary = it->status == "failed" ? "分析失败" : done ? "未检测到盲水印，公网存在 2 条相似图源" : "分析中";
            items.push_back({{"task_id", it->task_id},
                             {"status", it->status},
                             {"summary", summary},
                             {"exportable", done},
                             {"create_time", it->create_time}});
        }
        send_json(res, {{"code", 200}, {"msg", "success"}, {"data", {{"items", items}}}});
    }

    void application(const httplib::Request& req, httplib::Response& res,
                     const std::vector<const char*>& required, const char* accepted)
    {
        if (caller(req, res).empty())
            return;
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
            std::lock_guard lock(mutex);
            apply_id = "AP" + random_hex(16);
        }
        send_json(res, {{"code", 200}, {"msg", accepted}, {"data", {{"apply_id", apply_id}}}});
    }

    void review_apply(const httplib::Request& req, httplib::Response& res)
    {
        application(req, res, {"contact_info", "appeal_text"}, "人工研判申请已提交");
    }

    void judicial_apply(const httplib::Request& req, httplib::Response& res)
    {
        application(req, res, {"web_url", "contact_info"}, "司法取证申请已提交");
    }

    void check_update(const httplib::Request&, httplib::Response& res)
    {
        std::lock_guard lock(mutex);
        if (!update_info_set) {
            send_json(res, {{"version", "1.1.0"},
                            {"force_update", false},
                            {"download_url", base_url() + "/files/installer/TessivoSetup.exe"},
                            {"changelog", "当前已是最新版本"}});
            return;
        }
        if (!update_info) {
            send_json(res, {{"code", 404}, {"msg", "暂无版本信息"}}, 404);
            return;
        }
        send_json(res, *update_info);
    }
};

LocalServer::LocalServer() : state_(std::make_unique<State>())
{
    State& s = *state_;
    const auto handler = [&s](const httplib::Request& req, httplib::Response& res) {
        s.handle(req, res);
    };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.Put(".*", handler);
    s.server.Delete(".*", handler);
    s.server.Patch(".*", handler);
    s.server.set_keep_alive_max_count(1);
    s.server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            State::send_json(res, {{"code", 500}, {"msg", "服务内部错误"}}, 500);
        });
}

LocalServer::~LocalServer()
{
    stop();
}

void LocalServer::start(int port)
{
    State& s = *state_;
    if (s.thread.joinable())
        throw std::runtime_error("the local server is already running");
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
    s.listen_ended = false;
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.listen_ended = true;
    });
    // stop() only reaches a server whose accept loop runs, so wait for it.
    while (!s.server.is_running() && !s.listen_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalServer::stop()
{
    State& s = *state_;
    if (!s.thread.joinable())
        return;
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

void LocalServer::set_tracing_fails(bool fails)
{
    std::lock_guard lock(state_->mutex);
    state_->tracing_fails = fails;
}

void LocalServer::set_tracing_cache(bool enabled)
{
    std::lock_guard lock(state_->mutex);
    state_->tracing_cache = enabled;
}

void LocalServer::set_update_info(const std::optional<Json>& info)
{
    std::lock_guard lock(state_->mutex);
    state_->update_info_set = true;
    state_->update_info = info;
}

void LocalServer::add_evidence(const std::string& ev_id)
{
    std::lock_guard lock(state_->mutex);
    Evidence ev;
    ev.ev_id = ev_id;
    ev.tx_id = "0x" + state_->random_hex(64);
    ev.block_height = state_->next_block_height++;
    state_->evidence[ev_id] = ev;
}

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
