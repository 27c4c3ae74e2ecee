#pragma once
// The daily backups of the three files: plain copies, byte for byte, in Velm-backup/YYYY-MM-DD beside them,
// one folder per day that had changes, made before the day's first change. A file equal to the previous
// backup's copy is a second name (a hard link) of that copy, so an archive that did not change costs no room;
// the live files are never linked. Kept: the last 10 days that have a backup, and the last of each of the 12
// calendar months before the current one. A restore first keeps the files as they are as a backup of their
// own, then replaces the three; a marker in Velm-backup says a restore is under way, so that a start after a
// crash in the middle finishes it (the old set or the new set, never a mix). QtCore only.
//
// Velm-backup is Velm's own and private: made with mode 0700 (the user alone on Windows), worked on through a
// handle of the folder that never follows a link, used only when it is the user's own folder that no other
// account may write into. Only real folders of the user's own named as a day are backups; pruning removes only
// the three files by name in them. A copy keeps the mode of the file it copies. The restore marker names the
// backup and the digest (SHA-256) of each file the restore puts in place ("-" for a file it empties):
//     2026-12-01
//     Kanri1 <digest>
//     Data1 <digest>
//     Delete1 -
// and a start finishes a restore only from a marker of the user's own that matches the backup as it stands.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace backup {

inline const QString folderName = QStringLiteral("Velm-backup");
inline const QStringList fileNames = {QStringLiteral("Kanri1"), QStringLiteral("Data1"), QStringLiteral("Delete1")};

// Before a change of the files in folder (ending with "/"): today's backup when there is none yet. Gives
// the line to log, once a day: that the backup was made, or why it could not be (it never stops the change);
// empty otherwise.
QString Daily(const QString &folder, const QDate &today);

// A backup of the files as they are now, made at once, before a restore: named today, or today-2, -3... when
// today has one (the daily backup only ever takes the day's own name). Gives its name; raises FileError.
QString Keep(const QString &folder, const QDate &today);

// Removes the backups beyond those kept (see above) for a folder whose day today is.
void Prune(const QString &folder, const QDate &today);

struct Entry {
    QString name; // the folder's name: YYYY-MM-DD, or YYYY-MM-DD-N for a later one of that day
    QDate date;
    QDateTime made;                 // when it was made (the folder's time of change), invalid when that cannot be had
    bool keptBeforeRestore = false; // a later one of its day: the files as they were before a restore
    int items = 0;                  // -1 when the backup cannot be read
    int requirements = 0;
    int done = 0;     // of the requirements, those marked done
    int archived = 0; // the requirements of the archive
};
// An entry as the restore list shows it: name, time, what a later one of a day is, and the counts.
QString Describe(const Entry &e);
// What the restore says when there is no backup: when backups are made, and where.
QString NoneYet(const QString &folder);
// The backups, newest first; none dated after today (Velm makes none, so such a folder is not Velm's).
std::vector<Entry> List(const QString &folder, const QDate &today);

// Replaces the three files by those of the backup name (a file the backup lacks is emptied). Raises FileError;
// what is left then is finished by the next FinishRestore.
void Restore(const QString &folder, const QString &name);

// At start-up, before the files are read: finishes a restore that a crash cut short. Gives the backup's name
// (empty when none was finished) and, for a marker that is not used, the line that says why: one that is not a
// plain file of the user's own, is too large, or does not match a backup of today or before. A marker of
// another account stays where it is. Raises FileError when the files cannot be written; the marker then stays
// for the next start.
struct Finished {
    QString name;
    QString note;
};
Finished FinishRestore(const QString &folder, const QDate &today);

// Forgets that today's backup is made (a new start, a test).
void Reset();

} // namespace backup
