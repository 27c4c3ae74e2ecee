#include "os/FolderLock.h"
#include "os/PrivateFolder.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#ifdef Q_OS_WIN
#include <QCryptographicHash>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace os {

namespace {
bool folderLocksRefusedForTests = false;
} // namespace

void FolderLock::SetFolderLocksRefusedForTests(bool refused) { folderLocksRefusedForTests = refused; }

#ifdef Q_OS_WIN

namespace {

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString lastError() { return FileReason(int(GetLastError())); }

QString pathKey(const QString &dir)
{
    const QByteArray path = QFileInfo(dir).canonicalFilePath().toLower().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

FolderLock::~FolderLock()
{
    if (mutex_)
        CloseHandle(mutex_);
}

FolderLock::Result FolderLock::take(const QString &dir)
{
    // The folder's identity, from the folder itself: BACKUP_SEMANTICS opens a folder, and the open follows
    // links and junctions to the folder they lead to.
    HANDLE folder =
        CreateFileW(wide(dir).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        error_ = lastError();
        return Result::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(folder, &info);
    if (!known)
        error_ = lastError();
    CloseHandle(folder);
    if (!known)
        return Result::Failed;
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Some network redirectors give every file the index 0: the folder is then told by its full path, in one
    // letter case, so that two folders of such a share never block each other.
    const QString file = index != 0 ? QStringLiteral("%1").arg(index, 16, 16, QLatin1Char('0')) : pathKey(dir);
    identity_ = QStringLiteral("%1-%2").arg(info.dwVolumeSerialNumber, 8, 16, QLatin1Char('0')).arg(file);
    // A kernel object of the session: it goes with the last handle, so with the process however it ends.
    const std::wstring name = L"Local\\Velm-" + identity_.toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) {
        error_ = lastError();
        return Result::Failed;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Result::InUse;
    }
    mutex_ = mutex;
    return Result::Taken;
}

RuntimeFolder UserRuntimeFolder()
{
    // The temporary folder of the user's profile, which only the user (and administrators) may enter.
    const QString path = QDir::tempPath() + QStringLiteral("/velm");
    if (!QDir().mkpath(path))
        return {{}, QStringLiteral("実行時フォルダ %1 を作成できません。").arg(NativePath(path))};
    return {path, {}};
}

QStringList UserRuntimeFolders()
{
    const QString path = QDir::tempPath() + QStringLiteral("/velm");
    return QFileInfo(path).isDir() ? QStringList{path} : QStringList{};
}

bool CreateOwnFile(const QString &path, QString *reason)
{
    DeleteFileW(wide(path).c_str());
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (reason)
            *reason = lastError();
        return false;
    }
    CloseHandle(file);
    return true;
}

bool WriteOwnFile(const QString &path, const QByteArray &bytes)
{
    // OPEN_REPARSE_POINT opens a link itself, which is then refused, instead of the file it leads to.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD written = 0;
    const bool own = GetFileInformationByHandle(file, &info) &&
                     !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                     info.nNumberOfLinks == 1;
    const bool done = own && WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
                      written == DWORD(bytes.size());
    CloseHandle(file);
    return done;
}

#else

namespace {

// Why the folder may not hold the runtime files, checked on the name itself (a link is refused, not followed);
// empty when it may: the user's own folder, which the user may enter and write and no one else may.
QString unsafeFolder(const QByteArray &path)
{
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0)
        return FileReason(errno);
    if (const QString why = NotOwnFolder(st); !why.isEmpty())
        return why;
    if ((st.st_mode & 0777) != 0700)
        return QStringLiteral("モードが %1 です (0700 でなければなりません)").arg(OctalMode(st.st_mode));
    return {};
}

} // namespace

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

namespace {

// Takes the system's lock on the open file: 0, or the error number (EWOULDBLOCK: another holds it).
int lockOpenFile(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// The account of a process, as the system shows it; nothing when it shows none (the process is gone, or the
// system hides others' processes, which it never does for the user's own).
std::optional<uid_t> accountOf(const QByteArray &pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid)));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            bool known = false;
            const uid_t real = uid_t(ids.value(0).toULong(&known));
            const uid_t effective = uid_t(ids.value(1).toULong());
            if (known)
                return real == ::geteuid() ? real : effective;
        }
    return std::nullopt;
}

// The other account that holds the system's lock on the folder st, when every holder of it is a process of
// another account; nothing when one is the user's own, or the holder cannot be told. The system lists each
// lock with the process that took it and the file's device and inode.
std::optional<uid_t> foreignHolder(const struct stat &st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(st.st_ino));
    std::optional<uid_t> other;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"; a waiter's line has "->" after the number.
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != file)
            continue;
        const std::optional<uid_t> account = fields[4] == "0" ? std::nullopt : accountOf(fields[4]);
        if (!account || *account == ::geteuid())
            return std::nullopt;
        other = account;
    }
    return other;
}

// Whether a start of this user holds the lock of the folder in a runtime folder (it found the folder's own lock
// taken by another account): looked for in every runtime folder a start may have used; nothing is made.
bool heldInRuntimeFolders(const QString &identity)
{
    for (const QString &folder : UserRuntimeFolders()) {
        const QByteArray path =
            QFile::encodeName(folder + QStringLiteral("/velm-") + identity + QStringLiteral(".lock"));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st{};
        const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                          ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

} // namespace

FolderLock::Result FolderLock::take(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = FileReason(errno);
        return Result::Failed;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        error_ = FileReason(errno);
        ::close(fd);
        return Result::Failed;
    }
    identity_ = QStringLiteral("%1-%2").arg(quint64(st.st_dev), 0, 16).arg(quint64(st.st_ino), 0, 16);
    // The lock belongs to this open folder, not to the process: a second open, in this process or another,
    // is refused while it lasts. It goes when the folder is closed, and so with the process however it ends.
    const int err = folderLocksRefusedForTests ? EBADF : lockOpenFile(fd);
    if (err == 0) {
        // A Velm of this user that found the folder's lock taken by another account holds its lock in the
        // runtime folder: that one counts too, should the other account have let go since.
        if (heldInRuntimeFolders(identity_)) {
            ::close(fd);
            return Result::InUse;
        }
        fd_ = fd;
        return Result::Taken;
    }
    ::close(fd);
    // Any account that may read the folder may lock it: a lock that only another account's processes hold is
    // not taken for a Velm of this user. The lock in the runtime folder, which only the user may enter, then
    // keeps one Velm per folder; without one the program runs all the same, as another account could otherwise
    // stop it.
    if (err == EWOULDBLOCK) {
        const std::optional<uid_t> other = foreignHolder(st);
        if (!other)
            return Result::InUse;
        notice_ =
            QStringLiteral("データフォルダのロックはほかのユーザー (uid %1) がかけているため使いません。").arg(*other);
        const Result result = takeInRuntimeFolder();
        if (result != Result::Failed)
            return result;
        notice_ +=
            QStringLiteral("実行時フォルダにもロックをかけられないため、二重起動は防げません (%1)。").arg(error_);
        error_.clear();
        return Result::Taken;
    }
    // A network file system (NFS, SMB) may lock no folder: the lock is then taken on a file named after the
    // folder's identity in the runtime folder, which keeps one Velm per folder on this machine.
    if (err == EBADF || err == ENOLCK || err == EINVAL || err == EOPNOTSUPP)
        return takeInRuntimeFolder();
    error_ = FileReason(err);
    return Result::Failed;
}

FolderLock::Result FolderLock::takeInRuntimeFolder()
{
    const RuntimeFolder runtime = UserRuntimeFolder();
    if (runtime.path.isEmpty()) {
        error_ = runtime.problem;
        return Result::Failed;
    }
    const QString path = runtime.path + QStringLiteral("/velm-") + identity_ + QStringLiteral(".lock");
    // Made when missing, never written: only its lock counts.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = QStringLiteral("%1 (%2)").arg(FileReason(errno), NativePath(path));
        return Result::Failed;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        error_ = QStringLiteral("%1 は Velm のロックファイルではありません").arg(NativePath(path));
        return Result::Failed;
    }
    const int err = lockOpenFile(fd);
    if (err == 0) {
        fd_ = fd;
        return Result::Taken;
    }
    ::close(fd);
    if (err == EWOULDBLOCK)
        return Result::InUse;
    error_ = QStringLiteral("%1 (%2)").arg(FileReason(err), NativePath(path));
    return Result::Failed;
}

RuntimeFolder UserRuntimeFolder()
{
    RuntimeFolder chosen;
    // The session's runtime folder, when it is what the XDG rules promise.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString reason = runtime.startsWith('/') ? unsafeFolder(runtime) : QStringLiteral("相対パスです");
        if (reason.isEmpty())
            return {QFile::decodeName(runtime), {}};
        chosen.problem = QStringLiteral("XDG_RUNTIME_DIR の %1 は使いません (%2)。")
                             .arg(NativePath(QFile::decodeName(runtime)), reason);
    }
    // Otherwise a folder of the program's own in the shared temporary folder. Another user may have made one
    // of that name first: it is then refused as it stands, never changed.
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/velm-" + QByteArray::number(::geteuid());
    QString reason;
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        reason = FileReason(errno);
    else
        reason = unsafeFolder(own);
    if (!reason.isEmpty()) {
        chosen.problem +=
            QStringLiteral("実行時フォルダ %1 は使えません (%2)。").arg(NativePath(QFile::decodeName(own)), reason);
        return chosen;
    }
    chosen.path = QFile::decodeName(own);
    return chosen;
}

QStringList UserRuntimeFolders()
{
    // The session's runtime folder, its usual place when the environment does not name it, and Velm's own
    // folder in the temporary folder as this environment and as the default names it.
    const QByteArray uid = QByteArray::number(::geteuid());
    QList<QByteArray> candidates{qgetenv("XDG_RUNTIME_DIR"), "/run/user/" + uid,
                                 QFile::encodeName(QDir::tempPath()) + "/velm-" + uid, "/tmp/velm-" + uid};
    QStringList folders;
    for (const QByteArray &folder : candidates)
        if (folder.startsWith('/') && unsafeFolder(folder).isEmpty())
            folders << QFile::decodeName(folder);
    folders.removeDuplicates();
    return folders;
}

bool CreateOwnFile(const QString &path, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    // unlink() removes a link itself; O_EXCL with O_NOFOLLOW then makes the file only where nothing stands.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        if (reason)
            *reason = FileReason(errno);
        return false;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (reason)
            *reason = FileReason(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool WriteOwnFile(const QString &path, const QByteArray &bytes)
{
    // O_NONBLOCK: a pipe put in the file's place does not hold the program; it is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
    const bool done = own && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    ::close(fd);
    return done;
}

#endif

} // namespace os
