#pragma once
// A transport that answers from a queue and keeps every request it was
// given, so tests can see what would have gone over the wire.
#include "api_client/http_transport.h"

#include <deque>
#include <mutex>
#include <vector>

namespace tessivo::api_client::test {

class FakeTransport : public HttpTransport {
public:
    // Replies in order; once empty, every request answers HTTP 200 with "{}".
    void queue(HttpResponse response)
    {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(response));
    }
    void queue_json(long status, const std::string& body)
    {
        HttpResponse r;
        r.ok = true;
        r.status = status;
        r.body = body;
        queue(r);
    }
    void queue_error(const std::string& error)
    {
        HttpResponse r;
        r.error = error;
        queue(r);
    }

    HttpResponse perform(const HttpRequest& request) override
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (replies_.empty()) {
            HttpResponse r;
            r.ok = true;
            r.status = 200;
            r.body = "{}";
            return r;
        }
        HttpResponse r = replies_.front();
        replies_.pop_front();
        return r;
    }

    std::vector<HttpRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<HttpResponse> replies_;
    std::vector<HttpRequest> requests_;
};

}  // namespace tessivo::api_client::test
