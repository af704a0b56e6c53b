#include "platform/exclusive_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tessivo::platform {

namespace {

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

}  // namespace

StagedFile::StagedFile(QString path, int handle) : path_(std::move(path)), handle_(handle) {}

#ifdef _WIN32

namespace {

// A handle of CreateFileW as a C run-time descriptor, or -1 (the handle then closed).
int descriptor_of(HANDLE handle, int flags)
{
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0)
        ::CloseHandle(handle);
    return descriptor;
}

std::error_code windows_error(DWORD code)
{
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(code), std::system_category()};
}

}  // namespace

// The lock is the open file itself: its sharing leaves others reading it but
// not writing it, while this process may still rename or delete it. Another
// process that asks for it without sharing writes fails for as long as it
// is held.
std::unique_ptr<StagedFile> StagedFile::create(const QString& path, std::error_code& error)
{
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windows_error(::GetLastError());
        return nullptr;
    }
    const int descriptor = descriptor_of(handle, _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        error = last_error();
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<StagedFile>(new StagedFile(path, descriptor));
}

std::unique_ptr<StagedFile> StagedFile::take_abandoned(const QString& path)
{
    // Refused with a sharing violation while a live writer holds it.
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    const int descriptor = descriptor_of(handle, _O_RDONLY | _O_BINARY);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<StagedFile>(new StagedFile(path, descriptor));
}

StagedFile::~StagedFile()
{
    if (handle_ >= 0)
        ::_close(handle_);
}

std::error_code StagedFile::write_all(const char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const int chunk = static_cast<int>(std::min<qsizetype>(size - done, 1 << 30));
        const int written = ::_write(handle_, data + done, static_cast<unsigned>(chunk));
        if (written < 0)
            return last_error();
        done += written;
    }
    if (::_commit(handle_) != 0)
        return last_error();
    return {};
}

bool StagedFile::still_named() const
{
    return QFile::exists(path_);
}

std::error_code place_without_replacing(const QString& from, const QString& to)
{
    if (::MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                      MOVEFILE_WRITE_THROUGH))
        return {};
    return windows_error(::GetLastError());
}

#else

std::unique_ptr<StagedFile> StagedFile::create(const QString& path, std::error_code& error)
{
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        const int handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0) {
            error = last_error();
            return nullptr;
        }
        std::unique_ptr<StagedFile> file(new StagedFile(path, handle));
        if (::flock(handle, LOCK_EX) != 0) {
            error = last_error();
            ::unlink(name.constData());
            return nullptr;
        }
        // Another run clearing abandoned copies may have taken the new file
        // for one of them in the moment before it was locked.
        if (file->still_named()) {
            error.clear();
            return file;
        }
    }
}

std::unique_ptr<StagedFile> StagedFile::take_abandoned(const QString& path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        return nullptr;
    std::unique_ptr<StagedFile> file(new StagedFile(path, handle));
    struct stat held {};
    if (::fstat(handle, &held) != 0 || !S_ISREG(held.st_mode))
        return nullptr;
    // A live run holds its staged files locked until it places them.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    if (!file->still_named())
        return nullptr;
    return file;
}

StagedFile::~StagedFile()
{
    if (handle_ >= 0)
        ::close(handle_);
}

std::error_code StagedFile::write_all(const char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t written = ::write(handle_, data + done, static_cast<size_t>(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        done += written;
    }
    if (::fsync(handle_) != 0)
        return last_error();
    return {};
}

bool StagedFile::still_named() const
{
    struct stat held {};
    struct stat named {};
    return ::fstat(handle_, &held) == 0 && held.st_nlink > 0 &&
           ::lstat(QFile::encodeName(path_).constData(), &named) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

std::error_code place_without_replacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A second name for the complete file, which fails when the name is
    // taken; the staged name goes afterwards.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return {};
    }
    const int link_error = errno;
    if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != ENOSYS && link_error != EMLINK)
        return {link_error, std::generic_category()};
    // File systems without hard links: a rename that never replaces.
#ifdef SYS_renameat2
    constexpr unsigned int NO_REPLACE = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), NO_REPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return last_error();
#endif
    return {link_error, std::generic_category()};
}

#endif

int remove_abandoned_files(const QString& folder, const QRegularExpression& pattern)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        // Taken (locked) first, so that a run still writing it keeps it.
        const std::unique_ptr<StagedFile> abandoned = StagedFile::take_abandoned(path);
        if (abandoned && QFile::remove(path))
            ++removed;
    }
    return removed;
}

}  // namespace tessivo::platform
