#include "api_test_env.h"

namespace tessivo::api_client::test {
namespace {

// Requests to the stand-in on 127.0.0.1 never go through a proxy that the
// environment of the test run may name.
class LoopbackWithoutProxy : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        global_http_init();
    }
};

[[maybe_unused]] ::testing::Environment* const loopback_environment =
    ::testing::AddGlobalTestEnvironment(new LoopbackWithoutProxy);

}  // namespace
}  // namespace tessivo::api_client::test
