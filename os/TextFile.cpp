#include "os/TextFile.h"
#include "os/CodePage.h"
#include "os/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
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

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    openForReading(file);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throwNotRead(file);
    return bytes;
}

void ReadPieces(const QString &path, const std::function<bool(QByteArrayView)> &piece, qsizetype pieceSize)
{
    Q_ASSERT(pieceSize > 0);
    QFile file(path);
    openForReading(file);
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            throwNotRead(file);
        if (got == 0 || !piece(QByteArrayView(buffer.constData(), got)))
            return;
    }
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
QString writeFailure(const QFileDevice &file, qint64 written, qint64 total)
{
    const QString reason = file.error() == QFileDevice::NoError
                               ? QStringLiteral("ディスクがいっぱいかもしれません")
                               : FileReason(file.errorString(), file.fileName());
    return QStringLiteral("%1: %2 バイト中 %3 バイトまで書けました").arg(reason).arg(total).arg(written);
}

} // namespace

namespace {

// Gives the temporary file the owner, group and mode of the file it will replace, and tells whether that
// file has other names. A user who may not give a file away keeps it as their own, as before.
bool keepOwnerAndMode(int fd, const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat old {};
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

// Makes a rename in the folder of path lasting. A file system that cannot sync a folder (it refuses the
// request) has nothing to make lasting that way.
void syncFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int failed = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (failed && failed != EINVAL && failed != EROFS && failed != ENOTSUP)
        throw FileError(fileMessage(QStringLiteral("フォルダへの書き込みを確定できません"), path,
                                    QString::fromLocal8Bit(std::strerror(failed))));
#else
    Q_UNUSED(path);
#endif
}

// Writes bytes over the file itself, the last step of a save of a file with several names.
void writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path, file.errorString()));
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.resize(bytes.size()))
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path,
                                    writeFailure(file, std::max<qint64>(written, 0), bytes.size())));
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path,
                                    QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

} // namespace

namespace {

SaveWatch saveWatch;

// The bytes the file holds before a watched save replaces it; nothing when there is no file.
std::optional<QByteArray> heldBefore(const QString &path)
{
    if (!saveWatch.wantsBefore || !saveWatch.wantsBefore(path) || !QFileInfo::exists(path))
        return std::nullopt;
    return ReadAll(path);
}

} // namespace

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

PreparedSave::PreparedSave(const QString &path, const QByteArray &bytes) : path_(path), bytes_(bytes) { prepare(); }

void PreparedSave::prepare()
{
    const QString &path = path_;
    const QByteArray &bytes = bytes_;
    file_ = std::make_unique<QSaveFile>(path);
    // Unbuffered, so that what write() reports is what reached the file: a full disk can otherwise go
    // unnoticed until the flush, and commit() would then rename a short file over the old one.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(fileMessage(QStringLiteral("ファイルを作成できません"), path, file_->errorString()));
    const qint64 written = file_->write(bytes);
    if (written != bytes.size()) {
        const QString reason = writeFailure(*file_, std::max<qint64>(written, 0), bytes.size());
        file_->cancelWriting();
        file_->commit(); // drops the temporary file
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path, reason));
    }
    linked_ = keepOwnerAndMode(file_->handle(), path);
}

PreparedSave::~PreparedSave() = default; // an uncommitted temporary file is removed with it

void PreparedSave::commit()
{
    if (saveWatch.replacing)
        saveWatch.replacing(path_);
    const std::optional<QByteArray> before = heldBefore(path_);
    replace();
    if (saveWatch.replaced && saveWatch.wantsBefore && saveWatch.wantsBefore(path_))
        saveWatch.replaced(path_, before, bytes_);
}

void PreparedSave::replace()
{
    if (linked_) {
        // The temporary file has taken the room the content needs; it gives it back just before.
        file_->cancelWriting();
        file_->commit();
        writeInPlace(path_, bytes_);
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
#else
    if (!file_->commit())
        throw FileError(fileMessage(QStringLiteral("ファイルに書き込めません"), path_, file_->errorString()));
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
