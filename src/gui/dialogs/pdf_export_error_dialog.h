#pragma once
// The notice of a failed PDF export: a cross, a plain-language headline and
// advice, and the technical message beneath for support (selectable, so it
// can be copied). It replaces the toolkit's critical box for the reports.
#include <QDialog>
#include <QString>

#include <exception>

namespace tessivo::gui {

class Prompter;

class PdfExportErrorDialog : public QDialog {
    Q_OBJECT

public:
    static const QString DEFAULT_HEADLINE;  // "报告未能生成"

    // Texts of the dialog; an empty headline shows DEFAULT_HEADLINE.
    struct Texts {
        QString headline;
        QString detail;
        QString tech_detail;
    };

    explicit PdfExportErrorDialog(QWidget* parent = nullptr, const Texts& texts = {});

    // Words the error with the report's error texts and runs the dialog
    // modally over parent through the prompter. Hides QWidget::show: the
    // dialog is only shown modally.
    static void show(QWidget* parent, const std::exception& error, Prompter& prompts);
};

}  // namespace tessivo::gui
