/*
 * Gives a test its own application directory by pointing TESSIVO_APP_DIR at a fresh temporary
 * folder, and puts the earlier value back on destruction. The variable belongs to the whole
 * process, so objects that overlap must end in reverse order of creation.
 */
#include "support/temp_app_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace tessivo::test {

TempAppDir::TempAppDir()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary application directory");
    // Kept apart from the value, since qgetenv gives an empty array for an unset variable as well
    // as for an empty one.
    had_previous_ = qEnvironmentVariableIsSet("TESSIVO_APP_DIR");
    previous_ = qgetenv("TESSIVO_APP_DIR");
    qputenv("TESSIVO_APP_DIR", QFile::encodeName(dir_.path()));
}

TempAppDir::~TempAppDir()
{
    if (had_previous_)
        qputenv("TESSIVO_APP_DIR", previous_);
    else
        qunsetenv("TESSIVO_APP_DIR");
}

QString TempAppDir::write_file(const QString& name, const QByteArray& bytes) const
{
    const QString target = file(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file " + target.toStdString());
    return target;
}

QByteArray TempAppDir::read_file(const QString& name) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

OfflineAppDir::OfflineAppDir()
{
    write_file(QStringLiteral("config.json"),
               QByteArray("{\n  \"verify_api_url\": \"") + CLOSED_ADDRESS +
                   "\",\n  \"update_check_url\": \"" + CLOSED_ADDRESS + "/api/check_update\"\n}\n");
}

}  // namespace tessivo::test
