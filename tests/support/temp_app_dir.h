#pragma once
// A temporary application directory for one test: sets TESSIVO_APP_DIR for
// the lifetime of the object and restores the previous value afterwards.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tessivo::test {

class TempAppDir {
public:
    TempAppDir();
    ~TempAppDir();
    TempAppDir(const TempAppDir&) = delete;
    TempAppDir& operator=(const TempAppDir&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes raw bytes to a file below the directory (folders are created).
    QString write_file(const QString& name, const QByteArray& bytes) const;
    QByteArray read_file(const QString& name) const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool had_previous_ = false;
};

// A temporary application directory whose settings point the server and the
// update-check addresses at a closed loopback port: for windows built in a
// test that talks to no server, whose start-up timers must not reach the
// built-in address.
class OfflineAppDir : public TempAppDir {
public:
    static constexpr const char* CLOSED_ADDRESS = "http://127.0.0.1:9";
    OfflineAppDir();
};

}  // namespace tessivo::test
