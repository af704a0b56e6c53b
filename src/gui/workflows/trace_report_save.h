#pragma once
// Where a diagnosis report is saved: the save dialog's answer, ".pdf" added
// when missing, and a name the user never confirmed for overwriting taken
// exclusively so that no existing file is replaced.
#include <QString>
#include <exception>
#include <optional>

#include "gui/workflows/safe_file_name.h"  // the proposed report names use it
#include "report/report_file_write.h"

class QWidget;

namespace tessivo::gui {

inline const QString PDF_FILE_FILTER = QStringLiteral("PDF Files (*.pdf)");

struct ReportSaveTarget {
    QString path;
    // The save dialog asked about replacing exactly this path; false when
    // ".pdf" was added afterwards.
    bool overwrite_confirmed = true;
};

// Asks through the prompter; none when the user cancelled.
std::optional<ReportSaveTarget> ask_report_save_target(QWidget* parent, const QString& caption,
                                                       const QString& proposed_name,
                                                       const QString& filter = PDF_FILE_FILTER);

// Writes the locked diagnosis report of markdown to the target and returns
// the path written. A name the user did not confirm for overwriting is
// never replaced: the report takes the first free name of "<stem>.pdf",
// "<stem>_2.pdf", ... once it is complete. Every failure reaches the caller
// as an exception; a failed export leaves no file behind.
QString write_diagnosis_report(const ReportSaveTarget& target, const QString& markdown);
// The box that tells where an exported report went: "保存成功", a blank
// line and the native absolute path of the file written.
inline const QString REPORT_SAVED_TITLE = QStringLiteral("报告已导出");
QString report_saved_text(const QString& written);
// The headline, explanation and technical text of a failed export.
struct ExportFailureTexts {
    QString headline;
    QString detail;
    QString tech;
};
ExportFailureTexts describe_export_failure(const std::exception& failure);
// Where the report of a target goes.
report::ReportDestination report_destination(const ReportSaveTarget& target);

}  // namespace tessivo::gui
