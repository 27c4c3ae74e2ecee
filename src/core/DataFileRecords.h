#pragma once
// The operations on the records of the data files (DataFile.h gives the format and how the bytes are
// walked). Each walks its file's one form (DataFile) once: a writer copies every record it does not change as
// it stands, and replaces the file atomically.
//
// A step that the user takes on a requirement as it was listed or shown (a done tick, a change, a delete or
// restore, a re-tag) gives what it saw of the lines it overwrites; when the file holds other bytes there now
// (another writer changed them since), the step is refused and nothing is written. Otherwise it changes
// only its own field of the record as the file holds it now.

#include "DataFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace records {

// What a writer did.
enum class Outcome {
    Written,
    Refused, // the record is not there (or, for a new one, its number is taken): nothing written
    Changed, // the lines the step overwrites changed since they were seen: nothing written
};

// The done and deleted marks of a record as a header gives them (the deleted mark 0 when the header has no
// fourth field; a mark that is no integer reads as the lowest integer, which no mark written has).
using MarksSeen = std::array<int, 2>;
MarksSeen MarksOf(const std::vector<QByteArrayView> &fields);

// A hash of a tag line as it reads (without its line end): what a list row keeps of the line a re-tag
// overwrites.
size_t TagLineHash(QByteArrayView tagLine);

// Stores requirement No_1 into file_1: the title and detail lines SL1 with tag as tag line. Records of
// other numbers whose deleted mark is "1" are left out. Texts the code page cannot hold are refused before
// the file is touched; the file is replaced atomically. Add stores a new record at the end, and only when no
// record has the number; Next stores a new record at the end numbered No_1, or one above the highest number
// of the file when that is No_1 or more (refused when none is left), read in the same walk as the rest;
// Replace gives the record of that number (which keeps its header line) the new lines, only when the file
// holds it and, when seenLines is given, its lines (tag line, title and details, line ends included) are still
// those bytes: so that a record another writer added, removed or changed meanwhile is never written over or
// brought back. numbered, when given, gets the number stored before beforeReplace runs. header, when given,
// makes the header line (without its line end) that the record gets from the one it has (Replace) or the one
// a new record is given (Add, Next): the due date, repeat and reminder fields of Dates.h.
// beforeReplace runs once the new content is written out beside the file and before it replaces the file:
// what it raises leaves the file as it was. added, when given, gets the bytes of a new record (Add, Next).
enum class Put { Add, Next, Replace };
Outcome Data_put(int No_1, const QString &file_1, const QStringList &SL1, const QString &tag, int separatorLength,
                 Put mode, const std::function<void()> &beforeReplace = {},
                 const std::optional<QByteArray> &seenLines = std::nullopt, int *numbered = nullptr,
                 const std::function<QByteArray(QByteArrayView)> &header = {}, QByteArray *added = nullptr);

// Appends to out the header line of a new record, without its line end: the separator, the number, the done and
// deleted marks, and the registration date as the files write it (yyyy/MM/dd). Every writer of new records (a
// store, a repeat's next occurrence, an import) gives their headers so.
QByteArray &AppendHeader(QByteArray &out, int number, bool done, bool deleted, QByteArrayView date);

// What setting the marks of a record found.
struct Marks {
    bool found = false;     // a record has the number
    bool delM_flag = false; // it was found and was not deleted before
    bool changed = false;   // found, but its marks are not those seen: nothing written
    MarksSeen now{};        // the marks the record has after the call
};
// A record that setting the marks appends in the same write: a repeating requirement's next occurrence.
struct Occurrence {
    int least = 0; // the number it gets, or one above the file's highest when that is least or more
    // Whether the record marked, by its header line, brings one.
    std::function<bool(QByteArrayView marked)> brings;
    // Its header line (without its line end) from base (separator, number, marks 0 and today's date) and the
    // header of the record marked.
    std::function<QByteArray(QByteArrayView base, QByteArrayView marked)> header;
    // Runs with the number given once the new content is written out beside the file and before it replaces
    // the file: what it raises leaves the file as it was.
    std::function<void(int number)> beforeReplace;
    int number = 0;      // the number it was given, 0 when none was appended
    QByteArray record;   // its bytes: the header line, then the marked record's lines as they stand
    bool usedUp = false; // none was appended because every number is taken
};
// Where a listing found a record: the state of the file it read, and where the record's header began in it. While
// the file is in that state, a writer goes to the record there instead of walking the file to it.
struct RecordPlace {
    os::FileState state;
    qsizetype at = -1;
};
// Sets the done mark of the first record numbered No_1 in file_1 to check_1, and its deleted mark to
// del_1 when it was not deleted, else to 0. A file without such a record is not written, nor one whose
// record's marks are not seen (when given). next, when given, may append a record in the same write. place, when
// given, is where a listing of the file found the record.
Marks Data_checked(const QString &file_1, int No_1, int check_1, int del_1, int separatorLength,
                   const std::optional<MarksSeen> &seen = std::nullopt, Occurrence *next = nullptr,
                   const std::optional<RecordPlace> &place = std::nullopt);

// What the reading half of showing a requirement finds.
struct RecordRead {
    QString tag;
    QString title;
    QStringList details;
    QString days;      // elapsed days when more than 1, else empty
    MarksSeen marks;   // as the header gives them
    QByteArray lines;  // the record's lines as they stand: what a change of it overwrites
    QByteArray header; // the header line as it stands, without its line end (its date fields: Dates.h)
};
// The first record numbered No_1 in file_1, with its elapsed days against Date_now; nothing when no
// record has the number. The days count the local calendar, so that a change of daylight-saving time
// between the two moments does not shift them.
std::optional<RecordRead> ReadRecord(int No_1, const QString &file_1, const QDateTime &Date_now, int separatorLength);

// Puts tag in place of the tag line of the first record numbered No_1 in file_1 and saves the file; every
// other line keeps its bytes. Refused, and nothing written, when no record has the number, or when the tag
// line's hash is not seenTag (when given). A header on the last line gets the tag line after it, so that the
// record is whole again.
Outcome Retag(const QString &file_1, int No_1, const QString &tag, int separatorLength,
              const std::optional<size_t> &seenTag = std::nullopt);

// Moves every record whose done mark is "1", whole and in order, from file_1 to the end of
// archive_file (created when missing); gives their number. Both new contents are written out before
// either file is replaced, so a full disk leaves both files as they were; the archive is replaced first,
// so a crash between the two replacements leaves the moved records whole in both files, never in none
// and never half-written. The next archiving then finds them already at the archive's end and does not
// write them twice. When the data file cannot be replaced, the archive gets its old bytes back.
int Archive_Done(const QString &file_1, const QString &archive_file, int separatorLength);

// The highest requirement number in the file, 0 when it has none or does not exist. Headers whose number
// is not an integer are passed over. Only the header lines are looked at: the lines between them are
// skipped unread; a file untouched since it was last looked at (the archive, store after store) is not
// walked again.
int HighestNumber(const QString &file_1, int separatorLength);

} // namespace records
