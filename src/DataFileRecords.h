#pragma once
// The operations on the records of the data files (DataFile.h gives the format and how the bytes are
// walked). Each reads its file once into the one form and walks its records once: a writer copies every
// record it does not change as it stands, and replaces the file atomically.

#include "DataFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace records {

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
