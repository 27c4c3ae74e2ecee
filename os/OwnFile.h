#pragma once
// Small files of Velm's own beside the user's files (Velm.ini, the autostart entry): read only when they are
// plainly the user's, replaced whole, private, and never through a link, so that another account that can
// write in the folder can neither feed Velm a file nor make Velm write into one of the user's other files.

#include <QByteArray>
#include <QString>
#include <optional>

namespace os {

// The bytes of path when it is a plain file of the user's own with one name that no other account may write;
// nothing when nothing stands there, or, with why set, when what stands there is not such a file (a link, a
// folder, another account's file, one that others may write).
std::optional<QByteArray> ReadOwnFile(const QString &path, QString *why = nullptr);

// Replaces path with a private file (0600) holding bytes: written under a new name beside it, made without
// following a link, synced, then renamed over the name, whose folder is synced. A link at the name is replaced
// as a link, its target untouched. Raises FileError, headed by what, when it cannot be written.
void SaveOwnFile(const QString &path, const QByteArray &bytes, const QString &what);

} // namespace os
