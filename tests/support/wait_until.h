#pragma once
// Waits for a condition while the event loop runs, with a timeout long
// enough for a loaded machine; false when the condition never held.
#include <QTest>

#include <functional>

namespace tessivo::test {

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 30000)
{
    return QTest::qWaitFor(done, timeout_ms);
}

}  // namespace tessivo::test
