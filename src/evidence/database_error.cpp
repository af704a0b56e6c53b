/*
 * Translates a DatabaseError into a Chinese sentence for the user, testing for a lock first and
 * then sorting by SQLite's primary result code.
 */
#include "evidence/database_error.h"

#include <sqlite3.h>

namespace tessivo::evidence {

QString database_error_reason(const DatabaseError& error)
{
    if (error.locked())
        return QStringLiteral("本地存证库 evidence.db 正被其他程序占用");
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ, 266, becomes 10,
    // SQLITE_IOERR.
    switch (error.sqlite_code() & 0xFF) {
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间不足，本地存证库 evidence.db 无法写入");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return QStringLiteral("本地存证库 evidence.db 无法写入（所在文件夹只读或没有写入权限）");
    case SQLITE_IOERR:
        return QStringLiteral("读写本地存证库 evidence.db 时磁盘出错");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("本地存证库 evidence.db 已损坏");
    default:
        return QStringLiteral("本地存证库 evidence.db 读写失败");
    }
}

}  // namespace tessivo::evidence
