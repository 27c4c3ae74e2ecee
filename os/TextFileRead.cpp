// Reading the text files: the bytes of a file, their byte-order mark, and their lines decoded from the code page
// (or the encoding the mark announces), with what is not a file never taken for a missing one.
#include "os/CodePage.h"
#include "os/Errors.h"
#include "os/InPlaceWrite.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace os {

using detail::fileMessage;

namespace {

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

} // namespace os
