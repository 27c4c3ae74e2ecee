#pragma once
// The requirement data files (Data1 and its archive Delete1): the record format and the operations that
// read and change records. A record is a header line ("^!**)&#&-", number, done mark, deleted mark,
// registration date, further fields, joined by commas), a tag line, a title line and detail lines up to
// the next header. Every rule of the format stands here; no widget is involved.
//
// The files are handled as bytes: line ends, commas and the separator are ASCII and never the second
// byte of a double-byte character, so records are found and copied without decoding, and in a file whose
// lines all end in CR LF every line a writer does not change keeps its bytes exactly.
//
// Line ends, the one rule of every reader, so that all of them agree on where a record begins: a line
// ends at LF or CR LF. A CR anywhere else is no line end and is dropped before anything looks at the
// line (the header test, the fields, the text): '1' CR '2' reads as 12, and a line ending in CR CR LF
// reads as the line. A file without any LF ends its lines at CR. A lone CR that decides whether a record
// begins (one before the separator in the middle of a line, or one inside the separator) leaves the
// records of the file in doubt: such a file is refused with a message naming it, and nothing writes over
// it. Writers end every line with CR LF; a line end at the very end adds no line.

#include "os/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace records {

inline constexpr char separator[] = "^!**)&#&-";
inline constexpr int separatorLength = sizeof(separator) - 1;

// Walks the lines of bytes read by ReadDataFile without copying them: a line ends at LF or CR LF.
class LineCursor {
public:
    explicit LineCursor(QByteArrayView bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    // Moves to the next line; false after the last.
    bool next();

    QByteArrayView text; // the line without its end
    bool crlf = false;   // it ends with CR LF: a writer may copy it as it stands

private:
    const char *p_;
    const char *end_;
};

// Builds a file from lines: each line as text with CR LF after it. Runs of lines that already stand so in
// the source are copied in one piece.
class LineWriter {
public:
    explicit LineWriter(QByteArray &out) : out_(out) {}
    ~LineWriter() { flush(); }
    void line(const LineCursor &line);
    void raw(QByteArrayView bytes);
    void flush();

private:
    QByteArray &out_;
    const char *begin_ = nullptr;
    const char *end_ = nullptr;
};

// The file's bytes as every reader takes them (the rule of line ends above): lone CRs gone, and the lines
// of a file that ends them at CR, or drops a CR anywhere, given CR LF. A file that begins with a
// byte-order mark is not in the files' code page, and one whose records are in doubt cannot be read
// safely: both are refused with a message naming the file, so that no operation writes over them.
QByteArray ReadDataFile(const QString &path, int kugiri = separatorLength);

// Raises FileError when the bytes of the data file at path hold a byte that is no part of a character of
// the files' code page (a file saved as UTF-8 by an editor, say): the message names the file, and says so
// when the bytes are UTF-8. Every writer asks first, so that such a file never gets code page text added.
void CheckCodePageText(QByteArrayView bytes, const QString &path);

// The bytes of a data file handed to piece in order, a piece at a time, while every reader takes them as
// they stand: no byte-order mark and no lone CR, so that the file need not be held whole. False when the
// file is not so (the pieces handed over until then are to be dropped): ReadDataFile then reads it.
bool ReadDataFilePieces(const QString &path, const std::function<void(QByteArrayView)> &piece);

// Whether every line of the bytes ends in CR LF (the last one may have no line end): then every reader
// sees the same lines, and the lines between two headers can be skipped and copied as they stand.
bool CleanLines(QByteArrayView bytes);

// Where the first record numbered No_1 stands in clean bytes: its header line, split into fields, and the
// offsets of that line and of the line after it. The header lines before it are read as every reader
// reads them: a number that is not an integer raises the conversion error. Nothing when no record has it.
struct Located {
    qsizetype header = 0; // the header line's first byte
    qsizetype next = 0;   // the first byte of the line after it (the size of the bytes at the end)
    QByteArrayView line;  // the header line without its end
    std::vector<QByteArrayView> fields;
};
std::optional<Located> LocateClean(QByteArrayView bytes, int No_1, int kugiri);

// A header line: its first kugiri characters (the separator's length) are the separator.
bool IsHeader(QByteArrayView line, int kugiri);
// The fields of a line split at every comma (no limit on their number).
void SplitFields(QByteArrayView line, std::vector<QByteArrayView> &fields);
// A field read as an integer; a FieldError names the text otherwise (a number past the 32-bit range too).
int FieldInt(QByteArrayView field);

// The conversion error of a field, with where the field stands, so that the operation that read it can
// name the file and the line.
class FieldError : public os::ConvertError {
public:
    FieldError(const QString &message, const char *at) : os::ConvertError(message), at(at) {}
    const char *at;
};
// The error of a field of bytes read from the data file at path, naming the file and, when the field stands
// in bytes, its line.
os::ConvertError NamedFieldError(const QString &path, QByteArrayView bytes, const FieldError &e);
// Runs f, which reads fields of bytes read from the data file at path: its FieldError is raised again naming
// the file and the line.
template <class F> decltype(auto) NamingFile(const QString &path, QByteArrayView bytes, F &&f)
{
    try {
        return f();
    } catch (const FieldError &e) {
        throw NamedFieldError(path, bytes, e);
    }
}
// A line as text.
QString LineText(QByteArrayView line);


// Stores requirement No_1 into file_1: the title and detail lines SL1 with tag as tag line. A record of
// that number keeps its header line; without one a new record is added at the end. Records of other
// numbers whose deleted mark is "1" are left out. Texts the code page cannot hold are refused before the
// file is touched; the file is replaced atomically. Add stores only a new record and Replace only into one
// that the file holds, so that a record another writer added or removed meanwhile is never written over or
// brought back: the file is then not written, and false says so.
// beforeReplace runs once the new content is written out beside the file and before it replaces the file:
// what it raises leaves the file as it was.
enum class Put { AddOrReplace, Add, Replace };
bool Data_put(int No_1, const QString &file_1, const QStringList &SL1, const QString &tag, int kugiri,
              Put mode = Put::AddOrReplace, const std::function<void()> &beforeReplace = {});

// What setting the marks of a record found.
struct Marks {
    bool found = false;     // a record has the number
    bool delM_flag = false; // it was found and was not deleted before
};
// Sets the done mark of the first record numbered No_1 in file_1 to check_1, and its deleted mark to
// del_1 when it was not deleted, else to 0. A file without such a record is not written.
Marks Data_checked(const QString &file_1, int No_1, int check_1, int del_1, int kugiri);

// What the reading half of showing a requirement finds.
struct RecordRead {
    QString tag;
    QString title;
    QStringList details;
    QString days; // elapsed days when more than 1, else empty
};
// The first record numbered No_1 in file_1, with its elapsed days against Date_now; nothing when no
// record has the number. The days count the local calendar, so that a change of daylight-saving time
// between the two moments does not shift them.
std::optional<RecordRead> Data_Get_Read(int No_1, const QString &file_1, const QDateTime &Date_now, int kugiri);

// Puts tag in place of the tag line of the first record numbered No_1 in file_1 and saves the file; every
// other line keeps its bytes. False, and nothing written, when no record has the number. A header on the
// last line gets the tag line after it, so that the record is whole again.
bool Retag(const QString &file_1, int No_1, const QString &tag, int kugiri);

// Moves every record whose done mark is "1", whole and in order, from file_1 to the end of
// archive_file (created when missing); gives their number. Both new contents are written out before
// either file is replaced, so a full disk leaves both files as they were; the archive is replaced first,
// so a crash between the two replacements leaves the moved records whole in both files, never in none
// and never half-written. The next archiving then finds them already at the archive's end and does not
// write them twice. When the data file cannot be replaced, the archive gets its old bytes back.
int Archive_Done(const QString &file_1, const QString &archive_file, int kugiri);

// The highest requirement number in the file, 0 when it has none or does not exist. Headers whose number
// is not an integer are passed over. Only the header lines are looked at: the lines between them are
// skipped unread.
int HighestNumber(const QString &file_1, int kugiri);

} // namespace records
