#include "gui/prompter.h"

#include <QDialog>
#include <QFileDialog>

namespace tessivo::gui {

namespace {

Prompter* installed_prompter = nullptr;

QtPrompter& production_prompter()
{
    static QtPrompter instance;
    return instance;
}

}  // namespace

Prompter::~Prompter() = default;

QMessageBox::StandardButton QtPrompter::information(QWidget* parent, const QString& title,
                                                    const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button)
{
    return QMessageBox::information(parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton QtPrompter::warning(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button)
{
    return QMessageBox::warning(parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton QtPrompter::critical(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button)
{
    return QMessageBox::critical(parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton QtPrompter::question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button)
{
    return QMessageBox::question(parent, title, text, buttons, default_button);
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
                                   const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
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

Prompter& prompter()
{
    return installed_prompter ? *installed_prompter : production_prompter();
}

Prompter* set_prompter(Prompter* replacement)
{
    Prompter* previous = installed_prompter;
    installed_prompter = replacement;
    return previous;
}

}  // namespace tessivo::gui
