#include "support/offline_window_fixture.h"

#include <QCoreApplication>
#include <QTest>

namespace tessivo::test {

gui::MainWindow& OfflineWindowTest::window()
{
    if (!window_)
        window_ = std::make_unique<gui::MainWindow>();
    return *window_;
}

void OfflineWindowTest::TearDown()
{
    window_.reset();
    // A start-up check that was still failing runs on detached: let it end
    // before its settings and the fakes go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !gui::detached_workers_running(); }, 30000))
        << "a worker of the window did not end";
    QCoreApplication::processEvents();
}

}  // namespace tessivo::test
