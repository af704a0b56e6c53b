#pragma once
// A Prompter for tests: answers every message box, file dialog and
// application dialog from a queue of "next answers" and records each call.
// It installs itself as the process-wide prompter while it lives.
//
// A call with no answer queued (or with an answer of the wrong kind) is a
// test failure, never a hang: it is recorded, fails the running test and
// gets a safe answer (the box's negative or default button, a cancelled file
// dialog, a rejected dialog). Answers still queued when the fake is
// destroyed fail the test too: a modal that was expected never came.
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "gui/prompter.h"

namespace tessivo::test {

class FakePrompter final : public gui::Prompter {
public:
    enum class Kind {
        Information,
        Warning,
        Critical,
        Question,
        OpenFileName,
        OpenFileNames,
        SaveFileName,
        ExistingDirectory,
        Dialog,
    };

    struct Call {
        Kind kind = Kind::Information;
        QString title = {};   // box title or dialog caption; a dialog's window title
        QString text = {};    // box text; a dialog's object name
        QString dir = {};     // start folder of a file or folder dialog
        QString filter = {};  // name filter of a file dialog
        QMessageBox::StandardButtons buttons = {};
        bool answered = false;  // false: no fitting answer was queued
    };

    // Runs on the dialog in place of exec(); it may click buttons, fill in
    // fields, accept() or reject() it. Its return value is the result code.
    using DialogAction = std::function<int(QDialog&)>;

    FakePrompter();
    ~FakePrompter() override;
    FakePrompter(const FakePrompter&) = delete;
    FakePrompter& operator=(const FakePrompter&) = delete;

    // Queue the next answers, in the order the modals will appear.
    FakePrompter& answer_button(QMessageBox::StandardButton button);  // any message box
    FakePrompter& answer_path(const QString& path);  // open/save file name, folder; "" cancels
    FakePrompter& answer_paths(const QStringList& paths);  // open file names; {} cancels
    FakePrompter& answer_dialog(int result);  // application dialog: done(result)
    FakePrompter& answer_dialog(DialogAction action);
    // Application dialog: clicks its button whose text or object name is
    // `button` and answers with the dialog's result afterwards.
    FakePrompter& answer_dialog_click(const QString& button);

    const std::vector<Call>& calls() const { return calls_; }
    std::size_t pending_answers() const { return answers_.size(); }
    // Drops the queued answers without failing (for a test that stops early).
    void discard_pending_answers() { answers_.clear(); }

    QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton default_button) override;
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title,
                                         const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                         const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, const QString& default_suffix = QString()) override;
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override;
    int exec_dialog(QDialog& dialog) override;

    static const char* kind_name(Kind kind);

private:
    enum class AnswerType { Button, Path, Paths, Dialog };
    struct Answer {
        AnswerType type = AnswerType::Button;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString path = {};
        QStringList paths = {};
        DialogAction action = {};
    };

    QMessageBox::StandardButton message(Kind kind, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button);
    QString path_dialog(Kind kind, const QString& caption, const QString& dir,
                        const QString& filter);
    // Takes the next answer when it is of `type`; otherwise fails the test
    // for `call` and returns false.
    bool take(AnswerType type, Call& call, Answer& out);

    std::deque<Answer> answers_;
    std::vector<Call> calls_;
    gui::Prompter* previous_ = nullptr;
};

}  // namespace tessivo::test
