#include "gui/workflows/trace_report_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include "gui/prompter.h"
#include "report/diagnosis_report.h"
#include "report/pdf_export_error.h"
#include "report/report_file_write.h"
#include "utils/errors.h"

namespace tessivo::gui {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 10000;

bool path_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString numbered(const QString& path, int counter)
{
    if (counter == 1)
        return path;
    const QFileInfo info(path);
    QString stem = info.fileName();
    stem.chop(4);  // ".pdf" in whatever case
    return info.dir().filePath(stem + QLatin1Char('_') + QString::number(counter) +
                               info.fileName().right(4));
}

}  // namespace

std::optional<ReportSaveTarget> ask_report_save_target(QWidget* parent, const QString& caption,
                                                       const QString& proposed_name, const QString& filter)
{
    const QString answer = prompter().save_file_name(parent, caption, proposed_name, filter, QStringLiteral("pdf"));
    if (answer.isEmpty())
        return std::nullopt;
    if (answer.toLower().endsWith(QLatin1String(".pdf")))
        return ReportSaveTarget{answer, true};
    return ReportSaveTarget{answer + QStringLiteral(".pdf"), false};
}

QString claim_report_path(const ReportSaveTarget& target)
{
    if (target.overwrite_confirmed)
        return target.path;
    const QString folder = QFileInfo(target.path).absolutePath();
    if (!QDir().mkpath(folder))
        throw IoError(("无法创建目录: " + QDir::toNativeSeparators(folder)).toStdString());
    for (int counter = 1; counter <= MAX_NAME_ATTEMPTS; ++counter) {
        const QString candidate = numbered(target.path, counter);
        if (path_taken(candidate))
            continue;
        QFile file(candidate);
        errno = 0;
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return candidate;
        }
        // A file system without room may refuse even an empty file.
        const QString reason =
            errno == ENOSPC ? QString::fromUtf8(report::DISK_FULL_REASON) : file.errorString();
        if (path_taken(candidate))
            continue;
        throw IoError(("无法创建文件: " + QDir::toNativeSeparators(candidate) + ": " + reason).toStdString());
    }
    throw IoError(("无法创建文件: " + QDir::toNativeSeparators(target.path)).toStdString());
}

void release_claimed_path(const ReportSaveTarget& target, const QString& claimed)
{
    if (target.overwrite_confirmed || claimed.isEmpty())
        return;
    const QFileInfo info(claimed);
    if (info.isFile() && !info.isSymLink() && info.size() == 0)
        QFile::remove(claimed);
}

QString write_diagnosis_report(const ReportSaveTarget& target, const QString& markdown)
{
    const QString path = claim_report_path(target);
    try {
        report::export_quarvo_diagnosis_pdf(path, markdown);
    } catch (...) {
        release_claimed_path(target, path);
        throw;
    }
    return path;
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
