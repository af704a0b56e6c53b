/*
 * Polls the application's active modal widget from a timer and runs one queued answer for each
 * modal it has not handled yet. The answer methods put a callable at the back of the queue and
 * return the driver, so calls can be chained. poll() takes callables from the front, relying on a
 * running event loop such as the one a modal's exec() turns. Problems are reported as non-fatal
 * failures, so the test goes on.
 */
#include "support/modal_dialog_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace tessivo::test {

namespace {

constexpr int kPollMs = 10;
// A modal still open this many polls after its action ran is closed.
constexpr int kMaxTicksAfterAnswer = 100;

QString without_mnemonic(QString text)
{
    // A doubled ampersand stands for a literal one, so it is parked as \x01 while the single ones
    // go: "Save && &Quit" becomes "Save & Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

}  // namespace

ModalDialogDriver::ModalDialogDriver(int wait_ms)
    : wait_ms_(wait_ms)
{
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
    waiting_.start();
}

ModalDialogDriver::~ModalDialogDriver()
{
    timer_.stop();
    if (!actions_.empty()) {
        ADD_FAILURE() << "ModalDialogDriver: " << actions_.size()
                      << " queued answer(s) found no modal window";
    }
}

ModalDialogDriver& ModalDialogDriver::answer(Action action)
{
    // The wait counts from the moment the queue stops being empty. An answer added behind others
    // leaves the clock alone, so it does not lengthen the wait of the one in front.
    if (actions_.empty())
        waiting_.restart();
    actions_.push_back(std::move(action));
    return *this;
}

ModalDialogDriver& ModalDialogDriver::answer_click(const QString& button)
{
    return answer([button](QWidget& modal) {
        if (!click_button(modal, button)) {
            ADD_FAILURE() << "ModalDialogDriver: no button \"" << button.toStdString()
                          << "\" in \"" << modal.windowTitle().toStdString() << "\"";
            close_modal(modal);
        }
    });
}

ModalDialogDriver& ModalDialogDriver::answer_button(QMessageBox::StandardButton button)
{
    return answer([button](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        // Null both when the modal is no QMessageBox and when the box lacks that button, so one
        // check covers both.
        QAbstractButton* target = box ? box->button(button) : nullptr;
        if (!target) {
            ADD_FAILURE() << "ModalDialogDriver: \"" << modal.windowTitle().toStdString()
                          << "\" is no message box with the asked button";
            close_modal(modal);
            return;
        }
        target->click();
    });
}

ModalDialogDriver& ModalDialogDriver::answer_close()
{
    return answer([](QWidget& modal) { close_modal(modal); });
}

bool ModalDialogDriver::click_button(QWidget& modal, const QString& button)
{
    for (QAbstractButton* candidate : modal.findChildren<QAbstractButton*>()) {
        if (candidate->objectName() == button || candidate->text() == button
            || without_mnemonic(candidate->text()) == button) {
            candidate->click();
            return true;
        }
    }
    return false;
}

void ModalDialogDriver::close_modal(QWidget& modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(&modal))
        dialog->reject();
    else
        modal.close();
}

void ModalDialogDriver::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A modal already answered is counted, not answered again. At 10 ms a poll, the 101st one
    // closes it, about a second after its action.
    if (modal && modal == last_handled_.data() && modal->isVisible()) {
        if (++ticks_since_answer_ > kMaxTicksAfterAnswer) {
            ADD_FAILURE() << "ModalDialogDriver: \"" << modal->windowTitle().toStdString()
                          << "\" stayed open after its answer";
            close_modal(*modal);
            last_handled_.clear();
        }
        return;
    }
    if (!modal) {
        last_handled_.clear();
        // One overdue answer is dropped at a time, and the next gets a full wait of its own.
        if (!actions_.empty() && waiting_.elapsed() > wait_ms_) {
            ADD_FAILURE() << "ModalDialogDriver: an expected modal window did not appear within "
                          << wait_ms_ << " ms";
            actions_.pop_front();
            waiting_.restart();
        }
        return;
    }
    seen_titles_.append(modal->windowTitle());
    last_handled_ = modal;
    ticks_since_answer_ = 0;
    if (actions_.empty()) {
        ADD_FAILURE() << "ModalDialogDriver: unexpected modal window \""
                      << modal->windowTitle().toStdString() << "\" (closed)";
        close_modal(*modal);
        return;
    }
    // Popped before it runs, so pending_actions() no longer counts it. The action comes last
    // because it may close the modal, which is not used afterwards.
    Action action = std::move(actions_.front());
    actions_.pop_front();
    waiting_.restart();
    action(*modal);
}

}  // namespace tessivo::test
