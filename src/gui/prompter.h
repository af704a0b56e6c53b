#pragma once
// Every modal question the application asks goes through one Prompter: the
// toolkit's message boxes, the file and folder dialogs and the application's
// own dialogs. Production code calls prompter(); tests install a fake that
// answers from a queue, so that no test ever waits on a real modal window.
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace tessivo::gui {

class Prompter {
public:
    virtual ~Prompter();

    virtual QMessageBox::StandardButton information(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) = 0;
    virtual QMessageBox::StandardButton warning(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) = 0;
    virtual QMessageBox::StandardButton critical(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) = 0;
    virtual QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) = 0;

    // File and folder dialogs; an empty result (or list) means cancelled.
    virtual QString open_file_name(QWidget* parent, const QString& caption,
                                   const QString& dir, const QString& filter) = 0;
    virtual QStringList open_file_names(QWidget* parent, const QString& caption,
                                        const QString& dir, const QString& filter) = 0;
    // default_suffix (e.g. "pdf") is added by the dialog to a name typed
    // without one, before it asks whether to replace an existing file.
    virtual QString save_file_name(QWidget* parent, const QString& caption,
                                   const QString& dir, const QString& filter,
                                   const QString& default_suffix = QString()) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption,
                                       const QString& dir) = 0;

    // Runs one of the application's own dialogs modally and returns its
    // result code (QDialog::Accepted, QDialog::Rejected or a done() code).
    // The dialog's own state (what the user chose) is read by the caller
    // afterwards, as after QDialog::exec().
    virtual int exec_dialog(QDialog& dialog) = 0;
};

// The production prompter: the real QMessageBox, QFileDialog and exec().
class QtPrompter final : public Prompter {
public:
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
};

// The process-wide prompter: the one installed last, else a QtPrompter.
Prompter& prompter();
// Installs `replacement` (nullptr: back to the production prompter) and
// returns the one it replaces, so that a test can put it back. GUI thread only.
Prompter* set_prompter(Prompter* replacement);

}  // namespace tessivo::gui
