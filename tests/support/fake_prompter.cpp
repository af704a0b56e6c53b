/*
 * Stands in for the modal dialogs of the application. A test queues answers; each modal call then
 * builds a Call record, lets take() match it against the front of the queue, stores the record and
 * returns the answer or a harmless fallback. Message boxes share message(), dialogs that yield a
 * single path share path_dialog(), and application dialogs run a queued function on the dialog
 * itself. The queue is strictly first in, first out, so answers have to be queued in the order in
 * which the modals appear.
 */
#include "support/fake_prompter.h"

#include <QAbstractButton>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <initializer_list>

namespace tessivo::test {

namespace {

// Picks the reply to a box that had no fitting answer. A negative button wins even over the
// default: Yes|No with default Yes gives No, while Save|Discard with default Save has no negative
// button from the list and gives Save.
QMessageBox::StandardButton safe_button(QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button)
{
    // The order decides when several are offered: Yes|No|Cancel gives No.
    for (QMessageBox::StandardButton negative :
         {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Close,
          QMessageBox::NoToAll}) {
        if (buttons.testFlag(negative))
            return negative;
    }
    if (default_button != QMessageBox::NoButton)
        return default_button;
    // An empty set counts as a box with just an OK button.
    if (buttons.testFlag(QMessageBox::Ok) || buttons == QMessageBox::NoButton)
        return QMessageBox::Ok;
    // The lowest button of the set.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        // Reached for a set such as Retry|Ignore without a default: the bit doubles from
        // FirstButton until it meets a member, here Retry.
        if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit)))
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::Ok;
}

std::string describe(const FakePrompter::Call& call)
{
    return std::string(FakePrompter::kind_name(call.kind)) + " title=\""
        + call.title.toStdString() + "\" text=\"" + call.text.toStdString() + "\"";
}

}  // namespace

// The previous-prompter member is declared last, so the queue and the call list are already built
// when this object becomes reachable as the prompter.
FakePrompter::FakePrompter()
    : previous_(gui::set_prompter(this))
{
}

FakePrompter::~FakePrompter()
{
    // Restores the prompter that was active before, so nested fakes have to be destroyed in
    // reverse order.
    gui::set_prompter(previous_);
    if (!answers_.empty()) {
        ADD_FAILURE() << "FakePrompter: " << answers_.size()
                      << " queued answer(s) were never asked for";
    }
}

const char* FakePrompter::kind_name(Kind kind)
{
    switch (kind) {
    case Kind::Information: return "information box";
    case Kind::Warning: return "warning box";
    case Kind::Critical: return "critical box";
    case Kind::Question: return "question box";
    case Kind::OpenFileName: return "open-file dialog";
    case Kind::OpenFileNames: return "open-files dialog";
    case Kind::SaveFileName: return "save-file dialog";
    case Kind::ExistingDirectory: return "folder dialog";
    case Kind::Dialog: return "application dialog";
    }
    // The switch has no default label, which lets compilers warn about an enumerator without a
    // case. This line only serves values outside the enumeration.
    return "modal";
}

FakePrompter& FakePrompter::answer_button(QMessageBox::StandardButton button)
{
    // Fields not named here keep their defaults; take() looks at the type alone to decide whether
    // an answer fits.
    answers_.push_back({.type = AnswerType::Button, .button = button});
    return *this;
}

FakePrompter& FakePrompter::answer_path(const QString& path)
{
    answers_.push_back({.type = AnswerType::Path, .path = path});
    return *this;
}

FakePrompter& FakePrompter::answer_paths(const QStringList& paths)
{
    answers_.push_back({.type = AnswerType::Paths, .paths = paths});
    return *this;
}

FakePrompter& FakePrompter::answer_dialog(int result)
{
    // Captures the number by value, because the function runs later, when the dialog appears.
    // Calling done() also makes the dialog emit its finished signal, as a real closing would.
    return answer_dialog([result](QDialog& dialog) {
        dialog.done(result);
        return result;
    });
}

FakePrompter& FakePrompter::answer_dialog(DialogAction action)
{
    answers_.push_back({.type = AnswerType::Dialog, .action = std::move(action)});
    return *this;
}

// The first button that matches is clicked, and its slots run before result() is read. The text is
// compared as stored, including a mnemonic "&", so a button labelled "&Save" has to be named that
// way or by its object name. A disabled button ignores the click, which leaves the result
// unchanged.
FakePrompter& FakePrompter::answer_dialog_click(const QString& button)
{
    return answer_dialog([button](QDialog& dialog) {
        for (QAbstractButton* candidate : dialog.findChildren<QAbstractButton*>()) {
            if (candidate->text() == button || candidate->objectName() == button) {
                candidate->click();
                return dialog.result();
            }
        }
        ADD_FAILURE() << "FakePrompter: dialog \"" << dialog.objectName().toStdString()
                      << "\" has no button \"" << button.toStdString() << "\"";
        // Rejects the dialog so that the caller goes on as after a cancel, with the test already
        // marked as failed.
        dialog.reject();
        return static_cast<int>(QDialog::Rejected);
    });
}

// Sets the answered flag on the record, so callers have to call this before they copy the record
// into the call list.
bool FakePrompter::take(AnswerType type, Call& call, Answer& out)
{
    if (answers_.empty()) {
        ADD_FAILURE() << "FakePrompter: unexpected " << describe(call)
                      << " with no answer queued";
        return false;
    }
    // The answer that does not fit stays at the front: it can still serve a later modal of its own
    // kind, but until then every modal of another kind fails as well.
    if (answers_.front().type != type) {
        ADD_FAILURE() << "FakePrompter: " << describe(call)
                      << " appeared, but the next queued answer is for another kind of modal";
        return false;
    }
    out = std::move(answers_.front());
    answers_.pop_front();
    call.answered = true;
    return true;
}

QMessageBox::StandardButton FakePrompter::message(Kind kind, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button)
{
    Call call{.kind = kind, .title = title, .text = text, .buttons = buttons};
    Answer answer;
    const bool ok = take(AnswerType::Button, call, answer);
    calls_.push_back(call);
    if (!ok)
        return safe_button(buttons, default_button);
    // A button that was not offered fails the test but is still returned, so the caller sees
    // exactly what was queued.
    if (!buttons.testFlag(answer.button)) {
        ADD_FAILURE() << "FakePrompter: answered " << describe(call)
                      << " with a button it does not offer";
    }
    return answer.button;
}

// A missing or unfitting answer gives an empty string, which the caller sees just as it sees a
// cancel queued with an empty path.
QString FakePrompter::path_dialog(Kind kind, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    Call call{.kind = kind, .title = caption, .dir = dir, .filter = filter};
    Answer answer;
    const bool ok = take(AnswerType::Path, call, answer);
    calls_.push_back(call);
    return ok ? answer.path : QString();
}

// The parent widget is ignored here and in the other overrides, since nothing is shown on screen.
QMessageBox::StandardButton FakePrompter::information(QWidget*, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton default_button)
{
    return message(Kind::Information, title, text, buttons, default_button);
}

QMessageBox::StandardButton FakePrompter::warning(QWidget*, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button)
{
    return message(Kind::Warning, title, text, buttons, default_button);
}

QMessageBox::StandardButton FakePrompter::critical(QWidget*, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton default_button)
{
    return message(Kind::Critical, title, text, buttons, default_button);
}

QMessageBox::StandardButton FakePrompter::question(QWidget*, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton default_button)
{
    return message(Kind::Question, title, text, buttons, default_button);
}

QString FakePrompter::open_file_name(QWidget*, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    return path_dialog(Kind::OpenFileName, caption, dir, filter);
}

// Has its own answer type, so a single path queued with answer_path does not fit this dialog; even
// one file has to be queued as a list.
QStringList FakePrompter::open_file_names(QWidget*, const QString& caption, const QString& dir,
                                          const QString& filter)
{
    Call call{.kind = Kind::OpenFileNames, .title = caption, .dir = dir, .filter = filter};
    Answer answer;
    const bool ok = take(AnswerType::Paths, call, answer);
    calls_.push_back(call);
    return ok ? answer.paths : QStringList();
}

QString FakePrompter::save_file_name(QWidget*, const QString& caption, const QString& dir,
                                     const QString& filter, const QString& default_suffix)
{
    // Like the real dialog: a name given without a suffix gets the default one.
    QString path = path_dialog(Kind::SaveFileName, caption, dir, filter);
    // An empty path means cancelled and stays empty. With default suffix "pdf", "report" becomes
    // "report.pdf", while "report.v2" stays as it is because "v2" already counts as a suffix.
    if (!path.isEmpty() && !default_suffix.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + default_suffix;
    return path;
}

QString FakePrompter::existing_directory(QWidget*, const QString& caption, const QString& dir)
{
    // Passes an empty filter, as a folder dialog has none to record.
    return path_dialog(Kind::ExistingDirectory, caption, dir, QString());
}

int FakePrompter::exec_dialog(QDialog& dialog)
{
    Call call{.kind = Kind::Dialog, .title = dialog.windowTitle(), .text = dialog.objectName()};
    Answer answer;
    const bool ok = take(AnswerType::Dialog, call, answer);
    // Recorded before the action runs, so a modal opened from inside the action comes later in the
    // call list and takes the next queued answer. The running action was moved out of the queue
    // and is not affected by that.
    calls_.push_back(call);
    if (!ok) {
        dialog.reject();
        return QDialog::Rejected;
    }
    return answer.action(dialog);
}

}  // namespace tessivo::test
