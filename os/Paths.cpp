#include "os/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QStandardPaths>
#include <QTemporaryFile>
#else
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace os {

namespace {
QString execDirForTests;
QString userDataDirForTests;
bool userDataChosen = false;
QString problem;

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

// A copy that the installer put there: it writes installed.txt beside velm.exe and removes it with the
// program. A file, not the install folder's name or a registry value: it holds wherever the installation was
// sent (an organisation may choose another folder), it goes with the program and nothing else, and a
// velm.exe copied out of there for a portable use does not take it along.
bool installedCopy(const QString &real)
{
    return QFileInfo::exists(real + QStringLiteral("/installed.txt"));
}

} // namespace

bool CanKeepFilesIn(const QString &dir)
{
    const QFileInfo info(dir);
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !info.isDir() || inProgramFiles(real) || installedCopy(real))
        return false;
    // Access lists decide on Windows, and QFileInfo does not read them: a file is made, and goes again.
    QTemporaryFile probe(real + QStringLiteral("/velm-write-test-XXXXXX"));
    return probe.open();
}

// Windows: beside velm.exe when a file can be made there, else the user's application-data folder.
QString ExecDir()
{
    const QString beside = execDirForTests.isEmpty() ? QCoreApplication::applicationDirPath() : execDirForTests;
    problem.clear();
    userDataChosen = !CanKeepFilesIn(beside);
    if (!userDataChosen)
        return withSeparator(beside);
    const QString data = userDataDirForTests.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : userDataDirForTests;
    if (!QDir().mkpath(data))
        problem = QStringLiteral("ファイルの保存先のフォルダ %1 を作成できません。管理項目と要件は保存できません。")
                      .arg(QDir::toNativeSeparators(data));
    return withSeparator(data);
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

namespace {

// The user's data folder for Velm, by the XDG base-directory rules; empty when there is no home to put it in.
QString dataFolder(const QByteArray &home, const QByteArray &xdgDataHome)
{
    if (xdgDataHome.startsWith('/'))
        return QFile::decodeName(xdgDataHome) + QStringLiteral("/Velm");
    if (home.startsWith('/'))
        return QFile::decodeName(home) + QStringLiteral("/.local/share/Velm");
    return {};
}

// Makes the folder with its parents; the reason when it cannot be made, empty when it is there.
QString makeFolder(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    QByteArray path;
    for (const QByteArray &part : native.split('/')) {
        if (part.isEmpty())
            continue;
        path += '/' + part;
        struct stat st {};
        if (::stat(path.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return QStringLiteral("%1 はフォルダではありません").arg(QFile::decodeName(path));
            continue;
        }
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

// The folder of the running executable as the system names it.
QByteArray executableFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || n == ssize_t(sizeof buffer))
        return QFile::encodeName(QCoreApplication::applicationDirPath());
    const QByteArray exe(buffer, n);
    return exe.left(std::max<qsizetype>(exe.lastIndexOf('/'), 1));
}

} // namespace

FilesFolder ChooseFilesFolder(const QByteArray &execDir, const QByteArray &home, const QByteArray &xdgDataHome)
{
    FilesFolder chosen;
    const QString beside = QFile::decodeName(execDir);
    QString why;
    if (QFile::encodeName(beside) != execDir)
        why = QStringLiteral("実行ファイルのフォルダ %1 の名前に UTF-8 でないバイトがあるため、そこのファイル (Kanri1 など) "
                             "は使えません (フォルダ名を変えてください)。")
                  .arg(beside);
    else if (CanKeepFilesIn(beside))
        return {withSeparator(beside), false, {}};

    chosen.userData = true;
    const QString data = userDataDirForTests.isEmpty() ? dataFolder(home, xdgDataHome) : userDataDirForTests;
    if (data.isEmpty()) {
        chosen.problem = why + QStringLiteral("ファイルの保存先のフォルダが決められません (HOME が設定されていません)。"
                                              "管理項目と要件は保存できません。");
        return chosen;
    }
    chosen.dir = withSeparator(data);
    if (const QString reason = makeFolder(data); !reason.isEmpty())
        chosen.problem = why + QStringLiteral("ファイルの保存先のフォルダ %1 を作成できません (%2)。"
                                              "管理項目と要件は保存できません。")
                                   .arg(QDir::toNativeSeparators(data), reason);
    else if (!why.isEmpty())
        chosen.problem = why + QStringLiteral("ユーザーのデータフォルダ %1 を使います。").arg(QDir::toNativeSeparators(data));
    return chosen;
}

// Linux: the inputs of the choice, as the system gives them.
static FilesFolder filesFolderOnLinux()
{
    const QByteArray beside = execDirForTests.isEmpty() ? executableFolder() : QFile::encodeName(execDirForTests);
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        // The account's home, as other programs take it when HOME is unset.
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return ChooseFilesFolder(beside, home, qgetenv("XDG_DATA_HOME"));
}

QString ExecDir()
{
    const FilesFolder chosen = filesFolderOnLinux();
    userDataChosen = chosen.userData;
    problem = chosen.problem;
    return chosen.dir;
}
#endif

QString ExecDirProblem() { return problem; }

bool ExecDirIsUserData() { return userDataChosen; }

void SetExecDirForTests(const QString &dir) { execDirForTests = dir; }

void SetUserDataDirForTests(const QString &dir) { userDataDirForTests = dir; }

} // namespace os
