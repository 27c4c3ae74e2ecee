#pragma once

#include <QByteArray>
#include <QString>

namespace os {

// The folder of the three files, with its trailing separator. The executable's folder when the program may
// keep its files there (CanKeepFilesIn), as with a copy in a folder of the user's own; otherwise the user's
// data folder for Velm, created when missing, as for an installed program. Decided anew at each call: the
// program calls it once, at start-up, for the folder it claims (ClaimDataFolder), whose files the windows then
// use, and never moves or copies a file between the two places.
QString ExecDir();
// Whether the last ExecDir() chose the user's data folder.
bool ExecDirIsUserData();
// Why the last ExecDir() could not give a usable folder, or could not use the one beside the executable;
// empty when nothing is wrong. The program says it once at start-up.
QString ExecDirProblem();

// Where the user's data folder for Velm is: dir, or empty with why when it cannot be placed.
struct UserDataFolder {
    QString dir;
    QString why;
};
#ifndef Q_OS_WIN
// Linux: $XDG_DATA_HOME/Velm when that is a full path (a relative one is ignored, as the XDG base-directory
// rules say), else $HOME/.local/share/Velm; the values as set, empty when unset. (Windows: %APPDATA%\Velm.)
UserDataFolder XdgDataFolder(const QByteArray &home, const QByteArray &xdgDataHome);
#endif

// The choice of ExecDir, with every input a parameter: the executable's folder as the system names it (bytes)
// and the user's data folder. The data folder is made when missing. A folder name that the program cannot
// open (on Linux: bytes that are no UTF-8) sends the files to the data folder, and the problem says why.
struct FilesFolder {
    QString dir; // with its trailing separator
    bool userData = false;
    QString problem;
};
FilesFolder ChooseFilesFolder(const QByteArray &execDir, const UserDataFolder &userData);

// Whether the program may keep its files in a folder of an executable: the user can create files there
// (permissions, read-only mounts), and the folder is not in /usr, which holds installed programs and stays
// read-only for them even when the user is root. On Windows: a file can be created there (access lists
// decide), and the folder is neither in Program Files nor where the installer put the program (installed.txt
// beside it); otherwise the files go to %APPDATA%\Velm.
bool CanKeepFilesIn(const QString &dir);

// A path as a library that opens files with the C library's narrow calls takes it: its bytes as the system
// names it on Linux; on Windows the system's code page, which cannot spell every name (a folder named with a
// character outside it), so such a path is given by its short name, whose letters that code page always holds.
// Empty when neither spells it (short names turned off on that drive): the caller refuses with a message.
QByteArray NarrowPath(const QString &path);

// Tests point the program at temporary folders; nothing else calls these. An empty text undoes the change.
void SetExecDirForTests(const QString &dir);
void SetUserDataDirForTests(const QString &dir);

} // namespace os
