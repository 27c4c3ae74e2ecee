#pragma once
// Text files in the ANSI code page (code page 932 where the platform has none), as the users' files are:
// no byte-order mark written, CR LF after every line, every whole-file save atomic.

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <functional>
#include <optional>
#include <memory>

class QSaveFile;

namespace os {

// Whether a file has the name: false when nothing has it. A folder (or anything else that is not a file)
// by that name raises FileError, so that no reader takes it for a missing file.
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
// The file's bytes handed to piece in order, at most pieceSize at a time through one buffer, until the
// file ends or piece returns false: a file of any size is read without being held whole. Raises FileError
// as ReadAll does.
void ReadPieces(const QString &path, const std::function<bool(QByteArrayView)> &piece, qsizetype pieceSize = 64 * 1024);

// The Unicode byte-order mark that a file's bytes begin with, if any; how many bytes it takes (0 for
// None); the encoding it announces (nothing for None: the file is in the code page).
enum class Bom { None, Utf8, Utf16LE, Utf16BE };
Bom ByteOrderMark(QByteArrayView bytes);
qsizetype BomLength(Bom bom);
std::optional<QStringConverter::Encoding> BomEncoding(Bom bom);

// Line reader, for the settings file: a line ends at CR LF, LF or CR alone, as every tool that wrote the
// file meant it; a line end at the very end adds no line. A UTF-8 byte-order mark is honoured.
QStringList ReadLines(const QString &path, Fidelity fidelity = Fidelity::Lenient);

// Whole-file load: a line ends at CR, LF or CR LF; a UTF-8 or UTF-16 byte-order mark is honoured.
QStringList LoadLines(const QString &path, Fidelity fidelity = Fidelity::Lenient);
QStringList DecodeWholeFile(const QByteArray &bytes, bool *lossy = nullptr);

// Whole-file save through a temporary file renamed over the old one: a failure leaves the old file
// byte for byte and raises FileError.
void SaveLines(const QString &path, const QStringList &lines);
void SaveBytes(const QString &path, const QByteArray &bytes);

// A whole-file save in two steps, so that several files can be replaced together: the constructor writes
// the new content to a temporary file beside the old one and raises FileError on any failure (a full
// disk included), leaving nothing behind; commit() flushes the content to the disk, renames it over the old
// file and syncs the folder, so that the rename outlasts a power cut. Saves prepared together all meet a full
// disk before any of the files changes. Dropped without commit(), nothing changes.
// The new file keeps the owner, group and mode of the one it replaces (a save run as root leaves a user's
// file the user's). A file with more than one name (a hard link) is written in place instead, after the
// temporary file has shown that the disk has room, so that every name keeps showing it.
// On Windows a file that another process holds open (a virus scanner, an indexer, a sync tool) cannot be
// replaced for that moment: commit() tries again for a few seconds, writing the temporary file anew each
// time, before it raises FileError.
class PreparedSave {
public:
    PreparedSave(const QString &path, const QByteArray &bytes);
    ~PreparedSave();
    PreparedSave(const PreparedSave &) = delete;
    PreparedSave &operator=(const PreparedSave &) = delete;
    void commit();

private:
    void prepare();
    void replace();

    std::unique_ptr<QSaveFile> file_;
    QString path_;
    QByteArray bytes_;
    bool linked_ = false; // the file has more than one name: written in place at commit
};

// Creates an empty file when none exists.
void CreateIfMissing(const QString &path);

// What every save tells the program that watches its files (its undo history, its daily backups), so that
// this layer knows nothing of either: replacing(path) just before the file is replaced, where what it raises
// stops the save; replaced(path, before, after) once it is, with the bytes the file held (nothing when there
// was no file) and the bytes it holds now. A save that fails calls no replaced. replaced is called, and the
// bytes held before are read, only for a file that wantsBefore(path) names at that moment.
struct SaveWatch {
    bool (*wantsBefore)(const QString &path) = nullptr;
    void (*replacing)(const QString &path) = nullptr;
    void (*replaced)(const QString &path, const std::optional<QByteArray> &before, const QByteArray &after) = nullptr;
};
void SetSaveWatch(SaveWatch watch);

// Writes a file that must not exist yet (an existing one raises FileError and is left alone) and syncs it to
// the disk; a failed write removes what it made and raises FileError.
void WriteNewFile(const QString &path, const QByteArray &bytes);

// Gives the file at from a second name to (a hard link); false where the file system has none or refuses.
bool HardLink(const QString &from, const QString &to);

} // namespace os
