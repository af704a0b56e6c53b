#include "gui/workers/claimed_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "utils/errors.h"
#include "utils/file_error_reason.h"

namespace tessivo::gui::detail {

bool path_entry_exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString claim_free_path(const std::function<QString(qint64 counter)>& name_of,
                        const std::function<void(const QString&)>& before_claim)
{
    for (qint64 counter = 1;; ++counter) {
        const QString candidate = name_of(counter);
        if (path_entry_exists(candidate))
            continue;
        if (before_claim)
            before_claim(candidate);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return candidate;
        }
        // Taken since the check: try the next number. Anything else is a real failure.
        if (path_entry_exists(candidate))
            continue;
        const QString reason = utils::file_error_reason_of_text(file.errorString(), utils::FileAccess::Write);
        throw IoError((QStringLiteral("无法创建输出文件 ") + QDir::toNativeSeparators(candidate) +
                       QStringLiteral("：") + reason).toStdString(),
                      file.errorString().toStdString());
    }
}

void remove_unused_claim(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink() && info.size() == 0)
        QFile::remove(path);
}

}  // namespace tessivo::gui::detail
