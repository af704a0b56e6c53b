// Shared main of every test program: one QApplication (offscreen under ctest)
// so that widget, pixmap and event-loop tests can run in any test binary.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Tests talk only to the stand-in server on the loopback interface. Should a
// test forget to point an address at it (the built-in server address is the
// default of every setting), its request goes to a closed loopback port
// through the proxy settings the HTTP client honours, and never leaves the
// machine.
void keep_requests_on_this_machine()
{
    const QByteArray nowhere = "http://127.0.0.1:9";
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qputenv(name, nowhere);
    for (const char* name : {"no_proxy", "NO_PROXY"})
        qputenv(name, "127.0.0.1,localhost,::1");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keep_requests_on_this_machine();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
