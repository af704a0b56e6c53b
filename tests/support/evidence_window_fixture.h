#pragma once
// A main window against the stand-in server for the evidence workflows:
// settings and database in a temporary application directory, every modal
// answered through a FakePrompter, the desktop replaced by a FakeDesktop.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

#include "gui/main_window.h"
#include "gui/widgets/drop_zone.h"  // the drop zones that drop_files() takes
#include "support/drag_events.h"
#include "support/evidence_test_helpers.h"
#include "support/fake_desktop.h"
#include "support/fake_prompter.h"

namespace tessivo::test {

// Lets queued events and zero-delay timers run.
void settle(int rounds = 5);

// Points an environment variable elsewhere for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    const char* name_;
    QByteArray previous_;
    bool had_previous_;
};

class EvidenceWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    local_server::LocalServer& server() { return env_.server(); }
    gui::MainWindow& window() { return *window_; }
    QString work_path(const QString& name) const { return work_.filePath(name); }
    QString log_text() const;
    // How many lines of the log start with prefix.
    int log_lines_starting(const QString& prefix) const;
    // Whether the log holds a line that starts with prefix.
    bool has_log_line_starting(const QString& prefix) const { return log_lines_starting(prefix) > 0; }
    // The lines of the log shown in its warning colour, in order.
    QStringList warning_lines() const;
    // Waits until the single-image run has ended and its worker is gone.
    void wait_for_single_run_end();
    // Waits until no certificate transfer runs any more.
    void wait_for_cert_transfer_end();

    ServerAppDir env_;
    QTemporaryDir work_;
    FakePrompter prompter_;
    FakeDesktop desktop_;
    std::unique_ptr<gui::MainWindow> window_;
};

}  // namespace tessivo::test
