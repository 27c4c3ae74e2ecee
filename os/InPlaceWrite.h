#pragma once
// The pieces of a whole-file save that the save of a file with several names needs (written in place, with a
// complete copy beside it that a start finishes after a crash), and the helpers both halves share. Only
// os/TextFile.cpp and os/InPlaceWrite.cpp include this; the program uses os/TextFile.h.

#include "os/FileState.h"

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace os::detail {

// "what: path (reason)", the form of every file error's message.
QString fileMessage(const QString &what, const QString &path, const QString &reason);
// Why a write stopped after written of total bytes; errnum: the platform's reason, when it gave one.
QString writeFailure(const QFileDevice &file, qint64 written, qint64 total, int errnum = 0);
// Makes a rename or a removal in a folder lasting. A file system that cannot sync a folder (it refuses the
// request) has nothing to make lasting that way.
void syncDir(const QString &folder);

#ifdef Q_OS_UNIX
// Whether the file has more than one name (a hard link): then it is written in place.
bool hasOtherNames(const QString &path);
// The room check of such a save, and the copy its in-place write is finished from after a crash: the whole
// new content and its mark, under a name of its own beside the file, made afresh and flushed. Gives its path.
QString writePart(const QString &target, const QByteArray &bytes);
#endif
// Writes bytes over the file itself, the last step of a save of a file with several names, from the part
// prepared (or one written now). Gives the state of the file it wrote.
FileState writeInPlace(const QString &path, const QByteArray &bytes, QString part);
// A copy of the program's own that a start has not finished yet stops every save of the file.
void refuseWhileCopyWaits(const QString &path);

} // namespace os::detail
