/*
 * Puts the application's modal dialogs behind one replaceable object. A caller gets it from
 * prompter(), which returns the installed replacement or else a QtPrompter built on first use. The
 * four message calls differ only in their icon and share plain_text_box, while the file calls go
 * to QFileDialog and exec_dialog runs a dialog the caller has built. The installed pointer is a
 * plain global without a lock, so it belongs to the GUI thread.
 */
#include "gui/prompter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

namespace tessivo::gui {

namespace {

// Null selects the production prompter. The pointer is not owned, so a replacement must stay alive
// until another one, or null, is installed.
Prompter* installed_prompter = nullptr;

QtPrompter& production_prompter()
{
    // Built on the first call rather than at program start, and kept until exit.
    static QtPrompter instance;
    return instance;
}

// A standard message box whose text is always shown as typed: the static
// QMessageBox functions guess rich text from the content, so a server
// message holding markup would be rendered. Buttons and the default button
// are chosen as those functions choose them.
QMessageBox::StandardButton plain_text_box(QMessageBox::Icon icon, QWidget* parent,
                                           const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button)
{
    // The box starts without buttons because they are added singly below, where the role of each
    // can be examined.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    auto* button_box = box.findChild<QDialogButtonBox*>();
    // Each standard button is one bit, so the mask visits them from the lowest to the highest. For
    // Ok | Cancel with no default given, Ok comes first, has the accept role and becomes the
    // default.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint standard = uint(buttons) & mask;
        if (!standard)
            continue;
        QPushButton* button = box.addButton(static_cast<QMessageBox::StandardButton>(standard));
        // The first match stays the default; later buttons are only added.
        if (box.defaultButton())
            continue;
        const bool accept_role =
            button_box && button_box->buttonRole(button) == QDialogButtonBox::AcceptRole;
        if ((default_button == QMessageBox::NoButton && accept_role) ||
            (default_button != QMessageBox::NoButton && standard == uint(default_button)))
            box.setDefaultButton(button);
    }
    // A result of -1 stands for no button and is reported as Cancel, even when Cancel was not
    // among the buttons. Callers must therefore be ready for an answer they did not offer.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

}  // namespace

Prompter::~Prompter() = default;

// The default arguments are declared on Prompter only: prompter().information(parent, title, text)
// compiles, but a call on a QtPrompter object must pass the buttons and the default button too.
QMessageBox::StandardButton QtPrompter::information(QWidget* parent, const QString& title,
                                                    const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button)
{
    return plain_text_box(QMessageBox::Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton QtPrompter::warning(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button)
{
    return plain_text_box(QMessageBox::Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton QtPrompter::critical(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button)
{
    return plain_text_box(QMessageBox::Critical, parent, title, text, buttons, default_button);
}

// With the base class defaults, Yes | No and no default button, neither button has the accept
// role, so plain_text_box sets no default itself.
QMessageBox::StandardButton QtPrompter::question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button)
{
    return plain_text_box(QMessageBox::Question, parent, title, text, buttons, default_button);
}

QString QtPrompter::open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList QtPrompter::open_file_names(QWidget* parent, const QString& caption,
                                        const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString QtPrompter::save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, const QString& default_suffix)
{
    // The static function has no parameter for a suffix, so a dialog is built by hand only when
    // one is wanted. With pdf, a typed name report comes back as report.pdf.
    if (default_suffix.isEmpty())
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile admits a name that does not exist yet, which a save needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    // The empty check also protects constFirst(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtPrompter::existing_directory(QWidget* parent, const QString& caption,
                                       const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

int QtPrompter::exec_dialog(QDialog& dialog)
{
    return dialog.exec();
}

// The choice is made on every call, so a reference kept by a caller would miss a later
// set_prompter.
Prompter& prompter()
{
    return installed_prompter ? *installed_prompter : production_prompter();
}

Prompter* set_prompter(Prompter* replacement)
{
    // The result is null when nothing was installed, and passing it back restores the production
    // prompter. Nested replacements must be undone in reverse order.
    Prompter* previous = installed_prompter;
    installed_prompter = replacement;
    return previous;
}

}  // namespace tessivo::gui
