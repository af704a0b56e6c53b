// Revealing a written file: over a private D-Bus session with a stand-in file
// manager, and the fallback that opens the folder when none answers.
#include "support/qt_printers.h"
#include "platform/file_manager.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

// Stands in the global namespace, where QUrl is declared, so that GoogleTest finds it by
// argument-dependent lookup and a failed comparison prints readable URLs.
static void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}

namespace {

using tessivo::platform::reveal_in_file_manager;

// Answers ShowItems like a desktop file manager and records what it was asked.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown() const
    {
        // ShowItems runs in the service thread while the test reads from its own, so the list is
        // copied out under the lock.
        QMutexLocker lock(&mutex_);
        return shown_;
    }

public slots:
    // QtDBus picks the slot by its name and argument types, so the unused second string must stay
    // or a call carrying a string list and a string would no longer arrive here.
    void ShowItems(const QStringList& uris, const QString& /*startup_id*/)
    {
        QMutexLocker lock(&mutex_);
        shown_ << uris;
    }

private:
    mutable QMutex mutex_;
    QStringList shown_;
};

// Records the folders that the fallback opens instead.
class FolderOpenRecorder : public QObject {
    Q_OBJECT
public:
    // Keeps every call in order, so comparing the whole list also catches a folder opened twice.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// A private session bus, so that no real desktop is touched.
class PrivateSessionBus {
public:
    // Each failure returns quietly and leaves address_ empty, which callers check to skip the test
    // or to choose another address. A constructor cannot use GoogleTest's fatal assertions.
    PrivateSessionBus()
    {
        if (!dir_.isValid())
            return;
        const QString config = dir_.filePath("session.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The temporary folder replaces %1, so the daemon creates its socket there and not at a
        // shared place.
        file.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(dir_.path())
                       .toUtf8());
        // Flushes the configuration to disk before the daemon reads it.
        file.close();
        // With --nofork the daemon stays the direct child of this QProcess, so the destructor's
        // kill reaches it; --print-address sends the address to the output read below.
        daemon_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address"});
        if (!daemon_.waitForStarted(5000))
            return;
        // Ends at the first non-empty line, or when a wait brings nothing because five seconds
        // passed or the daemon exited.
        while (address_.isEmpty() && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        // The process has to be gone before the members are destroyed, dir_ with its socket being
        // the last of them.
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QString address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

class RevealInFileManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // The space in the name makes the test cover encoding: the URI must carry it as %20.
        file_ = QDir(folder_.path()).filePath("marked copy_encrypted.png");
        QFile f(file_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // QDesktopServices calls the slot by this name for every file URL in the process, so the
        // fallback lands in recorder_ and opens no real window.
        QDesktopServices::setUrlHandler("file", &recorder_, "open");
    }
    // The handler is process-wide and points at recorder_, so it is removed before the fixture is
    // destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    QTemporaryDir folder_;
    QString file_;
    FolderOpenRecorder recorder_;
};

TEST_F(RevealInFileManager, AsksTheSessionFileManagerToSelectTheFile)
{
    PrivateSessionBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    // The application's session bus is the private one (read on first use).
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    QThread service_thread;
    auto* manager = new StandInFileManager;
    manager->moveToThread(&service_thread);
    service_thread.start();
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "stand-in-file-manager");
    ASSERT_TRUE(service.isConnected());
    // The object is in place before the name is claimed, so nobody can find the service without
    // it.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    EXPECT_TRUE(reveal_in_file_manager(file_));
    EXPECT_EQ(manager->shown(), QStringList{QUrl::fromLocalFile(file_).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(recorder_.opened.isEmpty());

    // The name and object are withdrawn first, so no call can reach the manager while its thread
    // ends. The wait below must finish before the deletion, since the manager belongs to that
    // thread until then.
    service.unregisterService("org.freedesktop.FileManager1");
    service.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("stand-in-file-manager");
    service_thread.quit();
    service_thread.wait();
    delete manager;
}

TEST_F(RevealInFileManager, OpensTheFolderWhenNoFileManagerAnswers)
{
    PrivateSessionBus bus;  // a bus on which nobody offers the service
    // Either address leaves the request unanswered, so this test runs without dbus-daemon too.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            bus.address().isEmpty() ? QByteArray("unix:path=/nonexistent/bus") : bus.address().toUtf8());
    EXPECT_TRUE(reveal_in_file_manager(file_));
    EXPECT_EQ(recorder_.opened, QList<QUrl>{QUrl::fromLocalFile(folder_.path())});
}

TEST_F(RevealInFileManager, PathsThatAreNotCommandsStayData)
{
    // A name that a shell would act on is only ever a file name here.
    const QString odd = QDir(folder_.path()).filePath("a; touch pwned $(id) `x`.png");
    QFile f(odd);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_TRUE(reveal_in_file_manager(odd));
    // The fallback receives the parent folder, so the odd name does not appear in the opened URL
    // at all.
    EXPECT_EQ(recorder_.opened, QList<QUrl>{QUrl::fromLocalFile(folder_.path())});
    EXPECT_FALSE(QFile::exists(QDir(folder_.path()).filePath("pwned")));
}

TEST_F(RevealInFileManager, NothingToShowGivesFalse)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_FALSE(reveal_in_file_manager(""));
    // The parent folder is missing as well, so even the fallback has nothing to open.
    EXPECT_FALSE(reveal_in_file_manager(QDir(folder_.path()).filePath("no/such/folder/file.png")));
    EXPECT_TRUE(recorder_.opened.isEmpty());
}

}  // namespace

#include "file_manager_test.moc"
