/*
 * Registers a program to start at logon, tells whether it is registered and takes the registration
 * away, with one implementation for Windows and one for other systems chosen at compile time.
 * Outside Windows the entry is a text file, and writing and checking build its Exec line with the
 * same function, so the check is a plain text comparison. On Windows the entry is a shell link
 * written and read through COM. Nothing is remembered between calls; the file system is the only
 * state. A failed change throws FileError, while a check that cannot read the entry answers false.
 */
#include "Autostart.h"
#include "Errors.h"
#include "OwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <iterator>

#ifdef Q_OS_WIN
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace os {

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &why)
{
    throw FileError(what + QStringLiteral(": ") + QDir::toNativeSeparators(path) + QStringLiteral(" (") + why +
                    QLatin1Char(')'));
}

} // namespace

QString AutostartExecLine(const QString &program)
{
    // Inside double quotes, ", `, $ and \ take a backslash; then the file's own escape doubles every backslash,
    // and % stands doubled for the field codes.
    QString quoted;
    // The order of the passes matters: a$b becomes a\$b here and a\\$b after the doubling below,
    // and a single backslash in the path ends as four.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QStringLiteral("Exec=\"") + quoted + QLatin1Char('"');
}

#ifndef Q_OS_WIN

namespace {

QString autostartFolder()
{
    // An unset, empty or relative value falls back to ~/.config, so the entry never depends on the
    // working directory.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QByteArray entryBytes(const QString &program)
{
    return (QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Velm\n"
                           "Comment=ログオン時に Velm を起動 (Velm のメニュー「ログオン時に起動」で外せます)\n") +
            AutostartExecLine(program) +
            QStringLiteral("\nTerminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n"))
        .toUtf8();
}

// A new file beside the entry, opened without following a link and private from its creation, written and
// synced, then renamed over the entry's name: a link standing there is replaced, not written through.
} // namespace

QString AutostartPath() { return autostartFolder() + QStringLiteral("/velm.desktop"); }

bool AutostartOn(const QString &program)
{
    // Read only from a file of its own at the name: a link there is no entry of Velm's.
    const QByteArray path = QFile::encodeName(AutostartPath());
    // With O_NOFOLLOW the open fails when the name itself is a link, which then counts as not
    // registered.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QFile file;
    // Once this open succeeds the QFile owns the descriptor and closes it; on failure it must be
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QString exec = AutostartExecLine(program);
    // Reads at most 64 KiB, so an Exec line beyond that is not found. Trimming lets a line ending
    // in CR match too.
    for (const QByteArray &line : file.read(64 * 1024).split('\n'))
        if (QString::fromUtf8(line).trimmed() == exec)
            return true;
    return false;
}

void SetAutostart(const QString &program, bool on)
{
    const QString path = AutostartPath();
    if (!on) {
        // An entry that is already absent counts as removed, so switching off twice is no error.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            fail(QStringLiteral("自動起動の登録を消せません"), path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (!QDir().mkpath(autostartFolder()))
        fail(QStringLiteral("自動起動のフォルダーを作れません"), autostartFolder(), QStringLiteral("mkdir"));
    SaveOwnFile(path, entryBytes(program), QStringLiteral("自動起動の登録を書けません"));
}

#else

namespace {

QString startupFolder()
{
    PWSTR folder = nullptr;
    QString path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &folder)))
        path = QString::fromWCharArray(folder);
    // The buffer is the caller's to free whether or not the call succeeded; freeing null does
    // nothing.
    CoTaskMemFree(folder);
    return path;
}

// COM for the calling thread, as long as the object lives.
struct Com {
    // A thread that already has COM in this mode gives S_FALSE, which counts as success and still
    // needs its CoUninitialize. One set up in another mode gives a failure, and must not be
    // uninitialized here.
    bool started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ~Com()
    {
        if (started)
            CoUninitialize();
    }
};

} // namespace

QString AutostartPath() { return QDir(startupFolder()).filePath(QStringLiteral("Velm.lnk")); }

bool AutostartOn(const QString &program)
{
    const QString path = AutostartPath();
    if (!QFileInfo(path).isFile())
        return false;
    // Declared before the interface pointers are obtained and destroyed on return, so COM outlasts
    // their Release calls.
    Com com;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return false;
    bool on = false;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        wchar_t target[MAX_PATH * 4] = {};
        if (SUCCEEDED(
                file->Load(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), STGM_READ)) &&
            SUCCEEDED(link->GetPath(target, int(std::size(target)), nullptr, SLGP_RAWPATH)))
            on = QFileInfo(QString::fromWCharArray(target)) == QFileInfo(program);
        file->Release();
    }
    link->Release();
    return on;
}

void SetAutostart(const QString &program, bool on)
{
    const QString path = AutostartPath();
    if (!on) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            fail(QStringLiteral("自動起動の登録を消せません"), path, QStringLiteral("DeleteFile"));
        return;
    }
    Com com;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        fail(QStringLiteral("自動起動の登録を書けません"), path, QStringLiteral("IShellLink"));
    // Named variables keep the text alive while the link reads the pointers from utf16().
    const QString native = QDir::toNativeSeparators(program);
    const QString folder = QDir::toNativeSeparators(QFileInfo(program).absolutePath());
    link->SetPath(reinterpret_cast<const wchar_t *>(native.utf16()));
    link->SetWorkingDirectory(reinterpret_cast<const wchar_t *>(folder.utf16()));
    IPersistFile *file = nullptr;
    // Starts as a failure so that a missing IPersistFile is reported like a failed save.
    HRESULT saved = E_FAIL;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        saved = file->Save(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), TRUE);
        file->Release();
    }
    // Released before the result is tested, because fail throws and would skip it.
    link->Release();
    if (FAILED(saved))
        fail(QStringLiteral("自動起動の登録を書けません"), path, QStringLiteral("IPersistFile::Save"));
}

#endif

} // namespace os
