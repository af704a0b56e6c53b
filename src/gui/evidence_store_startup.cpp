#include "gui/evidence_store_startup.h"

#include <QDir>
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

void open_evidence_store(QWidget* splash)
{
    try {
        evidence::init_evidence_db();
    } catch (const evidence::DatabaseError& error) {
        if (error.locked()) {
            if (splash)
                splash->hide();
            prompter().critical(nullptr, DATABASE_LOCKED_TITLE,
                                database_locked_text(evidence::get_evidence_db_path()));
        }
        throw;
    }
}

}  // namespace tessivo::gui
