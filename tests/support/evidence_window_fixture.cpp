/*
 * Runs a main window inside a test: SetUp builds it, and TearDown waits for background work,
 * destroys the window and lets leftover events run. The waits poll the window's workers while Qt
 * keeps processing events, so that results queued for the main thread can arrive. The log readers
 * work on the console's text document, by line text or by character colour.
 */
#include "support/evidence_window_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "gui/widgets/log_panel.h"
#include "gui/workflows/certificate_workflow.h"
#include "gui/workflows/single_evidence_workflow.h"

namespace tessivo::test {

// Repeats because handling one event may queue another. The short qWait also gives timers time to
// fire and delivers deferred deletions.
void settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(2);
    }
}

// Presence is stored apart from the value, since qgetenv returns an empty array both for an unset
// and for an empty variable. The name is kept as a pointer, so its text must outlive this object.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), previous_(qgetenv(name)), had_previous_(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (had_previous_)
        qputenv(name_, previous_);
    else
        qunsetenv(name_);
}

void EvidenceWindowTest::SetUp()
{
    // A failure leaves SetUp here with a null window, which both waits in TearDown check for.
    ASSERT_TRUE(work_.isValid());
    window_ = std::make_unique<gui::MainWindow>();
}

void EvidenceWindowTest::TearDown()
{
    wait_for_single_run_end();
    wait_for_cert_transfer_end();
    window_.reset();
    settle();
}

QString EvidenceWindowTest::log_text() const
{
    return window_->log_panel()->console()->toPlainText();
}

int EvidenceWindowTest::log_lines_starting(const QString& prefix) const
{
    int count = 0;
    for (const QString& line : log_text().split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            ++count;
    return count;
}

QStringList EvidenceWindowTest::warning_lines() const
{
    const QColor warning(gui::LogPanel::WARNING_COLOR);
    QStringList lines;
    for (QTextBlock block = window_->log_panel()->console()->document()->begin(); block.isValid();
         block = block.next()) {
        // A block without fragments starts as false, so empty lines are left out. Otherwise a
        // single fragment in another colour rules the line out.
        bool coloured = block.begin() != block.end();
        for (auto it = block.begin(); !it.atEnd(); ++it)
            coloured = coloured && it.fragment().charFormat().foreground().color() == warning;
        if (coloured)
            lines << block.text();
    }
    return lines;
}

void EvidenceWindowTest::wait_for_single_run_end()
{
    if (!window_)
        return;
    const bool ended = QTest::qWaitFor(
        [this] { return !window_->single_workflow() && !window_->single_evidence_workflow().worker(); }, 60000);
    // An expectation and not an assertion, so that the clean-up after it still runs on a timeout.
    EXPECT_TRUE(ended) << "the single-image run did not end";
    settle();
}

void EvidenceWindowTest::wait_for_cert_transfer_end()
{
    if (!window_)
        return;
    const bool ended = QTest::qWaitFor([this] { return !window_->cert_worker_busy() &&
                                                       !window_->certificate_workflow().lookup_worker() &&
                                                       !window_->certificate_workflow().view_worker() &&
                                                       !window_->certificate_workflow().download_worker(); },
                                       30000);
    EXPECT_TRUE(ended) << "a certificate transfer did not end";
    settle();
}

}  // namespace tessivo::test
