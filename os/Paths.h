#pragma once

#include <QString>

namespace os {

// The folder of the three files, with its trailing separator. The executable's folder when the program may
// keep its files there (CanKeepFilesIn), as with a copy in a folder of the user's own; otherwise the user's
// data folder for Velm, created when missing, as for an installed program. Decided anew at each call: the
// program calls it once, at start-up, and never moves or copies a file between the two places.
QString ExecDir();
// Whether the last ExecDir() chose the user's data folder.
bool ExecDirIsUserData();
// Whether the program may keep its files in a folder of an executable: the user can create files there
// (permissions, read-only mounts), and the folder is not in /usr, which holds installed programs and stays
// read-only for them even when the user is root. On Windows: a file can be created there (access lists
// decide), and the folder is not in Program Files; otherwise the files go to %APPDATA%\Velm.
bool CanKeepFilesIn(const QString &dir);

// Tests point the program at temporary folders; nothing else calls these. An empty text undoes the change.
void SetExecDirForTests(const QString &dir);
void SetUserDataDirForTests(const QString &dir);

} // namespace os
