/*
 * A background thread rereads the evidence records about every 10 ms and logs their descriptions
 * under a mutex, while the test's thread reads copies of the log.
 */
#include "support/record_watcher.h"

#include <chrono>

#include "evidence/evidence_queries.h"
#include "evidence/evidence_record.h"

namespace tessivo::test {

// The thread is the last member declared, so the flag, mutex and list exist before watch() uses
// them.
RecordWatcher::RecordWatcher(Describe describe) : describe_(std::move(describe)), thread_([this] { watch(); }) {}

RecordWatcher::~RecordWatcher()
{
    stop();
}

void RecordWatcher::stop()
{
    stop_ = true;
    // Lets the destructor follow an explicit stop().
    if (thread_.joinable())
        thread_.join();
}

QStringList RecordWatcher::changes() const
{
    std::lock_guard lock(mutex_);
    return changes_;
}

QStringList RecordWatcher::distinct() const
{
    QStringList out;
    for (const QString& text : changes())
        if (!out.contains(text))
            out << text;
    return out;
}

void RecordWatcher::watch()
{
    while (!stop_) {
        try {
            for (const auto& record : evidence::list_evidence_records()) {
                const QString text = describe_(record);
                std::lock_guard lock(mutex_);
                // Compared with the last entry whatever its record: two unchanged records A and B
                // log A, B, A, B, which distinct() reduces to A, B.
                if (changes_.isEmpty() || changes_.last() != text)
                    changes_ << text;
            }
        } catch (...) {
            // The database may be busy with the run's own writes: read again.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace tessivo::test
