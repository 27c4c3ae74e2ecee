#include "os/TextFile.h"
#include "os/CodePage.h"
#include "os/Errors.h"
#include "os/InPlaceWrite.h"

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

namespace detail {

QString fileMessage(const QString &what, const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2 (%3)").arg(what, NativePath(path), FileReason(reason, path));
}

} // namespace detail

using detail::fileMessage;

void SaveLines(const QString &path, const QStringList &lines) { SaveBytes(path, EncodeLines(lines)); }

void SaveBytes(const QString &path, const QByteArray &bytes) { PreparedSave(path, bytes).commit(); }

namespace detail {

// Why a write stopped. A write cut short with some room left on the disk carries no reason of the
// platform's, so what happened is said in numbers.
// errnum: the platform's reason, when the write that failed gave one apart from the file's own error.
QString writeFailure(const QFileDevice &file, qint64 written, qint64 total, int errnum)
{
    const QString reason = errnum != 0                            ? FileReason(errnum)
                           : file.error() == QFileDevice::NoError ? QStringLiteral("ディスクがいっぱいかもしれません")
                                                                  : FileReason(file.errorString(), file.fileName());
    return QStringLiteral("%1: %2 バイト中 %3 バイトまで書けました").arg(reason).arg(total).arg(written);
}

} // namespace detail

using detail::writeFailure;

QString WrittenPath(const QString &path)
{
    // As the save follows the links: each link's target in turn, up to a depth that only a loop reaches.
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QFileInfo(path).absoluteFilePath() : info.absoluteFilePath();
}

QString SaveFolder(const QString &path) { return QFileInfo(WrittenPath(path)).absolutePath(); }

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

} // namespace

void detail::syncDir(const QString &folder)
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

namespace {

using detail::refuseWhileCopyWaits;
using detail::syncDir;
using detail::writeInPlace;
#ifdef Q_OS_UNIX
using detail::hasOtherNames;
using detail::writePart;
#endif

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

void CreateIfMissing(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(fileMessage(QStringLiteral("ファイルを作成できません"), path, file.errorString()));
}

} // namespace os
