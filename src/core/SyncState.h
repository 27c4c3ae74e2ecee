#pragma once
// What the sync keeps between runs: the collection it last agreed with, its sync-token and CTag, and per to-do
// its href, ETag, the requirement's number, the fields last agreed (the merge's base, SyncMerge.h) and the
// server's lines that Velm does not hold (Vtodo.h, so that a write-back keeps them without reading the to-do
// again). QtCore only.
//
// It lives beside the three files in a folder of Velm's own, Velm-sync/state: the folder private (0700; on
// Windows the user alone), worked on through a handle of the folder that never follows a link, and used only
// when it is the user's own folder that no other account may write into (os/PrivateFolder.h). A save writes
// state.new whole and synced, then renames it over state; where the system renames onto no existing name (on
// Windows), state goes first and a read finds state.new in its place.
//
// The file, UTF-8 with LF, a key and its value a line (a value escapes \ as \\, LF as \n, CR as \r):
//     velm-sync-state 1
//     collection https://example.org/calendars/user/tasks/
//     sync-token http://example.org/ns/sync/42
//     ctag 1700000000
//     todo 12-6f1c...@velm         one block per to-do, its UID first
//     href /calendars/user/tasks/12.ics
//     etag "a1b2"
//     number 12
//     title 会議の準備
//     detail 資料を作る            one line per detail line, and per item
//     item 仕事
//     done 1                       and deleted 1, each only when set
//     due 2026-12-20T14:30         or 2026-12-20; repeat 毎週; remind 30; each only when set
//     kept-todo PRIORITY:1         the kept lines: kept-calendar, kept-todo, kept-held, kept-alarm
//     count 1                      last: how many blocks, so that a file cut short shows it
// Losing it costs a full comparison with the server, matched by UID first: never a duplicate, never a loss. So a
// damaged file reads as none, with a line for the log; a file of a newer format is refused (an older Velm must
// not write over what a newer one keeps).

#include "Vtodo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace caldav {

inline const QString stateFolderName = QStringLiteral("Velm-sync");
inline constexpr int stateFormat = 1;

struct Entry {
    QString uid;
    QString href;
    QString etag;
    int number = 0;
    vtodo::Fields agreed;
    vtodo::Kept kept;
    bool operator==(const Entry &) const = default;
};

struct State {
    QString collection; // the URL of the collection the rest is of
    QString syncToken;
    QString ctag;
    std::vector<Entry> entries;
    bool operator==(const State &) const = default;
};

// The file's text, and back. A text that does not read gives no state and says why in damage (a file of a newer
// format raises os::Error).
QByteArray StateText(const State &state);
State ParseState(QByteArrayView text, QString *damage);

// The state of the files in folder: none when there is none yet; none, and the log's line in log, when it is
// damaged. Raises os::Error for a newer format, os::FileError where Velm-sync or its file is refused (a link,
// another account's, writable by others) or cannot be read.
State ReadState(const QString &folder, QString *log);
// Saves the state whole (atomically), making Velm-sync when needed; raises os::FileError, the saved state then
// as it was.
void SaveState(const QString &folder, const State &state);

} // namespace caldav
