#pragma once
// Answers real modal windows (QDialog::exec, QMessageBox, ...) in tests that
// let them run: a timer watches QApplication::activeModalWidget() and hands
// each newly shown modal to the next queued action.
//
// It never lets a test hang: a modal that appears with no action queued
// fails the test and is closed; a modal still open well after its action ran
// is closed too; an expected modal that does not appear within the wait
// fails the test. Actions still queued at destruction fail the test.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace tessivo::test {

class ModalDialogDriver : public QObject {
public:
    using Action = std::function<void(QWidget& modal)>;

    explicit ModalDialogDriver(int wait_ms = 3000);
    ~ModalDialogDriver() override;

    // Queues the action for the next modal that appears.
    ModalDialogDriver& answer(Action action);
    // Shortcuts: click the button with this text (mnemonic '&' ignored) or
    // object name; click a standard button of a QMessageBox; reject/close.
    ModalDialogDriver& answer_click(const QString& button);
    ModalDialogDriver& answer_button(QMessageBox::StandardButton button);
    ModalDialogDriver& answer_close();

    // Window titles of the modals handled so far, in order (unexpected ones too).
    const QStringList& seen_titles() const { return seen_titles_; }
    int pending_actions() const { return static_cast<int>(actions_.size()); }

    // Helpers usable inside an action.
    static bool click_button(QWidget& modal, const QString& button);
    static void close_modal(QWidget& modal);

private:
    void poll();

    std::deque<Action> actions_;
    QStringList seen_titles_;
    QPointer<QWidget> last_handled_;
    int ticks_since_answer_ = 0;
    int wait_ms_;
    QElapsedTimer waiting_;
    QTimer timer_;
};

}  // namespace tessivo::test
