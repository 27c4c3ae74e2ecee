#pragma once
// The requirement data files (Data1 and its archive Delete1): how their bytes are read and walked. A record
// is a header line ("^!**)&#&-", number, done mark, deleted mark, registration date, further fields, joined
// by commas), a tag line (the numbers of its management items, joined by commas), a title line and detail
// lines up to the next header. The operations on records are in DataFileRecords.h; no widget is involved.
//
// The files are handled as bytes: line ends, commas and the separator are ASCII and never the second
// byte of a double-byte character, so records are found and copied without decoding.
//
// A file is read once into one form (DataFile below), and every operation walks that form one way: every
// line ends in CR LF, the last one too. A file that is already so (as every file the writers wrote) is taken
// as it stands, so a writer keeps every line it does not change byte for byte. Any other file is brought to
// the form by the one rule of line ends, so that all readers agree on where a record begins: a line ends
// at LF or CR LF. A CR anywhere else is no line end and is dropped before anything looks at the line (the
// header test, the fields, the text): '1' CR '2' reads as 12, and a line ending in CR CR LF reads as the
// line. A file without any LF ends its lines at CR. A lone CR that decides whether a record begins (one
// before the separator in the middle of a line, or one inside the separator) leaves the records of the
// file in doubt: such a file is refused with a message naming it, and nothing writes over it. A line end
// at the very end adds no line.

#include "os/ByteScan.h"
#include "os/Errors.h"
#include "os/FileState.h"
#include "os/TextFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace records {

inline constexpr char separator[] = "^!**)&#&-";
// The separator's length; a settings file may ask for fewer of its characters (kugiri_len).
inline constexpr int wholeSeparatorLength = sizeof(separator) - 1;

// The bytes read from the data file at path with CR LF line ends (the form above). A file that begins with a
// byte-order mark is not in the files' code page, and one whose records are in doubt cannot be read safely:
// both are refused with a message naming the file, so that no operation writes over them. loneCr, when
// given, says whether a CR that ends no line was met (dropped, or taken as a line end): where it was not, the
// bytes as they stand read the same.
QByteArray WithCrLfEnds(const QByteArray &bytes, int separatorLength, const QString &path, bool *loneCr = nullptr);

// Raises FileError when the bytes of the data file at path hold a byte that is no part of a character of
// the files' code page (a file saved as UTF-8 by an editor, say): the message names the file, and says so
// when the bytes are UTF-8.
void CheckCodePageText(QByteArrayView bytes, const QString &path);

// The content of a data file built from pieces of its form and new bytes: pieces that stand side by side in
// the form are one piece. It keeps the new bytes; the form's stay the caller's.
class Pieces {
public:
    // A piece of the form.
    void copy(QByteArrayView bytes);
    // New bytes.
    void add(QByteArray bytes);
    // Keeps the bytes that pieces copied from stand in (a form) for as long as the pieces.
    void keep(const QByteArray &bytes);
    // Keeps all that other keeps, so that pieces copied from its views stay valid.
    void keepFrom(const Pieces &other);
    const std::vector<QByteArrayView> &views() const { return views_; }
    qsizetype size() const;
    // The content as one piece.
    QByteArray joined() const;

private:
    std::vector<QByteArrayView> views_;
    std::deque<QByteArray> added_; // stays where it is as more is added
    std::vector<QByteArray> owners_;
    bool lastAdded_ = false; // the last piece is new bytes: a copy never joins it
};

// One data file: its path and the separator length its headers are found by. Its bytes are loaded once into
// the form and held after the call: a later one (of any DataFile of the same path) takes the held form
// while the file is provably as this program last read or wrote it (the same file, size and times of change
// as the system gave them then, from the open file), and reads the file again otherwise. Every reader walks
// form(); every writer gives the new content to replace().
class DataFile {
public:
    DataFile(QString path, int separatorLength) : path_(std::move(path)), separatorLength_(separatorLength) {}
    const QString &path() const { return path_; }
    int separatorLength() const { return separatorLength_; }

    // Whether the file is there: false when nothing has the name; something else than a file there raises
    // FileError.
    bool exists() const;
    // The bytes in the form. Raises FileError when the file cannot be read, begins with a byte-order mark
    // or its records are in doubt.
    const QByteArray &form();
    // The state of the file that the form was read from or written to (unknown before form()): equal to the
    // state the path has later while nobody wrote the file since.
    const os::FileState &state() const { return state_; }
    // The bytes as they stand in the file.
    QByteArray bytes();
    // The bytes as a writer that only appends keeps them: as they stand, unless a lone CR made the form differ.
    QByteArray bytesToKeep();
    // Raises FileError when the bytes are not code page text; a file scanned once, or written by this program
    // since, is not scanned again.
    void checkCodePageText();
    // What a writer builds on: the form, once checked for code page text, so that such text is never added to
    // a file that holds other text.
    const QByteArray &formToWrite();
    // The highest requirement number of its headers (HighestNumber of DataFileRecords.h); kept with the held
    // form, so that a file untouched since is not walked again.
    int highestNumber();
    // The same as far as it is known without a walk: from an earlier walk, from a reader that read the number of
    // every header of the form loaded (noteHighestNumber), or from the writer of the content held.
    std::optional<int> knownHighestNumber() const;
    void noteHighestNumber(int highest);
    // Replaces the file with the pieces (of form() and new bytes) through the one save of os: written out
    // beside the file, then beforeReplace (what it raises leaves the file as it was), then renamed over it.
    // The new content is held as the file's form; highest, when the writer knows it, as its highest number.
    void replace(Pieces pieces, const std::function<void()> &beforeReplace = {},
                 std::optional<int> highest = std::nullopt);
    // The same in two steps, for files replaced together.
    class Replacement;

    // Runs f, which reads fields of the form loaded: its FieldError is raised again naming the file and the line.
    template <class F> decltype(auto) naming(F &&f);

private:
    // Holds the content just written under the state the save gave.
    void hold(const os::FileState &state, Pieces pieces, std::optional<int> highest = std::nullopt);

    QString path_;
    int separatorLength_;
    QByteArray form_;
    QByteArray bytes_;       // the bytes as they stand, when they are not the form's
    bool asItStands_ = true; // the form is the file's bytes
    bool loneCr_ = false;    // a lone CR made the form differ from them
    os::FileState state_;    // the state of the file form_ was read from or written to
    bool loaded_ = false;
};

// The content of the data file at path (as the program names it) as this program last read or wrote it, while
// the file is provably untouched since and it is the file's bytes as they stand; nothing otherwise. An undo
// builds on it instead of reading the file again.
std::optional<Pieces> HeldContent(const QString &path);
// Holds the content that another writer of this program (an undo) gave a data file whose form is held, under
// the state its save gave, so that the next DataFile of the path takes it without reading the file again. The
// pieces keep what they are views of. Its code page text is checked again before a writer builds on it.
void HoldWritten(const QString &path, const os::FileState &state, Pieces pieces);

using os::BytesFinder;

// Walks lines without copying them: a line ends at LF, and the CR before it is no part of its text.
class LineCursor {
public:
    explicit LineCursor(QByteArrayView bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    // Moves to the next line; false after the last.
    bool next();
    // The bytes after the line, line ends included.
    QByteArrayView rest() const { return QByteArrayView(p_, end_ - p_); }

    QByteArrayView text; // the line without its end

private:
    const char *p_;
    const char *end_;
};

// One record: its header line and the lines after it up to the next header.
struct Record {
    QByteArrayView bytes;  // the whole record, line ends included
    QByteArrayView header; // the header line without its end
    QByteArrayView lines;  // the lines after the header, line ends included: the tag line first
    // The header line with its line end.
    QByteArrayView headerLine() const { return bytes.first(lines.data() - bytes.data()); }
};

// Walks the records of a form, in file order. Each header is found by a search
// for a line end followed by the separator, so that the lines between two headers are passed over unread
// unless a record's own lines are asked for.
class RecordCursor {
public:
    RecordCursor(QByteArrayView bytes, int separatorLength);
    // A cursor whose next() gives the record whose header begins at at, when a header begins there (at the start
    // of bytes or of a line); one with no record otherwise.
    static RecordCursor At(QByteArrayView bytes, int separatorLength, qsizetype at);
    // Moves to the next record; false after the last.
    bool next();
    // The lines before the first header, which are no record's.
    QByteArrayView before() const { return bytes_.first(first_); }
    // The bytes after the record's header line up to the end of the file: its lines, then the records after it.
    QByteArrayView afterHeader() const { return QByteArrayView(record.lines.data(), bytes_.end()); }
    // No record follows this one.
    bool last() const { return next_ == bytes_.size(); }

    Record record;

private:
    qsizetype headerFrom(qsizetype from) const;

    QByteArrayView bytes_;
    std::optional<BytesFinder> headers_; // a line end and the separator; none for a length it cannot have
    qsizetype first_ = 0;                // where the first header begins (the size when there is none)
    qsizetype next_ = 0;                 // where the next record's header begins (the size when there is none)
};

// A header line: its first separatorLength characters are the separator.
bool IsHeader(QByteArrayView line, int separatorLength);

// The fields of a header or tag line split at every comma (no limit on their number), as views of the
// line: of its bytes, or of its text once decoded.
template <class View> void SplitFields(std::type_identity_t<View> line, std::vector<View> &fields)
{
    fields.clear();
    for (auto p = line.begin();;) {
        const auto comma = std::find(p, line.end(), typename View::value_type(u','));
        fields.push_back(View(p, comma - p));
        if (comma == line.end())
            return;
        p = comma + 1;
    }
}

// A field read as an integer; a FieldError names the text otherwise (a number past the 32-bit range too).
int FieldInt(QByteArrayView field);
// Field index (from 0) of a header or tag line, as SplitFields gives it; an empty view of no bytes when the
// line has fewer fields. Walks only up to the field: a writer looks at two fields of every header.
QByteArrayView FieldAt(QByteArrayView line, int index);
// The number of a record from its header line.
int HeaderNumber(QByteArrayView header);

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

template <class F> decltype(auto) DataFile::naming(F &&f) { return NamingFile(path_, form_, std::forward<F>(f)); }

// A DataFile's new content written out beside it, before it replaces the file.
class DataFile::Replacement {
public:
    Replacement(DataFile &file, Pieces pieces);
    void commit();
    // The highest number of the new content, for a writer that knows it.
    void setHighestNumber(int highest) { highest_ = highest; }

private:
    DataFile &file_;
    Pieces pieces_;
    std::optional<int> highest_;
    os::PreparedSave save_;
};

} // namespace records
