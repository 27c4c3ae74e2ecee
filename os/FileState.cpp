/*
 * Takes a snapshot of a file's metadata as one line of text, so that comparing two states is
 * comparing bytes. Descriptors, open devices and kept handles all go through stateOfHandle; a path
 * is looked up by name instead. A failed query gives an empty text, which counts as unknown. The
 * separators matter: identity and sameContent cut the text at ':' and '|'.
 */
#include "os/FileState.h"

#include <QFile>
#include <QFileDevice>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace os {

namespace {

#ifdef Q_OS_UNIX
QByteArray stateText(const struct stat &st)
{
    // The nanoseconds are not padded with zeros, so these texts serve to test equality, not to
    // order times.
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '|' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_ctim.tv_nsec));
}
#endif

#ifdef Q_OS_WIN
// The volume and the file's index on it, its size, its last write and its last change (attributes too).
QByteArray stateText(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic)))
        return {};
    return QByteArray::number(quint64(info.dwVolumeSerialNumber)) + ':' +
           QByteArray::number((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow) + ':' +
           QByteArray::number((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow) + ':' +
           QByteArray::number(qint64(basic.LastWriteTime.QuadPart)) + '|' +
           QByteArray::number(qint64(basic.ChangeTime.QuadPart));
}
#endif

FileState stateOfHandle(int fd)
{
    if (fd < 0)
        return {};
#ifdef Q_OS_UNIX
    struct stat st{};
    return FileState(::fstat(fd, &st) == 0 ? stateText(st) : QByteArray());
#else
    return FileState(stateText(HANDLE(_get_osfhandle(fd))));
#endif
}

} // namespace

QByteArray FileState::identity() const
{
    // Cuts before the second colon: 2049:77:120:5.3|5.3 gives 2049:77.
    const qsizetype first = text_.indexOf(':');
    return first < 0 ? QByteArray() : text_.left(text_.indexOf(':', first + 1));
}

bool FileState::sameContent(const FileState &other) const
{
    // Both known() tests must come first: an empty text has no '|', and first() may not be given
    // -1.
    return known() && other.known() && text_.first(text_.indexOf('|')) == other.text_.first(other.text_.indexOf('|'));
}

FileState StateOf(const QFileDevice &file) { return stateOfHandle(file.handle()); }

FileState StateOfDescriptor(int fd) { return stateOfHandle(fd); }

FileHandle::FileHandle(const QFileDevice &file)
{
    // The duplicate refers to the same open file and outlives the device's own descriptor. If the
    // device is not open or duplicating fails, fd_ stays negative and state() is unknown.
    if (file.handle() >= 0)
#ifdef Q_OS_UNIX
        fd_ = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
#else
        fd_ = _dup(file.handle());
#endif
}

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
#ifdef Q_OS_UNIX
        ::close(fd_);
#else
        _close(fd_);
#endif
}

FileState FileHandle::state() const { return stateOfHandle(fd_); }

FileState StateAt(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st{};
    return FileState(::stat(QFile::encodeName(path).constData(), &st) == 0 ? stateText(st) : QByteArray());
#else
    // Here the file has to be opened for reading, so one that exists but cannot be opened is
    // unknown too.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return StateOf(file);
#endif
}

} // namespace os
