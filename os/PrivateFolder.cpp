/*
 * Works on the files and subfolders of one checked folder, addressed by name. On POSIX the object
 * owns a descriptor of the folder, and the calls go relative to it, so they stay in the folder
 * that was checked even if its path is later renamed or replaced; subfolders are opened through
 * the parent's descriptor with the same check. On Windows the object holds just the path, and each
 * call builds the full path again. Opening, reading, writing and renaming throw FileError on
 * failure, while queries, links and removals answer with a value or stay silent. writeNewFile
 * syncs the file's content; sync() is the separate step for the folder's entries.
 */
#include "os/PrivateFolder.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace os {

namespace {

// Both branches refuse a folder through here, which gives the message one form. Being noreturn, it
// lets openChecked go on without a return after it.
[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw FileError(QStringLiteral("フォルダ %1 は使いません (%2)").arg(NativePath(path), why));
}

} // namespace

QString PrivateFolder::at(const QString &name) const { return path_ + QLatin1Char('/') + name; }

// A symbolic link counts as standing there even when its target is missing, so it reaches Open and
// is refused instead of being taken for an absent folder. If the folder vanishes between the two
// steps, Open throws.
std::optional<PrivateFolder> PrivateFolder::OpenExisting(const QString &path)
{
    if (!PathExists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    return Open(path, false);
}

#ifndef Q_OS_WIN

// Keeps the twelve permission bits and pads to four octal digits: a folder's st_mode of 040757
// becomes 0757.
QString OctalMode(unsigned mode) { return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')); }

// st must come from a call that does not follow links, or the first test can never match. The
// answer is empty for a folder of the effective user; its permission bits are not looked at here.
QString NotOwnFolder(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("シンボリックリンクです");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("フォルダではありません");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("ほかのユーザー (uid %1) のフォルダです").arg(st.st_uid);
    return {};
}

namespace {

QByteArray enc(const QString &name) { return QFile::encodeName(name); }

// Why a folder may not be used, from its own state; empty when it may.
QString refusal(const struct stat &st)
{
    if (const QString why = NotOwnFolder(st); !why.isEmpty())
        return why;
    // Write permission for others refuses the folder, even with the sticky bit: 0777 and 1777
    // fail. 0775 passes, and openChecked then narrows it to 0700.
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("すべてのユーザーが書き込めます (モード %1)").arg(OctalMode(st.st_mode));
    return {};
}

// Opens the folder name relative to dirfd (AT_FDCWD for a path) without following a link, and checks it.
// -1 when nothing stands there.
int openChecked(int dirfd, const QString &name, const QString &shown)
{
    const int fd = ::openat(dirfd, enc(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because the fstatat below overwrites errno, and the reason to report is the one
        // from openat.
        const int errnum = errno;
        struct stat st{};
        // The second look separates an absent name from one that cannot be used, and finds a
        // clearer reason: with O_DIRECTORY a link can fail as "not a directory". When refusal
        // finds nothing wrong, as with the user's own folder at mode 0300, the error of openat is
        // given.
        if (::fstatat(dirfd, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return -1;
            refuse(shown, FileReason(errnum));
        }
        const QString why = refusal(st);
        refuse(shown, why.isEmpty() ? FileReason(errnum) : why);
    }
    struct stat st{};
    // The descriptor is examined, not the name again, so the folder judged is the one that later
    // calls work in.
    if (::fstat(fd, &st) != 0) {
        const int errnum = errno;
        ::close(fd);
        refuse(shown, FileReason(errnum));
    }
    if (const QString why = refusal(st); !why.isEmpty()) {
        ::close(fd);
        refuse(shown, why);
    }
    // A folder that passed with wider or narrower permissions, such as 0755, is brought to 0700.
    // The caller owns the returned descriptor.
    if ((st.st_mode & 0777) != 0700)
        ::fchmod(fd, 0700);
    return fd;
}

} // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
PrivateFolder::PrivateFolder(PrivateFolder &&other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1))
{
}

PrivateFolder &PrivateFolder::operator=(PrivateFolder &&other) noexcept
{
    // Without this test, assigning an object to itself would close the descriptor it goes on
    // using.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PrivateFolder::~PrivateFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

PrivateFolder PrivateFolder::Open(const QString &path, bool create)
{
    // mkdir makes the last level alone, so the parent must exist. EEXIST is no error here:
    // whatever stands at the name is judged by openChecked.
    if (create && ::mkdir(enc(path).constData(), 0700) != 0 && errno != EEXIST)
        throw FileError(QStringLiteral("フォルダを作成できません: %1 (%2)").arg(NativePath(path), FileReason(errno)));
    PrivateFolder folder;
    // Cleaned so that at() can add its slash: "a/b/" becomes "a/b", and at("c") gives "a/b/c".
    folder.path_ = QDir::cleanPath(path);
    folder.fd_ = openChecked(AT_FDCWD, path, path);
    // An absent folder is an error here, while folder() turns the same -1 into an empty result.
    if (folder.fd_ < 0)
        throw FileError(QStringLiteral("フォルダがありません: %1").arg(NativePath(path)));
    return folder;
}

QStringList PrivateFolder::folders() const
{
    QStringList names;
    // closedir closes the descriptor given to fdopendir, so it gets a duplicate and fd_ stays
    // open. The duplicate shares its read position with fd_; without rewinddir a second call would
    // start where the last one ended and find nothing.
    const int fd = ::dup(fd_);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st{};
        // Leaves out links, plain files and folders that folder() would refuse by owner or mode.
        // An entry that disappears during the listing is skipped.
        if (::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && refusal(st).isEmpty())
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return names;
}

// Goes through the parent's descriptor, not its path. With create false an absent folder gives
// nothing; one that stands there but is refused throws in both cases.
std::optional<PrivateFolder> PrivateFolder::folder(const QString &name, bool create) const
{
    if (create && ::mkdirat(fd_, enc(name).constData(), 0700) != 0 && errno != EEXIST)
        throw FileError(
            QStringLiteral("フォルダを作成できません: %1 (%2)").arg(NativePath(at(name)), FileReason(errno)));
    const int fd = openChecked(fd_, name, at(name));
    if (fd < 0)
        return std::nullopt;
    PrivateFolder folder;
    folder.path_ = at(name);
    folder.fd_ = fd;
    return folder;
}

// True for an entry of whatever kind, including a link whose target is missing.
bool PrivateFolder::has(const QString &name) const
{
    struct stat st{};
    return ::fstatat(fd_, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PrivateFolder::hasFile(const QString &name) const
{
    struct stat st{};
    return ::fstatat(fd_, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

QByteArray PrivateFolder::readFile(const QString &name, qint64 limit, bool own) const
{
    const QString shown = at(name);
    // Throws on each call, so the code after a failed check below is not reached.
    const auto unreadable = [&](const QString &why) {
        throw FileError(QStringLiteral("ファイルを読めません: %1 (%2)").arg(NativePath(shown), why));
    };
    // O_NONBLOCK: a pipe in the file's place does not hold the program; it is refused below.
    const int fd = ::openat(fd_, enc(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        unreadable(errno == ELOOP ? QStringLiteral("シンボリックリンクです") : FileReason(errno));
    // Closes the descriptor on the normal return and also when unreadable throws from one of the
    // checks.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        unreadable(FileReason(errno));
    if (!S_ISREG(st.st_mode))
        unreadable(QStringLiteral("ファイルではありません"));
    if (own && st.st_uid != ::geteuid())
        unreadable(QStringLiteral("ほかのユーザー (uid %1) のファイルです").arg(st.st_uid));
    // A negative limit means none. The limit itself is allowed: with 100, a file of 100 bytes is
    // read and one of 101 is refused.
    if (limit >= 0 && st.st_size > limit)
        unreadable(QStringLiteral("%1 バイトを超えています").arg(limit));
    QByteArray bytes;
    // The size seen by fstat bounds the read, so a file that grows meanwhile cannot exceed limit.
    // If it shrinks, read returns 0 early and truncate drops the unfilled rest: 100 expected and
    // 60 read gives 60 bytes.
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unreadable(FileReason(errno));
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Gives permission bits in the form writeNewFile takes as mode. An absent name, a link or a folder
// gives the private default.
int PrivateFolder::fileMode(const QString &name) const
{
    struct stat st{};
    if (::fstatat(fd_, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return 0600;
    return int(st.st_mode & 0777);
}

void PrivateFolder::writeNewFile(const QString &name, const QByteArray &bytes, int mode) const
{
    const QByteArray file = enc(name);
    // O_EXCL requires the name to be free: an existing file or link makes this throw and is left
    // as it was.
    const int fd = ::openat(fd_, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileError(
            QStringLiteral("ファイルを作成できません: %1 (%2)").arg(NativePath(at(name)), FileReason(errno)));
    ::fchmod(fd, mode_t(mode & 0777)); // as asked, whatever the umask
    int errnum = 0;
    // A write may take part of the bytes, so done carries the offset on. A result of 0 sets no
    // errno; it is reported as a full disk, which also ends the loop.
    for (qsizetype done = 0; done < bytes.size() && !errnum;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            errnum = n < 0 ? errno : ENOSPC;
        else
            done += n;
    }
    if (!errnum && ::fsync(fd) != 0)
        errnum = errno;
    ::close(fd);
    // The incomplete file is removed, so the name is free again for another try. errnum was stored
    // before close and unlinkat could change errno.
    if (errnum) {
        ::unlinkat(fd_, file.constData(), 0);
        throw FileError(
            QStringLiteral("ファイルに書き込めません: %1 (%2)").arg(NativePath(at(name)), FileReason(errnum)));
    }
}

// False, with no exception, also when the name is already taken here or the two folders lie on
// different file systems, where hard links cannot be made.
bool PrivateFolder::linkFrom(const PrivateFolder &from, const QString &name) const
{
    // Without AT_SYMLINK_FOLLOW a link gets a second name as a link; only a plain file is linked at all.
    return from.hasFile(name) && ::linkat(from.fd_, enc(name).constData(), fd_, enc(name).constData(), 0) == 0;
}

// A link is removed itself and its target stays. Folders, pipes and other kinds are left alone and
// give false.
bool PrivateFolder::removeFile(const QString &name) const
{
    struct stat st{};
    if (::fstatat(fd_, enc(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return false;
    return ::unlinkat(fd_, enc(name).constData(), 0) == 0;
}

// AT_REMOVEDIR makes this an rmdir, which fails on a folder with entries; that failure is not
// reported.
void PrivateFolder::removeEmptyFolder(const QString &name) const
{
    ::unlinkat(fd_, enc(name).constData(), AT_REMOVEDIR);
}

// Both names are resolved in this folder. renameat replaces an empty folder standing at to and
// fails on one with entries; the Windows branch fails whenever to exists.
void PrivateFolder::rename(const QString &from, const QString &to) const
{
    if (::renameat(fd_, enc(from).constData(), fd_, enc(to).constData()) != 0)
        throw FileError(
            QStringLiteral("フォルダの名前を変えられません: %1 (%2)").arg(NativePath(at(from)), FileReason(errno)));
}

// Makes new, renamed and removed entries durable, which the fsync of a file's own descriptor need
// not do.
void PrivateFolder::sync() const { ::fsync(fd_); }

#else

namespace {

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

DWORD attributes(const QString &path) { return GetFileAttributesW(wide(path).c_str()); }

// INVALID_FILE_ATTRIBUTES has all bits set, the reparse bit among them, so without the first test
// an absent name would look like a link.
bool isLink(DWORD attr) { return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT); }

// Why a folder may not be used; empty when it may. A link or a junction is never followed.
QString refusal(const QString &path)
{
    const DWORD attr = attributes(path);
    if (attr == INVALID_FILE_ATTRIBUTES)
        return FileReason(int(GetLastError()));
    // Tested before the folder attribute because a junction carries both. GetFileAttributesW
    // describes the link itself, not its target.
    if (isLink(attr))
        return QStringLiteral("リンクです");
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY))
        return QStringLiteral("フォルダではありません");
    return {};
}

// Makes a folder whose access list names the user alone (protected from what its parent passes down).
bool makePrivateFolder(const QString &path)
{
    QString sddl;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // The first call has no buffer and just stores the needed size; the second fills a buffer
        // of that size.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray buffer(qsizetype(size), '\0');
        LPWSTR sid = nullptr;
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
            // Full access for the user's SID; OICI passes it on to files and folders made inside
            // later.
            sddl = QStringLiteral("D:P(A;OICI;FA;;;%1)").arg(QString::fromWCharArray(sid));
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (!sddl.isEmpty() && ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<LPCWSTR>(sddl.utf16()),
                                                                                SDDL_REVISION_1, &descriptor, nullptr))
        security.lpSecurityDescriptor = descriptor;
    // A folder that already exists counts as made, like EEXIST in the POSIX branch; Open checks it
    // afterwards with refusal.
    const bool made = CreateDirectoryW(wide(path).c_str(), descriptor ? &security : nullptr) ||
                      GetLastError() == ERROR_ALREADY_EXISTS;
    if (descriptor)
        LocalFree(descriptor);
    return made;
}

} // namespace

// There is no handle to hand over on Windows: the path is the whole state.
PrivateFolder::PrivateFolder(PrivateFolder &&other) noexcept : path_(std::move(other.path_)) {}

PrivateFolder &PrivateFolder::operator=(PrivateFolder &&other) noexcept
{
    path_ = std::move(other.path_);
    return *this;
}

PrivateFolder::~PrivateFolder() = default;

PrivateFolder PrivateFolder::Open(const QString &path, bool create)
{
    if (create && !makePrivateFolder(path))
        throw FileError(
            QStringLiteral("フォルダを作成できません: %1 (%2)").arg(NativePath(path), FileReason(int(GetLastError()))));
    // An absent folder is refused here too, since refusal gives the system's reason when the
    // attributes cannot be read.
    if (const QString why = refusal(path); !why.isEmpty())
        refuse(path, why);
    PrivateFolder folder;
    folder.path_ = QDir::cleanPath(path);
    return folder;
}

QStringList PrivateFolder::folders() const
{
    QStringList names;
    // Hidden folders are asked for explicitly, as entryList omits them otherwise. The listing can
    // contain links to folders, which refusal filters out.
    for (const QString &name : QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (refusal(at(name)).isEmpty())
            names << name;
    return names;
}

std::optional<PrivateFolder> PrivateFolder::folder(const QString &name, bool create) const
{
    // Asked before Open, which would throw for an absent folder instead of giving nothing.
    if (!create && attributes(at(name)) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return Open(at(name), create);
}

bool PrivateFolder::has(const QString &name) const { return attributes(at(name)) != INVALID_FILE_ATTRIBUTES; }

bool PrivateFolder::hasFile(const QString &name) const
{
    const DWORD attr = attributes(at(name));
    return attr != INVALID_FILE_ATTRIBUTES && !isLink(attr) && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

QByteArray PrivateFolder::readFile(const QString &name, qint64 limit, bool) const
{
    const QString shown = at(name);
    if (!hasFile(name))
        throw FileError(QStringLiteral("ファイルを読めません: %1 (%2)")
                            .arg(NativePath(shown), QStringLiteral("ファイルではありません")));
    QFile file(shown);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("ファイルを読めません: %1 (%2)").arg(NativePath(shown), file.errorString()));
    if (limit >= 0 && file.size() > limit)
        throw FileError(QStringLiteral("ファイルを読めません: %1 (%2)")
                            .arg(NativePath(shown), QStringLiteral("%1 バイトを超えています").arg(limit)));
    return file.readAll();
}

// Windows has no such mode bits to read; the constant satisfies callers, and writeNewFile here
// ignores the mode it is given.
int PrivateFolder::fileMode(const QString &) const { return 0600; }

void PrivateFolder::writeNewFile(const QString &name, const QByteArray &bytes, int) const
{
    WriteNewFile(at(name), bytes);
}

bool PrivateFolder::linkFrom(const PrivateFolder &from, const QString &name) const
{
    return from.hasFile(name) && HardLink(from.at(name), at(name));
}

bool PrivateFolder::removeFile(const QString &name) const
{
    // A link to a file is deleted as a link. A junction or a link to a folder carries the folder
    // attribute and is left alone.
    const DWORD attr = attributes(at(name));
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return DeleteFileW(wide(at(name)).c_str()) != 0;
}

void PrivateFolder::removeEmptyFolder(const QString &name) const { RemoveDirectoryW(wide(at(name)).c_str()); }

void PrivateFolder::rename(const QString &from, const QString &to) const
{
    // With no flags the move neither replaces an existing name nor copies to another volume.
    if (!MoveFileExW(wide(at(from)).c_str(), wide(at(to)).c_str(), 0))
        throw FileError(QStringLiteral("フォルダの名前を変えられません: %1 (%2)")
                            .arg(NativePath(at(from)), FileReason(int(GetLastError()))));
}

void PrivateFolder::sync() const {}

#endif

} // namespace os
