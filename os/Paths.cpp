#include "os/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace os {

namespace {
QString execDirForTests;
QString userDataDirForTests;
bool userDataChosen = false;

QString withSeparator(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

bool CanKeepFilesIn(const QString &dir)
{
    const QFileInfo info(dir);
    // Through symbolic links: /bin is /usr/bin on merged systems.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !info.isDir())
        return false;
    if (real == QLatin1String("/usr") || real.startsWith(QLatin1String("/usr/")))
        return false;
    // Asks the system (access(2) on Unix), which knows about groups, access lists and read-only mounts.
    return info.isWritable();
}

QString ExecDir()
{
    const QString beside = execDirForTests.isEmpty() ? QCoreApplication::applicationDirPath() : execDirForTests;
    userDataChosen = !CanKeepFilesIn(beside);
    if (!userDataChosen)
        return withSeparator(beside);
    const QString data = userDataDirForTests.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : userDataDirForTests;
    // A folder that cannot be made shows up at the first write, as any folder that cannot be written.
    QDir().mkpath(data);
    return withSeparator(data);
}

bool ExecDirIsUserData() { return userDataChosen; }

void SetExecDirForTests(const QString &dir) { execDirForTests = dir; }

void SetUserDataDirForTests(const QString &dir) { userDataDirForTests = dir; }

} // namespace os
