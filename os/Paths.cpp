#include "os/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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

#ifdef Q_OS_WIN
namespace {

// The folders of installed programs. Windows may let an administrator write there, or silently redirect the
// writes of an old program to a per-user copy: the files are never kept there.
bool inProgramFiles(const QString &real)
{
    for (const char *name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString root = QDir::fromNativeSeparators(qEnvironmentVariable(name));
        if (root.isEmpty())
            continue;
        const QString canonical = QFileInfo(root).canonicalFilePath();
        const QString base = canonical.isEmpty() ? QDir::cleanPath(root) : canonical;
        if (real.compare(base, Qt::CaseInsensitive) == 0 ||
            real.startsWith(base + QLatin1Char('/'), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool CanKeepFilesIn(const QString &dir)
{
    const QFileInfo info(dir);
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !info.isDir() || inProgramFiles(real))
        return false;
    // Access lists decide on Windows, and QFileInfo does not read them: a file is made, and goes again.
    QTemporaryFile probe(real + QStringLiteral("/velm-write-test-XXXXXX"));
    return probe.open();
}
#else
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
#endif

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
