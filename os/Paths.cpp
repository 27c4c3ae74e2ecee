#include "os/Paths.h"

#include "os/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QStandardPaths>
#include <QTemporaryFile>
#include <string>
#include <windows.h>
#else
#include <algorithm>
#include <cerrno>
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

// Where Linux and Windows differ, each in a small piece: the executable's folder as the system names it, the
// name's bytes as text, the user's data folder, the making of a folder, and whether a folder may hold files.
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

// Windows names files in UTF-16: every name has its bytes in UTF-8, and every name can be opened.
QByteArray folderBytes(const QString &dir) { return dir.toUtf8(); }

QString folderName(const QByteArray &bytes, QString *) { return QString::fromUtf8(bytes); }

QByteArray executableFolder() { return folderBytes(QCoreApplication::applicationDirPath()); }

UserDataFolder userDataFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        return {{}, QStringLiteral("ファイルの保存先のフォルダが決められません (APPDATA が設定されていません)。")};
    return {dir, {}};
}

// Makes the folder with its parents (a share's name as well as a drive's); the reason when it cannot.
QString makeFolder(const QString &dir)
{
    if (QDir().mkpath(dir))
        return {};
    return FileReason(int(GetLastError()));
}

// A copy that the installer put there: it writes installed.txt beside velm.exe and removes it with the
// program. A file, not the install folder's name or a registry value: it holds wherever the installation was
// sent (an organisation may choose another folder), it goes with the program and nothing else, and a
// velm.exe copied out of there for a portable use does not take it along.
bool installedCopy(const QString &real) { return QFileInfo::exists(real + QStringLiteral("/installed.txt")); }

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
#else
namespace {

QByteArray folderBytes(const QString &dir) { return QFile::encodeName(dir); }

// A name whose bytes are no UTF-8 comes back altered from the text: the program could not open it.
QString folderName(const QByteArray &bytes, QString *why)
{
    const QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        *why = QStringLiteral(
                   "実行ファイルのフォルダ %1 の名前に UTF-8 でないバイトがあるため、そこのファイル (Kanri1 など) "
                   "は使えません (フォルダ名を変えてください)。")
                   .arg(name);
    return name;
}

QByteArray executableFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || n == ssize_t(sizeof buffer))
        return folderBytes(QCoreApplication::applicationDirPath());
    const QByteArray exe(buffer, n);
    return exe.left(std::max<qsizetype>(exe.lastIndexOf('/'), 1));
}

UserDataFolder userDataFolder()
{
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        // The account's home, as other programs take it when HOME is unset.
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return XdgDataFolder(home, qgetenv("XDG_DATA_HOME"));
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
        struct stat st{};
        if (::stat(path.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return QStringLiteral("%1 はフォルダではありません").arg(QFile::decodeName(path));
            continue;
        }
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return FileReason(errno);
    }
    return {};
}

} // namespace

UserDataFolder XdgDataFolder(const QByteArray &home, const QByteArray &xdgDataHome)
{
    if (xdgDataHome.startsWith('/'))
        return {QFile::decodeName(xdgDataHome) + QStringLiteral("/Velm"), {}};
    if (home.startsWith('/'))
        return {QFile::decodeName(home) + QStringLiteral("/.local/share/Velm"), {}};
    return {{}, QStringLiteral("ファイルの保存先のフォルダが決められません (HOME が設定されていません)。")};
}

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

FilesFolder ChooseFilesFolder(const QByteArray &execDir, const UserDataFolder &userData)
{
    QString why;
    const QString beside = folderName(execDir, &why);
    if (why.isEmpty() && CanKeepFilesIn(beside))
        return {withSeparator(beside), false, {}};

    FilesFolder chosen;
    chosen.userData = true;
    if (userData.dir.isEmpty()) {
        chosen.problem = why + userData.why + QStringLiteral("管理項目と要件は保存できません。");
        return chosen;
    }
    chosen.dir = withSeparator(userData.dir);
    if (const QString reason = makeFolder(userData.dir); !reason.isEmpty())
        chosen.problem = why + QStringLiteral("ファイルの保存先のフォルダ %1 を作成できません (%2)。"
                                              "管理項目と要件は保存できません。")
                                   .arg(QDir::toNativeSeparators(userData.dir), reason);
    else if (!why.isEmpty())
        chosen.problem =
            why +
            QStringLiteral("ユーザーのデータフォルダ %1 を使います。").arg(QDir::toNativeSeparators(userData.dir));
    return chosen;
}

QString ExecDir()
{
    const QByteArray beside = execDirForTests.isEmpty() ? executableFolder() : folderBytes(execDirForTests);
    const UserDataFolder data =
        userDataDirForTests.isEmpty() ? userDataFolder() : UserDataFolder{userDataDirForTests, {}};
    const FilesFolder chosen = ChooseFilesFolder(beside, data);
    userDataChosen = chosen.userData;
    problem = chosen.problem;
    return chosen.dir;
}

QString ExecDirProblem() { return problem; }

bool ExecDirIsUserData() { return userDataChosen; }

void SetExecDirForTests(const QString &dir) { execDirForTests = dir; }

void SetUserDataDirForTests(const QString &dir) { userDataDirForTests = dir; }

QByteArray NarrowPath(const QString &path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const QByteArray narrow = native.toLocal8Bit();
    if (QString::fromLocal8Bit(narrow) == native)
        return narrow;
    // The short name of the longest part that exists (the file itself may be about to be made), then the rest,
    // which must then be spelt in the code page too.
    QString existing = native, rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('\\'));
        if (cut < 0)
            return {};
        rest = existing.mid(cut) + rest;
        existing.truncate(cut);
    }
    std::wstring wide(MAX_PATH, L'\0');
    const DWORD n = GetShortPathNameW(reinterpret_cast<const wchar_t *>(existing.utf16()), wide.data(), MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    const QString shortened = QString::fromWCharArray(wide.data(), int(n)) + rest;
    const QByteArray result = shortened.toLocal8Bit();
    return QString::fromLocal8Bit(result) == shortened ? result : QByteArray();
#else
    return QFile::encodeName(path);
#endif
}

} // namespace os
