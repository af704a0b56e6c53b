/*
 * Links the save dialog to the diagnosis report's PDF export and words the outcome for the user.
 * The dialog's answer becomes a ReportSaveTarget, whose overwrite flag goes on to the writer with
 * the path.
 */
#include "gui/workflows/trace_report_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "gui/prompter.h"
#include "report/diagnosis_report.h"
#include "report/pdf_export_error.h"
#include "report/report_file_write.h"
#include "utils/errors.h"

namespace tessivo::gui {

std::optional<ReportSaveTarget> ask_report_save_target(QWidget* parent, const QString& caption,
                                                       const QString& proposed_name, const QString& filter)
{
    const QString answer = prompter().save_file_name(parent, caption, proposed_name, filter, QStringLiteral("pdf"));
    if (answer.isEmpty())
        return std::nullopt;
    // Compared in lower case, so "a.PDF" is kept as typed. "a" becomes "a.pdf", a name the dialog
    // never asked about, hence false.
    if (answer.toLower().endsWith(QLatin1String(".pdf")))
        return ReportSaveTarget{answer, true};
    return ReportSaveTarget{answer + QStringLiteral(".pdf"), false};
}

report::ReportDestination report_destination(const ReportSaveTarget& target)
{
    return {target.path, target.overwrite_confirmed};
}

QString write_diagnosis_report(const ReportSaveTarget& target, const QString& markdown)
{
    const QString written = report::export_quarvo_diagnosis_pdf(report_destination(target), markdown);
    // A confirmed target is reported under its own path; otherwise the export may have taken a
    // numbered name, so its answer is returned.
    return target.overwrite_confirmed ? target.path : written;
}

QString report_saved_text(const QString& written)
{
    return QStringLiteral("保存成功\n\n") + QDir::toNativeSeparators(QFileInfo(written).absoluteFilePath());
}

ExportFailureTexts describe_export_failure(const std::exception& failure)
{
    const report::PdfExportErrorText texts = report::format_pdf_export_error(failure);
    return {texts.headline, texts.detail, texts.tech_detail};
}

}  // namespace tessivo::gui
