#pragma once
// Files that are written under a name of their own first and then take
// their final name without ever replacing anything: a staged file held open
// (and locked against other processes) while it is written and until it is
// placed, and the one step that gives it a name only when that name is free.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <system_error>

namespace tessivo::platform {

class StagedFile {
public:
    // Creates path exclusively (never an existing entry) and holds it locked
    // while the object lives. A path that exists gives std::errc::file_exists.
    static std::unique_ptr<StagedFile> create(const QString& path, std::error_code& error);
    // Takes an existing file of an earlier run when no live process holds it:
    // none when it is held, gone or not a plain file.
    static std::unique_ptr<StagedFile> take_abandoned(const QString& path);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const QString& path() const { return path_; }
    // Writes all of data and flushes it to the disk.
    std::error_code write_all(const char* data, qsizetype size);
    std::error_code write_all(const QByteArray& data) { return write_all(data.constData(), data.size()); }
    // Whether path() still names the file this object holds.
    bool still_named() const;

private:
    StagedFile(QString path, int handle);
    QString path_;
    int handle_ = -1;
};

// Gives the file at from the name to, in one step and only when to names
// nothing (no file, folder or link); from is gone afterwards. A name that is
// taken gives std::errc::file_exists and leaves both as they were.
std::error_code place_without_replacing(const QString& from, const QString& to);

// Removes the plain files of folder whose names match pattern and that no
// live process holds (a run still writing one keeps it); returns how many.
// Only for names of this application's own staging pattern.
int remove_abandoned_files(const QString& folder, const QRegularExpression& pattern);

}  // namespace tessivo::platform
