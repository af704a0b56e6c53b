#pragma once
// A tmpfs of a few kilobytes for tests of a full disk, mounted in a mount
// namespace of the calling thread alone: the rest of the machine never sees
// it, and threads started by the calling thread while it lives (workers) see
// it too. Needs CAP_SYS_ADMIN (root); without it mounted() is false and
// why_not() says why, for a GTEST_SKIP.
//
// Use it from one thread, and let that thread destroy it: the destructor
// unmounts and returns the thread to the namespace it came from.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tessivo::test {

class SmallFileSystem {
public:
    // extra_options go to the tmpfs as they are ("nr_inodes=8" limits the
    // number of files); mount_flags are added to the mount's (MS_RDONLY).
    explicit SmallFileSystem(int size_kib = 64, const QByteArray& extra_options = {},
                             unsigned long mount_flags = 0)
    {
        if (!mount_point_.isValid()) {
            why_not_ = QStringLiteral("no temporary folder for the mount point");
            return;
        }
        original_namespace_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (original_namespace_ < 0) {
            note(QStringLiteral("cannot open /proc/thread-self/ns/mnt"));
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            note(QStringLiteral("cannot enter a mount namespace of its own (unshare)"));
            return;
        }
        in_namespace_ = true;
        // Nothing mounted here may reach the namespace the thread came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            note(QStringLiteral("cannot make the mounts private"));
            return;
        }
        QByteArray options = "size=" + QByteArray::number(size_kib) + "k,mode=0700";
        if (!extra_options.isEmpty())
            options += ',' + extra_options;
        if (::mount("tessivo-test", QFile::encodeName(path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV | mount_flags, options.constData()) != 0) {
            note(QStringLiteral("cannot mount a tmpfs"));
            return;
        }
        mounted_ = true;
    }

    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
        // Refused while a thread started meanwhile still runs; the thread
        // then stays in its copy of the mounts, where the tmpfs is gone.
        if (in_namespace_ && original_namespace_ >= 0)
            ::setns(original_namespace_, CLONE_NEWNS);
        if (original_namespace_ >= 0)
            ::close(original_namespace_);
    }

    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    QString why_not() const { return QStringLiteral("a small file system of its own: ") + why_not_; }
    std::string skip_message() const { return why_not().toStdString(); }

    QString path() const { return mount_point_.path(); }
    QString file(const QString& name) const { return QDir(path()).filePath(name); }

    // Writes a file that takes every byte left; returns its path.
    QString fill(const QString& name = QStringLiteral("filler")) const
    {
        const QString filler = file(name);
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return filler;
        const std::vector<char> block(4096, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        ::close(fd);
        return filler;
    }

    // Creates empty files "spare_1", "spare_2", ... until the file system
    // takes no more; returns their names.
    QStringList use_up_files() const
    {
        QStringList names;
        for (int counter = 1; counter <= 100000; ++counter) {
            const QString name = QStringLiteral("spare_") + QString::number(counter);
            const int fd = ::open(QFile::encodeName(file(name)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                break;
            ::close(fd);
            names.append(name);
        }
        return names;
    }

private:
    void note(const QString& step)
    {
        why_not_ = step + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }

    QTemporaryDir mount_point_;
    QString why_not_;
    int original_namespace_ = -1;
    bool in_namespace_ = false;
    bool mounted_ = false;
};

}  // namespace tessivo::test
