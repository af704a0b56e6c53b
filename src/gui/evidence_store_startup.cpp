/*
 * Opens the evidence database at start-up and, when that fails, tells the user why and passes the
 * exception on. The catch block works in a fixed order: it removes an empty file left by this
 * attempt, hides the splash window, shows one of the two texts and rethrows, so the caller still
 * has to handle the failure.
 */
#include "gui/evidence_store_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "evidence/database_error.h"
#include "evidence/evidence_db.h"
#include "gui/prompter.h"

namespace tessivo::gui {

QString database_locked_text(const QString& path)
{
    return QStringLiteral("存证数据库正被其他程序占用，无法打开：\n") + QDir::toNativeSeparators(path) +
           QStringLiteral("\n\n可能已有另一个 Tessivo 正在运行。请先关闭它（或等待其操作完成），再重新启动本程序。");
}

QString database_unusable_text(const QString& path, const QString& reason)
{
    return QStringLiteral("无法创建或写入存证数据库：\n") + QDir::toNativeSeparators(path) +
           QStringLiteral("\n\n原因：") + reason + QStringLiteral("\n\n应用程序文件夹：") +
           QDir::toNativeSeparators(QFileInfo(path).absolutePath()) +
           QStringLiteral("\n\n请确认该文件夹所在磁盘有剩余空间且允许写入，然后重新启动本程序。");
}

void open_evidence_store(QWidget* splash)
{
    QString path;
    // True until checked: if finding the path throws, nothing is deleted.
    bool existed = true;
    try {
        path = evidence::get_evidence_db_path();
        // Checked before init_evidence_db, which may create the file and so hide whether it was
        // there.
        existed = QFileInfo::exists(path);
        evidence::init_evidence_db();
    } catch (const std::exception& error) {
        // A database this attempt created but could not fill goes again: an
        // empty file would look like a store at the next start.
        if (!existed && !path.isEmpty() && QFileInfo(path).isFile() && QFileInfo(path).size() == 0) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        // Hidden so that it cannot cover the message box.
        if (splash)
            splash->hide();
        const auto* database = dynamic_cast<const evidence::DatabaseError*>(&error);
        const QString shown = path.isEmpty() ? QStringLiteral("evidence.db") : path;
        if (database && database->locked())
            prompter().critical(nullptr, DATABASE_LOCKED_TITLE, database_locked_text(shown));
        else
            prompter().critical(nullptr, DATABASE_LOCKED_TITLE,
                                database_unusable_text(shown, database ? evidence::database_error_reason(*database)
                                                                       : QString::fromUtf8(error.what())));
        // Rethrows the original exception with its own type.
        throw;
    }
}

}  // namespace tessivo::gui
