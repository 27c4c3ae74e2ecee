#pragma once
// Text files in code page 932, whatever the system's ANSI code page, as the users' files are (one table on every
// platform): no byte-order mark written, CR LF after every line, every whole-file save atomic.

#include "os/FileState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// state, when given, gets the state of the file read (from the open file, before and after the reading),
// unknown when the file changed while it was read.
QByteArray ReadAll(const QString &path, FileState *state = nullptr);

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
// file the user's). A file with more than one name (a hard link) is written in place instead, so that every
// name keeps showing it: the temporary file is then made beside it as ".<name>.velm-inplace.part" (with
// O_EXCL, the file's mode less others' writes, see InPlaceCopyBytes), and at commit() it is renamed to InPlaceCopyPath,
// written over the file and removed once the file holds it. A write cut short at any byte is finished from that copy by
// FinishInterruptedWrite; while a copy waits, commit() refuses.
// On Windows a file that another process holds open (a virus scanner, an indexer, a sync tool) cannot be
// replaced for that moment: commit() tries again for a few seconds, writing the temporary file anew each
// time, before it raises FileError.
// The content may be given as pieces, written one after another: the parts of a file that stay as they
// were need no copy of their own. The pieces must stay valid until commit() returns.
class PreparedSave {
public:
    PreparedSave(const QString &path, const QByteArray &bytes);
    PreparedSave(const QString &path, std::vector<QByteArrayView> pieces);
    ~PreparedSave();
    PreparedSave(const PreparedSave &) = delete;
    PreparedSave &operator=(const PreparedSave &) = delete;
    // The bytes the file holds while it is in state, as the writer has them at hand (the form it read or
    // wrote last): a watched save hands them to the watch when the file is still in that state at commit(),
    // and reads the file only otherwise. They must stay valid until commit() returns.
    void holdsBefore(QByteArrayView bytes, const FileState &state);
    void commit();
    // After commit(): the state of the file written, taken from the file this save wrote, so that any later
    // write by anyone gives the path another state. Unknown when another write came between.
    const FileState &state() const { return state_; }

private:
    void prepare();
    void replace();

    std::unique_ptr<QSaveFile> file_;
    QString path_;
    QByteArray bytes_;
    std::vector<QByteArrayView> pieces_; // the content: bytes_, or the pieces given
    FileState state_;
    QByteArrayView heldBytes_; // the file's bytes as the writer holds them, in heldState_
    FileState heldState_;
    bool linked_ = false; // the file has more than one name: written in place at commit
    QString part_;        // then the room check: the whole content beside the file, the copy to be
};

// The file a save of path writes: the file that a symbolic link leads to (through every link in turn), as
// the save writes through links and keeps them; path itself otherwise. Absolute.
QString WrittenPath(const QString &path);
// The folder where the save renames its new file, and the one it syncs: the folder of WrittenPath.
QString SaveFolder(const QString &path);
// Where the in-place write of a file with several names keeps the whole new content while it writes:
// ".<name>.velm-inplace" beside the written file, private to the user (the file's mode less others' writes).
// It bears that name only once it is complete.
QString InPlaceCopyPath(const QString &path);
// The bytes of the copy of an in-place write of path with content: the content, then a last line that ties the
// copy to the file as it stands now (its identity), with the content's length and SHA-256.
QByteArray InPlaceCopyBytes(const QString &path, QByteArrayView content);
// Finishes an in-place write of path that a crash or a kill cut short: a complete copy left beside the file
// is written over it and removed (a part of a copy, never complete, is only removed: the file was not touched
// yet). Only a copy that is provably the program's for this file is applied (InPlaceCopyBytes; a plain file of
// the user's own with one name that no other account may write); anything else at the copy's name is neither
// read whole nor removed, and ignored says so. finished says what was done, for the user; both are empty when
// nothing was left. Raises FileError when the copy cannot be written; the copy then stays for the next try.
// Called at the start, before the file is read.
struct InterruptedWrite {
    QString finished;
    QString ignored;
};
InterruptedWrite FinishInterruptedWrite(const QString &path);

// For tests: f runs in every save right after its rename, before the save takes the state of what it wrote
// (another writer at the worst moment); none when f is empty.
void SetAfterRenameForTests(std::function<void()> f);

// Creates an empty file when none exists.
void CreateIfMissing(const QString &path);

// What every save tells the program that watches its files (its undo history, its daily backups), so that
// this layer knows nothing of either: replacing(path) just before the file is replaced, where what it raises
// stops the save; replaced(path, before, after) once it is, with the bytes the file held (nothing when there
// was no file) and the bytes it holds now, as the pieces the save wrote one after another (no joined copy).
// A save that fails calls no replaced. replaced is called, and the bytes held before are taken (from the
// writer when it holds them, see holdsBefore, else read from the file), only for a file that wantsBefore(path)
// names at that moment. The views are valid only during the call.
struct SaveWatch {
    bool (*wantsBefore)(const QString &path) = nullptr;
    void (*replacing)(const QString &path) = nullptr;
    void (*replaced)(const QString &path, std::optional<QByteArrayView> before,
                     const std::vector<QByteArrayView> &after) = nullptr;
};
void SetSaveWatch(SaveWatch watch);

// Writes a file that must not exist yet (an existing one raises FileError and is left alone) and syncs it to
// the disk; a failed write removes what it made and raises FileError.
void WriteNewFile(const QString &path, const QByteArray &bytes);

// Gives the file at from a second name to (a hard link); false where the file system has none or refuses.
bool HardLink(const QString &from, const QString &to);

} // namespace os
