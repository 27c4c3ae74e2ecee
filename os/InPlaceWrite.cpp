#include "os/InPlaceWrite.h"
#include "os/Errors.h"
#include "os/FileState.h"
#include "os/TextFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace os {

using detail::fileMessage;
using detail::syncDir;
using detail::writeFailure;

QString InPlaceCopyPath(const QString &path)
{
    const QFileInfo target(WrittenPath(path));
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".velm-inplace");
}

namespace {

// The last line of a copy, which ties it to the file it was made for: its identity (device and inode), the
// length of the content before the line, and the content's SHA-256.
const QByteArray markTag = "\nvelm-inplace ";
constexpr qsizetype markLongest = 160; // the tag, two 20-digit numbers, a length, a digest and the line end

QByteArray markOf(QByteArrayView content, const QByteArray &identity)
{
    return markTag + identity + ' ' + QByteArray::number(content.size()) + ' ' +
           QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + '\n';
}

// Which file target is now (FileState's identity); "0:0" when there is none.
QByteArray identityOf(const QString &target)
{
    const QByteArray identity = StateAt(target).identity();
    return identity.isEmpty() ? QByteArray("0:0") : identity;
}

} // namespace

QByteArray InPlaceCopyBytes(const QString &path, QByteArrayView content)
{
    const QString target = WrittenPath(path);
    return content.toByteArray() + markOf(content, identityOf(target));
}

namespace detail {

#ifdef Q_OS_UNIX
[[noreturn]] void throwErrno(const QString &what, const QString &path, int errnum)
{
    throw FileError(fileMessage(what, path, FileReason(errnum)));
}

// A descriptor closed on every way out.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The room check of a save of a file with several names, and the copy its in-place write is finished from
// after a crash: the whole new content, with the file's owner and mode, under a name of its own beside the
// file, made afresh (never a file that was there) and flushed to the disk. Returns its path; raises leaving
// nothing behind.
QString writePart(const QString &target, const QByteArray &bytes)
{
    const QString part = InPlaceCopyPath(target) + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    Fd out{::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        throwErrno(QStringLiteral("ファイルを作成できません"), part, errno);
    // The file's mode, less any write of others: a start applies only a copy that no other account could change.
    struct stat st{};
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        ::fchmod(out.fd, st.st_mode & 0755);
    const auto failed = [&](int errnum) {
        ::unlink(partName.constData());
        throwErrno(QStringLiteral("ファイルに書き込めません"), target, errnum);
    };
    const QByteArray mark = markOf(bytes, identityOf(target));
    for (const QByteArrayView piece : {QByteArrayView(bytes), QByteArrayView(mark)}) {
        for (qsizetype done = 0; done < piece.size();) {
            const ssize_t n = ::write(out.fd, piece.data() + done, size_t(piece.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failed(n < 0 ? errno : ENOSPC);
            done += n;
        }
    }
    if (::fsync(out.fd) != 0)
        failed(errno);
    return part;
}

// Gives the complete part the name a start looks for, and makes the rename lasting before the file is
// touched. A crash before leaves only the part, which is never used: the file is still whole then.
void nameCopy(const QString &part, const QString &copy)
{
    // Never over what stands at the name: a copy of the program's own there is refused before (a save waits for
    // the start that finishes it), and anything else is not the program's to replace.
    const QByteArray from = QFile::encodeName(part), to = QFile::encodeName(copy);
    int renamed = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) { // a file system without the flag
        struct stat st{};
        renamed = ::lstat(to.constData(), &st) == 0 ? (errno = EEXIST, -1) : ::rename(from.constData(), to.constData());
    }
    if (renamed != 0) {
        const int errnum = errno;
        ::unlink(QFile::encodeName(part).constData());
        throwErrno(QStringLiteral("ファイルに書き込めません"), copy, errnum);
    }
    syncDir(QFileInfo(copy).absolutePath());
}

// What becomes of the copy when the file was not touched at all (it could not be opened, or the disk has no
// room for what it grows by): a save drops it, as the file stays as it was and the save failed; the finishing
// of a write that a crash cut short keeps it, as the file may be cut.
enum class IfUntouched { DropCopy, KeepCopy };

void removeCopy(const QString &copy);

// Writes bytes over the file itself: the room the file grows by is taken first, so that a full disk stops
// the write before any byte of the file changed; then the bytes, the new end and the flush to the disk. A
// write that stops part way leaves the copy, which the next start writes over the file.
FileState overwrite(const QString &target, const QByteArray &bytes, const QString &copy, IfUntouched ifUntouched)
{
    const auto untouched = [&](int errnum) {
        if (ifUntouched == IfUntouched::DropCopy) {
            try {
                removeCopy(copy);
            } catch (const FileError &) {
                // the failure of the save is what the user is told
            }
        }
        throwErrno(QStringLiteral("ファイルに書き込めません"), target, errnum);
    };
    Fd fd{::open(QFile::encodeName(target).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
    if (fd.fd < 0)
        untouched(errno);
    struct stat st{};
    if (::fstat(fd.fd, &st) != 0)
        untouched(errno);
    if (bytes.size() > st.st_size) {
        if (const int e = ::posix_fallocate(fd.fd, st.st_size, bytes.size() - st.st_size);
            e != 0 && e != EOPNOTSUPP && e != EINVAL) {
            (void)::ftruncate(fd.fd, st.st_size); // whatever was taken is given back: the file is as it was
            untouched(e);
        }
    }
    const auto stopped = [&](int errnum) {
        throw FileError(
            fileMessage(QStringLiteral("ファイルへの書き込みが途中で止まりました"), target, FileReason(errnum)) +
            QStringLiteral("\n新しい内容は %1 にあり、次に起動したときにファイルへ書き直します").arg(NativePath(copy)));
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd.fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            stopped(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::ftruncate(fd.fd, off_t(bytes.size())) != 0 || ::fsync(fd.fd) != 0)
        stopped(errno);
    return StateOfDescriptor(fd.fd); // of the very file written, whatever its names show meanwhile
}

// Removes the copy once the file holds the content, and makes the removal lasting: a copy that came back
// after a power cut would be written over later saves at the next start.
void removeCopy(const QString &copy)
{
    if (::unlink(QFile::encodeName(copy).constData()) != 0 && errno != ENOENT)
        throwErrno(QStringLiteral("ファイルを削除できません"), copy, errno);
    syncDir(QFileInfo(copy).absolutePath());
}
#endif

#ifdef Q_OS_UNIX
// What stands at the name of a copy: nothing, a copy the program made for this file (with its content), or
// something else, with the reason it is not used. A copy is the program's own only when it is a plain file of
// the user's own with one name that no other account may write, and its last line ties it to the file (its
// identity, when the file is there) with the length and digest of what it holds. Only then is it read whole.
struct CopyCheck {
    enum { None, Ours, NotOurs } verdict = None;
    QByteArray content;
    QString reason;
};

CopyCheck checkCopy(const QString &copy, const QString &target)
{
    const auto notOurs = [](const QString &reason) { return CopyCheck{CopyCheck::NotOurs, {}, reason}; };
    const QByteArray name = QFile::encodeName(copy);
    struct stat st{};
    if (::lstat(name.constData(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return notOurs(QStringLiteral("ファイルではありません"));
    if (st.st_uid != ::geteuid())
        return notOurs(QStringLiteral("ほかのユーザー (uid %1) のファイルです").arg(st.st_uid));
    if (st.st_nlink != 1)
        return notOurs(QStringLiteral("ほかの名前があります"));
    if (st.st_mode & 022)
        return notOurs(QStringLiteral("ほかのユーザーが書き込めます"));
    Fd fd{::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat opened{};
    if (fd.fd < 0 || ::fstat(fd.fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
        return notOurs(QStringLiteral("開けません"));
    const qsizetype size = qsizetype(opened.st_size);
    QByteArray tail(std::min(size, markLongest), '\0');
    if (::pread(fd.fd, tail.data(), size_t(tail.size()), off_t(size - tail.size())) != tail.size())
        return notOurs(QStringLiteral("読めません"));
    const qsizetype at = tail.lastIndexOf(markTag);
    const QList<QByteArray> fields =
        at < 0 || !tail.endsWith('\n') ? QList<QByteArray>() : tail.mid(at + markTag.size()).trimmed().split(' ');
    bool known = false;
    const qsizetype length = fields.size() == 3 ? fields[1].toLongLong(&known) : 0;
    if (!known || length != size - (tail.size() - at))
        return notOurs(QStringLiteral("Velm の書いた写しではありません"));
    if (const QByteArray file = StateAt(target).identity(); !file.isEmpty() && file != fields[0])
        return notOurs(QStringLiteral("別のファイルのために書かれた写しです"));
    QByteArray content(length, '\0');
    for (qsizetype done = 0; done < length;) {
        const ssize_t n = ::pread(fd.fd, content.data() + done, size_t(length - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return notOurs(QStringLiteral("読めません"));
        done += n;
    }
    if (QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() != fields[2])
        return notOurs(QStringLiteral("内容が印と合いません"));
    return {CopyCheck::Ours, content, {}};
}
#endif

// A copy of an in-place write that a start could not finish holds a save the file may lack: no save of the
// file goes over or under it (a later start would write the copy over that save). Anything else at the copy's
// name (another account's file, say) is not the program's and stops nothing.
void refuseWhileCopyWaits(const QString &path)
{
#ifdef Q_OS_UNIX
    const QString copy = InPlaceCopyPath(path);
    if (checkCopy(copy, WrittenPath(path)).verdict == CopyCheck::Ours)
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path,
                                    QStringLiteral("書きかけの内容の写し %1 が残っています。"
                                                   "Velm を起動し直すと書き終えます")
                                        .arg(NativePath(copy))));
#else
    Q_UNUSED(path);
#endif
}

// Writes bytes over the file itself, the last step of a save of a file with several names. The whole new
// content is first kept in a copy beside the file (the part the save prepared, or one written now), so that
// a write cut short at any byte (a kill, a power cut) is finished from the copy at the next start
// (FinishInterruptedWrite). Gives the state of the file it wrote.
FileState writeInPlace(const QString &path, const QByteArray &bytes, QString part)
{
#ifdef Q_OS_UNIX
    const QString target = WrittenPath(path);
    const QString copy = InPlaceCopyPath(path);
    nameCopy(part.isEmpty() ? writePart(target, bytes) : part, copy);
    const FileState state = overwrite(target, bytes, copy, IfUntouched::DropCopy);
    removeCopy(copy);
    return state;
#else
    Q_UNUSED(part);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path, file.errorString()));
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.resize(bytes.size()))
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path,
                                    writeFailure(file, std::max<qint64>(written, 0), bytes.size())));
    return StateOf(file);
#endif
}

#ifdef Q_OS_UNIX
// Whether the file has more than one name (a hard link): then it is written in place.
bool hasOtherNames(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}
#endif

} // namespace detail

InterruptedWrite FinishInterruptedWrite(const QString &path)
{
#ifdef Q_OS_UNIX
    using namespace detail;
    const QString copy = InPlaceCopyPath(path);
    const QString target = WrittenPath(path);
    const QByteArray partName = QFile::encodeName(copy + QStringLiteral(".part"));
    struct stat part{};
    if (::lstat(partName.constData(), &part) == 0 && S_ISREG(part.st_mode) && part.st_uid == ::geteuid())
        ::unlink(partName.constData()); // never complete: the file is whole
    const CopyCheck found = checkCopy(copy, target);
    if (found.verdict == CopyCheck::None)
        return {};
    if (found.verdict == CopyCheck::NotOurs)
        return {{},
                QStringLiteral("%1 は Velm の書きかけの写しではないため、使わずにそのまま残します (%2)")
                    .arg(NativePath(copy), found.reason)};
    if (FileExists(target)) {
        overwrite(target, found.content, copy, IfUntouched::KeepCopy);
        removeCopy(copy);
    } else { // the file was removed since: the content of the copy, whole, is the file
        WriteNewFile(target, found.content);
        struct stat st{};
        if (::stat(QFile::encodeName(copy).constData(), &st) == 0)
            ::chmod(QFile::encodeName(target).constData(), st.st_mode & 0777);
        removeCopy(copy);
        syncDir(SaveFolder(target));
    }
    return {QStringLiteral("%1 への書き込みが前回途中で止まっていたため、残っていた写しから書き終えました")
                .arg(NativePath(path)),
            {}};
#else
    Q_UNUSED(path);
    return {};
#endif
}

} // namespace os
