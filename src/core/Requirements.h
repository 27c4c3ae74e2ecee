#pragma once
// The one door through which the windows write requirements: the input window's stores, deletes and restores, the
// selection window's done ticks and re-tags, and the next occurrence that a tick of a repeating requirement brings.
// It holds the requirement counter (read, the next number, saved), makes each write one step of the undo history
// with the line the log shows for it, and keeps what the windows last saw of each record, so that a step is written
// only over what the user saw (DataFileRecords.h). Every write through it is told to whoever listens (the
// reminders). QtCore only: the windows show the outcome.
//
// What the windows saw, by requirement number: the marks and the tag line that a row of the selection list shows,
// as it was listed (Listed), and the marks, lines and header of the requirement the input window shows (Shown). A
// tick and a re-tag are checked against the row's, a change and a delete against the input window's; each write
// brings both up to date with what it wrote.

#include "DataFileRecords.h"
#include "Dates.h"

#include "os/FileState.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

// The last requirement number handed out, as this run knows it: the counter [Youken_No] of the settings file as the
// start read it, raised by every number handed out since.
extern int youken_No;
// What is wrong with the counter in the settings file, empty when nothing is: no requirement is numbered until the
// file is mended.
extern QString Youken_damage;

namespace requirements {

// The files of a run beside the data file in use: set once the main window knows where they lie. The counter is
// read then: youken_No, and Youken_damage when its first line is no number.
void Open(const QString &settingsFile, const QString &archiveFile, int separatorLength);
// Forgets the files, the counter and what the windows saw.
void Reset();

// The counter as the settings file holds it now: 0 when none is written; nothing when its first line is no number,
// with the message (naming the file and the line) in damage.
std::optional<int> ReadCounter(QString &damage);
// The highest requirement number taken: the counter as the settings file holds it now, youken_No, and every number
// of the archive and of dataFile (when given) as they are now; youken_No becomes the first three's highest. Another
// writer (a file-sync tool, an editor, a settings file replaced while the data files remain) may have added records
// since the start, and a new requirement never takes an existing number. Raises os::Error with the damage when the
// counter's line is no number.
int NumbersTaken(const QString &dataFile = {});
// Saves the counter with the number handed out last, before the requirement that has it is stored: a store cut short
// leaves a gap in the numbers, never a number twice. Never taken back by an undo.
void SaveCounter(int number);
// The refusal of a new requirement when every number is taken.
QString NumbersUsedUp();

// The log line for requirement No_1 when the data file file_1 no longer holds it (another writer removed it, or a
// store of another requirement purged it after its deletion): nothing was written.
QString RecordGone(int No_1, const QString &file_1);
// The log line for requirement No_1 when the lines a step would overwrite changed since they were listed or shown:
// nothing was written.
QString RecordChanged(int No_1);

// A listing begins: no row is listed any more.
void ForgetListed();
// A row lists requirement number: with its marks and tag line (TagLineHash) as read, or, for a row whose record
// was not read, unknown (its steps are not checked); at, where its header began in the form listed (-1: unknown).
// The first row of a number stands for it.
void NoteListed(int number, const std::optional<records::MarksSeen> &marks, const std::optional<size_t> &tagHash,
                qsizetype at = -1);
// The state of the data file that the rows' places are in, given by a listing that read every header and found
// each number once; a tick goes to its record there while the file stays so (records::RecordPlace).
void NoteListedForm(const os::FileState &state);
// Reads requirement number from the data file and notes it as the one the input window shows (none when the file
// no longer has it).
std::optional<records::RecordRead> Show(const QString &dataFile, int number, const QDateTime &Date_now);
// The requirement the input window shows, 0 when none.
int Shown();
// Whether the file still holds the requirement shown as it was shown (its lines, marks and header).
bool ShownStands(const QString &dataFile, const QDateTime &Date_now);

// What a write did: its result, the requirement's number and the line the log shows (what was written, or why
// nothing was; empty for a tick that brings nothing more).
struct Outcome {
    records::Outcome result = records::Outcome::Refused;
    int number = 0;
    QString log;
    bool deleted = false;          // a mark: the record is marked deleted now
    QString datesRefused;          // a store: why its date fields could not be written, empty when they could
    int next = 0;                  // a tick: the number of the repeat's next occurrence, 0 when none was stored
    QByteArray nextRecord;         // its record, header line first, line ends included
    std::exception_ptr nextFailed; // what kept it from being stored, once the tick was written
};

// The input window's store of requirement number (0: a new one, numbered above every number taken) with lines
// (the title, then the details) and tag as its tag line; datesEdit says what it does to the date fields. A change
// is refused when its lines changed since the input window showed them, or when the record is gone. Text the code
// page cannot hold raises os::EncodingError before anything is written; so do, for a new requirement, a damaged
// counter and every number taken (os::Error).
Outcome Store(const QString &dataFile, int number, const QStringList &lines, const QString &tag,
              const dates::Edit &datesEdit = {});
// The done box of a listed requirement: its done mark set or taken off (the deleted mark taken off too), refused when
// its marks changed since the row was listed. Ticked done, a repeating requirement brings its next occurrence as a
// new requirement in the same write of the file: the same tag line, title, details (their bytes as they stand),
// rule, reminder and later fields, registered today, due at the rule's next date (Dates.h). A tick writes no other
// record: deleted ones stay until a store. When the occurrence cannot be numbered, the tick is written alone and
// nextFailed says why.
Outcome Tick(const QString &dataFile, int number, bool done);
// The input window's delete of requirement number, or its restore when it is deleted; refused when its marks changed
// since the input window showed it.
Outcome DeleteOrRestore(const QString &dataFile, int number);
// The tag-update mode: tag as the tag line of requirement number, refused when its tag line changed since its row
// was listed.
Outcome Retag(const QString &dataFile, int number, const QString &tag);

// The record operations the writes above are made of (DataFileRecords.h), which bring what the windows saw up to
// date and tell of the write: a store in mode, refused when seenLines (when given) are not the record's lines, the
// counter saved with the number of a new record (Add, Next) before it replaces the file; and the marks set to check_1
// and del_1, refused when seen (when given) are not the record's.
Outcome Put(const QString &dataFile, int number, const QStringList &lines, const QString &tag, records::Put mode,
            const std::optional<QByteArray> &seenLines = std::nullopt, const dates::Edit &datesEdit = {});
records::Marks Mark(const QString &dataFile, int number, int check_1, int del_1,
                    const std::optional<records::MarksSeen> &seen = std::nullopt);

// Tells of every data file written through the door, once the write is made; and of those that another writer of
// this program wrote (an undo, a redo, a restore), when it says so with Written.
class Writes : public QObject {
    Q_OBJECT
signals:
    void written(const QString &path);
};
Writes &Listen();
void Written(const QStringList &paths);

} // namespace requirements
