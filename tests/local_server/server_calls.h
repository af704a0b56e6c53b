/*
 * Sends requests to a local server and turns the replies into JSON for the tests. ServerCalls
 * needs only a port, so it serves a server in the same process as well as one in a program of its
 * own. Its helpers build the identity header, send through a new client and pass the result to
 * body_of. LocalServerTest starts a server in SetUp and forwards to a ServerCalls made for the
 * current port, so nothing can be sent before the start.
 */
#pragma once
// Requests to a stand-in server on 127.0.0.1 made with an independent HTTP
// client, and the fixture that starts one server per test.
#include "local_server/local_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <string>

namespace tessivo::local_server::testing {

using Json = nlohmann::ordered_json;

class ServerCalls {
public:
    explicit ServerCalls(int port) : port_(port) {}

    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", port_);
        // Replies delayed by more than 5 s count as missing; a test that waits longer sets its own
        // limit.
        c.set_read_timeout(5, 0);
        return c;
    }

    // The JSON of a reply; null when none came or it was no JSON.
    static Json body_of(const httplib::Result& result)
    {
        // A missing reply marks the test as failed but does not end it, so a null value is
        // returned for the caller to go on with.
        EXPECT_TRUE(result) << "no reply";
        if (!result)
            return nullptr;
        return Json::parse(result->body, nullptr, false);
    }

    static httplib::Headers identity(const std::string& owner)
    {
        httplib::Headers headers;
        // An empty owner leaves the header out altogether, which is how tests make a request
        // without identity.
        if (!owner.empty())
            headers.emplace(CLIENT_HEADER, owner);
        return headers;
    }

    Json post_json(const std::string& path, const Json& body, const std::string& owner = "") const
    {
        return body_of(client().Post(path.c_str(), identity(owner), body.dump(), "application/json"));
    }

    Json get(const std::string& path_and_query, const std::string& owner = "") const
    {
        return body_of(client().Get(path_and_query.c_str(), identity(owner)));
    }

    Json submit_image(const std::string& bytes, const std::string& owner,
                      const std::string& path = "/api/quarvo/task/submit") const
    {
        httplib::MultipartFormDataItems items = {
            {"image", bytes, "photo.png", "application/octet-stream"}};
        return body_of(client().Post(path.c_str(), identity(owner), items));
    }

    Json query(const std::string& task_id, const std::string& owner) const
    {
        // The identifier goes into the query as it is, without escaping.
        return get("/api/quarvo/task/query?task_id=" + task_id, owner);
    }

    Json history(const std::string& owner) const
    {
        return get("/api/quarvo/task/history?limit=10", owner);
    }

    std::string submit_evidence() const
    {
        const Json reply = post_json("/api/evidence", {{"file_hash", "ab12"}, {"filename", "a.png"}});
        return reply["data"]["evid"].get<std::string>();
    }

private:
    int port_;
};

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    ServerCalls calls() const { return ServerCalls(server.port()); }
    httplib::Client client() const { return calls().client(); }
    static Json body_of(const httplib::Result& result) { return ServerCalls::body_of(result); }
    Json post_json(const std::string& path, const Json& body, const std::string& owner = "")
    {
        return calls().post_json(path, body, owner);
    }
    Json get(const std::string& path_and_query, const std::string& owner = "")
    {
        return calls().get(path_and_query, owner);
    }
    Json submit_image(const std::string& path, const std::string& bytes, const std::string& owner)
    {
        // The order of arguments differs between the two methods, and as all three are strings the
        // compiler would not notice a mix-up.
        return calls().submit_image(bytes, owner, path);
    }
    std::string submit_evidence() { return calls().submit_evidence(); }

    // GoogleTest builds a new fixture object for each test, so settings, scripts and recorded
    // requests do not carry over.
    LocalServer server;
};

}  // namespace tessivo::local_server::testing
