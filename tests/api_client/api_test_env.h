#pragma once
// Shared set-up of the server client tests: a temporary application
// directory, the stand-in server, and clients pointed at either.
#include "api_client/pay_api_client.h"
#include "local_server/local_server.h"
#include "support/temp_app_dir.h"
#include "utils/app_config.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tessivo::api_client::test {

using local_server::ScriptedReply;

inline QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// An address on 127.0.0.1 that refuses connections: the port is bound for
// the whole test run, so no other server can take it, but nothing listens.
inline std::string closed_port_url()
{
    struct BoundPort {
        int fd = -1;
        int port = 0;
        BoundPort()
        {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                throw std::runtime_error("cannot reserve a port on 127.0.0.1");
            port = ntohs(address.sin_port);
        }
        ~BoundPort() { ::close(fd); }
    };
    static const BoundPort reserved;
    return "http://127.0.0.1:" + std::to_string(reserved.port);
}

inline std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        global_http_init();
        server.start();
    }

    PayApiClient client(double timeout = 5.0) const
    {
        return PayApiClient(qs(server.base_url()), timeout);
    }

    static void write_config(const Json& config) { utils::save_app_config(config); }

    tessivo::test::TempAppDir app_dir;
    local_server::LocalServer server;
};

}  // namespace tessivo::api_client::test
