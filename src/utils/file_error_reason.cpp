/*
 * Turns the error of a file operation into a short Chinese reason. The texts stand in one switch
 * over errno values; the other two overloads only work out a number and pass it on. Both pass 0
 * for an error they cannot identify, which ends in the general reason.
 */
#include "utils/file_error_reason.h"

#include <QtGlobal>

#include <cerrno>

namespace tessivo::utils {

namespace {

// The error numbers with a reason of their own. Qt's file classes word
// their errors with qt_error_string(), whose text for each of these numbers
// is what file_error_reason_of_text() looks for.
constexpr int KNOWN_ERRORS[] = {
    EACCES, EPERM,  EROFS, ENOSPC, ENOENT, ENOTDIR, EISDIR, EEXIST, ENAMETOOLONG,
    EMFILE, ENFILE, EIO,   EBUSY,  ETXTBSY, EFBIG,  ELOOP,
#ifdef EDQUOT
    EDQUOT,
#endif
};

}  // namespace

QString file_error_reason(int error_number, FileAccess access)
{
    // A case added here must also be listed in KNOWN_ERRORS, or the lookup by text cannot find it.
    switch (error_number) {
    case EACCES:
    case EPERM:
        return access == FileAccess::Write ? QStringLiteral("没有写入权限") : QStringLiteral("没有读取权限");
    case EROFS:
        return QStringLiteral("只读文件系统");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完");
#endif
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项是文件而不是文件夹");
    case EISDIR:
        return QStringLiteral("该路径是一个文件夹");
    case EEXIST:
        return QStringLiteral("已有同名的文件或文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名或路径过长");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("同时打开的文件过多");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被其他程序占用");
    case EFBIG:
        return QStringLiteral("文件超出文件系统允许的大小");
    case ELOOP:
        return QStringLiteral("符号链接层数过多");
    default:
        break;
    }
    return QStringLiteral("系统错误");
}

QString file_error_reason(const std::error_code& code, FileAccess access)
{
    // Raw system values differ by platform: on Windows, access denied is 5, which as an errno
    // would read as EIO. The portable condition turns it into EACCES.
    const std::error_condition condition = code.default_error_condition();
    if (condition.category() == std::generic_category())
        return file_error_reason(condition.value(), access);
    return file_error_reason(0, access);
}

QString file_error_reason_of_text(const QString& system_text, FileAccess access)
{
    const QString text = system_text.trimmed();
    if (!text.isEmpty()) {
        // The match is exact, so the text must be in the language that qt_error_string() uses now.
        for (const int number : KNOWN_ERRORS)
            if (qt_error_string(number) == text)
                return file_error_reason(number, access);
    }
    return file_error_reason(0, access);
}

}  // namespace tessivo::utils
