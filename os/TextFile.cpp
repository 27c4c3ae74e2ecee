#include "os/TextFile.h"
#include "os/CodePage.h"
#include "os/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#ifdef Q_OS_UNIX
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QDeadlineTimer>
#include <QThread>
#include <windows.h>
#endif

namespace os {

namespace {

QString fileMessage(const QString &what, const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2 (%3)").arg(what, NativePath(path), FileReason(reason, path));
}

QString checked(QString text, bool lossy, Fidelity fidelity, const QString &path)
{
    if (lossy && fidelity == Fidelity::Exact)
        throw FileError(fileMessage(QStringLiteral("文字コードとして読めないバイトがあるため書き換えられません"), path,
                                    QStringLiteral("文字コードにないバイト列")));
    return text;
}

} // namespace

namespace {

// Something that is not a file stands where a file is read: it is never taken for a missing file.
[[noreturn]] void throwNotAFile(const QString &path, const QFileInfo &info)
{
    throw FileError(fileMessage(QStringLiteral("ファイルを開けません"), path,
                                info.isDir() ? QStringLiteral("ファイルの場所にフォルダがあります")
                                             : QStringLiteral("ファイルではありません")));
}

} // namespace

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throwNotAFile(path, info);
    return info.exists();
}

bool PathExists(const QString &path) { return QFileInfo::exists(path); }

QString NativePath(const QString &path) { return QDir::toNativeSeparators(path); }

QString Decode(QByteArrayView bytes, bool *lossy) { return DecodeCodePage(bytes, lossy); }

QByteArray Encode(const QString &text)
{
    QString bad;
    QByteArray bytes = EncodeCodePage(text, &bad);
    if (!bad.isEmpty())
        throw EncodingError(QStringLiteral("保存できない文字があります:") + bad);
    return bytes;
}

QByteArray EncodeLines(const QStringList &lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return Encode(text);
}

namespace {

void openForReading(QFile &file)
{
    const QString path = file.fileName();
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        throwNotAFile(path, info);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(fileMessage(QStringLiteral("ファイルを開けません"), path, file.errorString()));
}

[[noreturn]] void throwNotRead(const QFile &file)
{
    throw FileError(fileMessage(QStringLiteral("ファイルを読めません"), file.fileName(), file.errorString()));
}

} // namespace

QByteArray ReadAll(const QString &path, FileState *state)
{
    QFile file(path);
    openForReading(file);
    const FileState before = state ? StateOf(file) : FileState();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throwNotRead(file);
    if (state) {
        const FileState after = StateOf(file);
        *state = after.same(before) ? after : FileState();
    }
    return bytes;
}

Bom ByteOrderMark(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Bom::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return Bom::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return Bom::Utf16BE;
    return Bom::None;
}

qsizetype BomLength(Bom bom) { return bom == Bom::None ? 0 : bom == Bom::Utf8 ? 3 : 2; }

std::optional<QStringConverter::Encoding> BomEncoding(Bom bom)
{
    switch (bom) {
    case Bom::Utf8:
        return QStringConverter::Utf8;
    case Bom::Utf16LE:
        return QStringConverter::Utf16LE;
    case Bom::Utf16BE:
        return QStringConverter::Utf16BE;
    case Bom::None:
        break;
    }
    return std::nullopt;
}

namespace {

// The lines of a text: a line ends at CR LF, LF or CR alone; a line end at the very end adds no line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// The text after the mark, in the encoding it announces; without a mark, the whole in the code page.
QString decodeAfterMark(QByteArrayView bytes, Bom bom, bool *lossy)
{
    const auto encoding = BomEncoding(bom);
    if (!encoding)
        return Decode(bytes, lossy);
    QStringDecoder decoder(*encoding);
    QString text = decoder.decode(bytes.sliced(BomLength(bom)));
    *lossy = decoder.hasError();
    return text;
}

} // namespace

QStringList ReadLines(const QString &path, Fidelity fidelity)
{
    const QByteArray bytes = ReadAll(path);
    bool lossy = false;
    // Line by line only a UTF-8 mark is honoured; a UTF-16 file reads as code page bytes.
    const Bom bom = ByteOrderMark(bytes) == Bom::Utf8 ? Bom::Utf8 : Bom::None;
    const QString text = decodeAfterMark(bytes, bom, &lossy);
    return splitLines(checked(text, lossy, fidelity, path));
}

QStringList DecodeWholeFile(const QByteArray &bytes, bool *lossy)
{
    bool bad = false;
    const QString text = decodeAfterMark(bytes, ByteOrderMark(bytes), &bad);
    if (lossy)
        *lossy = bad;
    return splitLines(text);
}

QStringList LoadLines(const QString &path, Fidelity fidelity)
{
    bool lossy = false;
    QStringList lines = DecodeWholeFile(ReadAll(path), &lossy);
    checked(QString(), lossy, fidelity, path);
    return lines;
}

void SaveLines(const QString &path, const QStringList &lines) { SaveBytes(path, EncodeLines(lines)); }

void SaveBytes(const QString &path, const QByteArray &bytes) { PreparedSave(path, bytes).commit(); }

namespace {

// Why a write stopped. A write cut short with some room left on the disk carries no reason of the
// platform's, so what happened is said in numbers.
// errnum: the platform's reason, when the write that failed gave one apart from the file's own error.
QString writeFailure(const QFileDevice &file, qint64 written, qint64 total, int errnum = 0)
{
    const QString reason = errnum != 0                            ? FileReason(errnum)
                           : file.error() == QFileDevice::NoError ? QStringLiteral("ディスクがいっぱいかもしれません")
                                                                  : FileReason(file.errorString(), file.fileName());
    return QStringLiteral("%1: %2 バイト中 %3 バイトまで書けました").arg(reason).arg(total).arg(written);
}

} // namespace

QString WrittenPath(const QString &path)
{
    // As the save follows the links: each link's target in turn, up to a depth that only a loop reaches.
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QFileInfo(path).absoluteFilePath() : info.absoluteFilePath();
}

QString SaveFolder(const QString &path) { return QFileInfo(WrittenPath(path)).absolutePath(); }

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

namespace {

// Gives the temporary file the owner, group and mode of the file it will replace, and tells whether that
// file has other names. A user who may not give a file away keeps it as their own, as before.
bool keepOwnerAndMode(int fd, const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat old{};
    if (fd < 0 || ::stat(QFile::encodeName(path).constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return false;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, ::geteuid(), old.st_gid); // the group alone, where the user is one of it
    ::fchmod(fd, old.st_mode & 07777);
    return old.st_nlink > 1;
#else
    Q_UNUSED(fd);
    Q_UNUSED(path);
    return false;
#endif
}

// Makes a rename or a removal in a folder lasting. A file system that cannot sync a folder (it refuses the
// request) has nothing to make lasting that way.
void syncDir(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int failed = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (failed && failed != EINVAL && failed != EROFS && failed != ENOTSUP)
        throw FileError(fileMessage(QStringLiteral("フォルダへの書き込みを確定できません"), folder,
                                    QString::fromLocal8Bit(std::strerror(failed))));
#else
    Q_UNUSED(folder);
#endif
}

qint64 totalSize(const std::vector<QByteArrayView> &pieces)
{
    qint64 size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    return size;
}

// Writes the pieces in order to an unbuffered file; gives how many bytes were written, fewer when a write
// failed, with the platform's reason in errnum when it gave one. On Unix the pieces go out as they stand,
// many to a call (the records a store or an archiving keeps lie between the ones it leaves out); elsewhere
// small pieces are gathered first, so that each write is large. As a write of Qt's, a call that wrote a part
// and then failed gives no reason: the message then says what was written.
qint64 writePieces(QFileDevice &file, const std::vector<QByteArrayView> &pieces, int &errnum)
{
    errnum = 0;
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    qint64 written = 0;
    std::vector<iovec> batch;
    for (std::size_t next = 0; next < pieces.size();) {
        batch.clear();
        for (; next < pieces.size() && batch.size() < IOV_MAX; ++next)
            if (!pieces[next].isEmpty())
                batch.push_back({const_cast<char *>(pieces[next].data()), std::size_t(pieces[next].size())});
        std::size_t first = 0;
        bool wroteSome = false;
        while (first < batch.size()) {
            const ssize_t n = ::writev(fd, batch.data() + first, int(batch.size() - first)); // at most IOV_MAX
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                errnum = n < 0 && !wroteSome ? errno : 0;
                return written;
            }
            wroteSome = true;
            written += n;
            for (std::size_t left = std::size_t(n); left > 0;) { // past what went out
                const std::size_t step = std::min(left, batch[first].iov_len);
                batch[first].iov_base = static_cast<char *>(batch[first].iov_base) + step;
                batch[first].iov_len -= step;
                left -= step;
                if (batch[first].iov_len == 0)
                    ++first;
            }
        }
    }
    return written;
#else
    constexpr qsizetype gatherSize = 1 << 20;
    QByteArray gathered;
    qint64 written = 0;
    const auto write = [&](QByteArrayView bytes) {
        const qint64 n = file.write(bytes.data(), bytes.size());
        written += std::max<qint64>(n, 0);
        return n == bytes.size();
    };
    const auto flush = [&] {
        const bool ok = gathered.isEmpty() || write(gathered);
        gathered.truncate(0);
        return ok;
    };
    for (const QByteArrayView piece : pieces) {
        if (piece.size() >= gatherSize / 4) {
            if (!flush() || !write(piece))
                return written;
            continue;
        }
        if (gathered.isEmpty())
            gathered.reserve(gatherSize);
        gathered.append(piece);
        if (gathered.size() >= gatherSize && !flush())
            return written;
    }
    flush();
    return written;
#endif
}

void syncFolder(const QString &path) { syncDir(SaveFolder(path)); }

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

} // namespace

namespace {
std::function<void()> afterRename;

SaveWatch saveWatch;

} // namespace

void SetAfterRenameForTests(std::function<void()> f) { afterRename = std::move(f); }

PreparedSave::PreparedSave(const QString &path, const QByteArray &bytes)
    : path_(path), bytes_(bytes), pieces_{QByteArrayView(bytes_)}
{
    prepare();
}

PreparedSave::PreparedSave(const QString &path, std::vector<QByteArrayView> pieces)
    : path_(path), pieces_(std::move(pieces))
{
    prepare();
}

void SetSaveWatch(SaveWatch watch) { saveWatch = watch; }

void WriteNewFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw FileError(fileMessage(QStringLiteral("ファイルを作成できません"), path, file.errorString()));
    const qint64 written = file.write(bytes);
    bool synced = written == bytes.size();
#ifdef Q_OS_UNIX
    synced = synced && ::fsync(file.handle()) == 0;
#endif
    if (!synced) {
        const QString reason = writeFailure(file, std::max<qint64>(written, 0), bytes.size());
        file.close();
        file.remove();
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path, reason));
    }
}

bool HardLink(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return ::CreateHardLinkW(reinterpret_cast<LPCWSTR>(NativePath(to).utf16()),
                             reinterpret_cast<LPCWSTR>(NativePath(from).utf16()), nullptr) != 0;
#else
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

void PreparedSave::prepare()
{
    const QString &path = path_;
#ifdef Q_OS_UNIX
    if (hasOtherNames(path)) {
        // Written in place, from one buffer: files with several names are rare, and the copy beside the
        // file and the write over it take the same bytes.
        linked_ = true;
        if (bytes_.isEmpty() && totalSize(pieces_) > 0) {
            bytes_.reserve(totalSize(pieces_));
            for (const QByteArrayView piece : pieces_)
                bytes_.append(piece);
            pieces_ = {QByteArrayView(bytes_)};
        }
        part_ = writePart(WrittenPath(path), bytes_);
        return;
    }
#endif
    file_ = std::make_unique<QSaveFile>(path);
    // Unbuffered, so that what write() reports is what reached the file: a full disk can otherwise go
    // unnoticed until the flush, and commit() would then rename a short file over the old one.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(fileMessage(QStringLiteral("ファイルを作成できません"), path, file_->errorString()));
    const qint64 size = totalSize(pieces_);
    int errnum = 0;
    const qint64 written = writePieces(*file_, pieces_, errnum);
    if (written != size) {
        const QString reason = writeFailure(*file_, std::max<qint64>(written, 0), size, errnum);
        file_->cancelWriting();
        file_->commit(); // drops the temporary file
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path, reason));
    }
    linked_ = keepOwnerAndMode(file_->handle(), path);
}

PreparedSave::~PreparedSave()
{
#ifdef Q_OS_UNIX
    if (!part_.isEmpty())
        ::unlink(QFile::encodeName(part_).constData());
#endif
} // an uncommitted temporary file of QSaveFile is removed with it

void PreparedSave::holdsBefore(QByteArrayView bytes, const FileState &state)
{
    heldBytes_ = bytes;
    heldState_ = state;
}

void PreparedSave::commit()
{
    refuseWhileCopyWaits(path_);
    if (saveWatch.replacing)
        saveWatch.replacing(path_);
    // The bytes the file holds before it is replaced, for a watched file: the writer's own while the file is
    // provably as the writer has it (the same state), read from the file otherwise; none when there is none.
    const bool watched = saveWatch.replaced && saveWatch.wantsBefore && saveWatch.wantsBefore(path_);
    QByteArray read;
    std::optional<QByteArrayView> before;
    if (watched) {
        if (heldState_.same(StateAt(path_)))
            before = heldBytes_;
        else if (QFileInfo::exists(path_))
            before = read = ReadAll(path_);
    }
    replace();
    if (watched)
        saveWatch.replaced(path_, before, pieces_);
}

void PreparedSave::replace()
{
    if (linked_) {
        if (file_) { // the file got its second name after the save was prepared: its copy is written now
            file_->cancelWriting();
            file_->commit();
            if (bytes_.isEmpty() && totalSize(pieces_) > 0) {
                for (const QByteArrayView piece : pieces_)
                    bytes_.append(piece);
                pieces_ = {QByteArrayView(bytes_)};
            }
        }
        state_ = writeInPlace(path_, bytes_, std::exchange(part_, QString()));
        return;
    }
#ifdef Q_OS_WIN
    // A failed rename removes the temporary file: each try writes it again. Three seconds outlast what
    // scanners and sync tools take; a file that stays locked is then reported, and is left as it was.
    QDeadlineTimer deadline(3000);
    while (!file_->commit()) {
        if (deadline.hasExpired() || !QFileInfo::exists(path_))
            throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path_, file_->errorString()));
        QThread::msleep(50);
        prepare();
    }
    state_ = StateAt(path_); // a handle kept open on the temporary file would stop the rename there
#else
    // The state is read from the file this save wrote, through a handle of its own that outlives the rename:
    // the rename changes only its time of change, and any write that came after it changes its content's.
    const FileState written = StateOf(*file_);
    const FileHandle handle(*file_);
    if (!file_->commit())
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path_, file_->errorString()));
    if (afterRename)
        afterRename();
    if (const FileState renamed = handle.state(); renamed.sameContent(written))
        state_ = renamed;
#endif
    syncFolder(path_);
}

InterruptedWrite FinishInterruptedWrite(const QString &path)
{
#ifdef Q_OS_UNIX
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
        syncFolder(target);
    }
    return {QStringLiteral("%1 への書き込みが前回途中で止まっていたため、残っていた写しから書き終えました")
                .arg(NativePath(path)),
            {}};
#else
    Q_UNUSED(path);
    return {};
#endif
}

void CreateIfMissing(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(fileMessage(QStringLiteral("ファイルを作成できません"), path, file.errorString()));
}

} // namespace os
