#pragma once
// Watches the evidence records from another thread while a run goes on, so
// that a test can see the states a record passes through (a pending record
// before its confirmed one, say).
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tessivo::evidence {
class EvidenceRecord;
}

namespace tessivo::test {

class RecordWatcher {
public:
    using Describe = std::function<QString(const evidence::EvidenceRecord&)>;

    // Starts watching at once; describe turns a record into the text kept.
    explicit RecordWatcher(Describe describe);
    ~RecordWatcher();
    RecordWatcher(const RecordWatcher&) = delete;
    RecordWatcher& operator=(const RecordWatcher&) = delete;

    void stop();
    // Each description that differs from the one read before it.
    QStringList changes() const;
    // Each description once, in the order first read.
    QStringList distinct() const;

private:
    void watch();

    const Describe describe_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QStringList changes_;
    std::thread thread_;
};

}  // namespace tessivo::test
