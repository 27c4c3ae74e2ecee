/*
 * Reads or replaces one small file per call and keeps no state between calls. On POSIX, reading
 * opens the file first and judges the open descriptor, so the checks and the bytes belong to the
 * same file; saving fills a temporary file beside the target and renames it into place. The
 * Windows branch builds the same two operations on QFileInfo and QSaveFile. A refused read returns
 * nothing, while a failed save throws through fail.
 */
#include "os/OwnFile.h"
#include "os/Errors.h"
#include "os/InPlaceWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace os {

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &why)
{
    throw FileError(detail::fileMessage(what, path, why));
}

} // namespace

#ifdef Q_OS_WIN

std::optional<QByteArray> ReadOwnFile(const QString &path, QString *why)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when the target is missing; isSymLink() sends such a
    // link on to the refusal below.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (info.isSymLink() || info.isJunction() || !info.isFile()) {
        if (why)
            *why = QStringLiteral("Velm が書いたファイルではありません (リンクかフォルダ)");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void SaveOwnFile(const QString &path, const QByteArray &bytes, const QString &what)
{
    // A link at the name is taken away first: the save then makes a file of its own there.
    if (const QFileInfo info(path); info.isSymLink() || info.isJunction())
        QFile::remove(path);
    // QSaveFile writes to a temporary file that commit() puts in place, so a failure before that
    // leaves the old content.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved)
        fail(what, path, file.errorString());
}

#else

std::optional<QByteArray> ReadOwnFile(const QString &path, QString *why)
{
    // O_NONBLOCK: a pipe put in the file's place does not hold the program; it is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // ENOENT leaves why untouched, so the caller can tell an absent file from a refused one. ELOOP
    // is how O_NOFOLLOW reports a link.
    if (fd < 0) {
        if (errno != ENOENT && why)
            *why = errno == ELOOP ? QStringLiteral("リンクです") : FileReason(errno);
        return std::nullopt;
    }
    struct stat st{};
    QString refused;
    if (::fstat(fd, &st) != 0)
        refused = FileReason(errno);
    else if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        refused = QStringLiteral("Velm が書いたファイルではありません");
    else if (st.st_uid != ::geteuid())
        refused = QStringLiteral("ほかのアカウントのファイルです");
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        refused = QStringLiteral("ほかのアカウントも書き換えられます");
    QByteArray bytes;
    // Not entered when a check refused the file. 20000 bytes can come as 16384, then 3616, then 0,
    // which ends the loop; a read error sets refused, and the bytes read so far are dropped.
    for (char buffer[16384]; refused.isEmpty();) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refused = FileReason(errno);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (!refused.isEmpty()) {
        if (why)
            *why = refused;
        return std::nullopt;
    }
    return bytes;
}

void SaveOwnFile(const QString &path, const QByteArray &bytes, const QString &what)
{
    const QByteArray final = QFile::encodeName(path);
    // A name of its own for each save: a file another account leaves at a fixed name cannot stop the save.
    const QByteArray temp =
        QFile::encodeName(QFileInfo(path).dir().filePath(QStringLiteral(".%1.%2.new")
                                                             .arg(QFileInfo(path).fileName())
                                                             .arg(QRandomGenerator::system()->generate64(), 0, 16)));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(what, path, FileReason(errno));
    qsizetype done = 0;
    bool ok = ::fchmod(fd, 0600) == 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // Synced before the rename, so that after a crash the name does not stand for data that never
    // reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // Kept here because close and unlink may change errno. When the rename is what failed, ok is
    // still true and errno is read afresh.
    const int error = errno;
    ::close(fd);
    if (!ok || ::rename(temp.constData(), final.constData()) != 0) {
        const int why = ok ? errno : error;
        ::unlink(temp.constData());
        fail(what, path, FileReason(why));
    }
    detail::syncDir(QFileInfo(path).absolutePath());
}

#endif

} // namespace os
