#include "os/Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace os {

namespace {
QString overrideDir;
}

QString ExecDir()
{
    QString dir = overrideDir.isEmpty() ? QCoreApplication::applicationDirPath() : overrideDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void SetExecDirForTests(const QString &dir) { overrideDir = dir; }

} // namespace os
