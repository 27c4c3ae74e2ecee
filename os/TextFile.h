#pragma once
// Text files in the ANSI code page (code page 932 where the platform has none), as the users' files are:
// no byte-order mark written, CR LF after every line, every whole-file save atomic.

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>

namespace os {

bool FileExists(const QString &path);
// Anything by that name: a file, a folder, a device.
bool PathExists(const QString &path);
QString NativePath(const QString &path);

// Whether a reader may hand back text that does not give the file's bytes again. A caller that will
// write the text back over the file asks for Exact, so that undecodable bytes are never replaced.
enum class Fidelity { Lenient, Exact };

QString Decode(QByteArrayView bytes, bool *lossy = nullptr);
// Raises EncodingError "保存できない文字があります:" with the characters the code page cannot hold.
QByteArray Encode(const QString &text);
// Every line encoded and followed by CR LF; checked as a whole before anything is written.
QByteArray EncodeLines(const QStringList &lines);

QByteArray ReadAll(const QString &path);

// The Unicode byte-order mark that a file's bytes begin with, if any; how many bytes it takes (0 for
// None); the encoding it announces (nothing for None: the file is in the code page).
enum class Bom { None, Utf8, Utf16LE, Utf16BE };
Bom ByteOrderMark(QByteArrayView bytes);
qsizetype BomLength(Bom bom);
std::optional<QStringConverter::Encoding> BomEncoding(Bom bom);

// Line reader: a line ends at LF or CR LF, a CR not followed by LF is dropped, a line end at the very end
// adds no line. A UTF-8 byte-order mark is honoured.
QStringList ReadLines(const QString &path, Fidelity fidelity = Fidelity::Lenient);

// Whole-file load: a line ends at CR, LF or CR LF; a UTF-8 or UTF-16 byte-order mark is honoured.
QStringList LoadLines(const QString &path, Fidelity fidelity = Fidelity::Lenient);
QStringList DecodeWholeFile(const QByteArray &bytes, bool *lossy = nullptr);

// Whole-file save through a temporary file renamed over the old one: a failure leaves the old file
// byte for byte and raises FileError.
void SaveLines(const QString &path, const QStringList &lines);
void SaveBytes(const QString &path, const QByteArray &bytes);

// Appends the bytes in one piece and gives the file's length before; on a failure the file is cut back to
// that length, so that no half-written block stays.
qint64 AppendBytes(const QString &path, const QByteArray &bytes);
// Cuts a file back to a length, undoing an append.
void TruncateFile(const QString &path, qint64 size);

// Whether the file is empty or its last byte ends a line.
bool EndsWithLineEnd(const QString &path);

// Creates an empty file when none exists.
void CreateIfMissing(const QString &path);

} // namespace os
