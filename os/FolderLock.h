#pragma once
// One program per folder, and the files of a running program that others must not reach.
//
// The lock is held by the system on the folder itself, so that every start on one folder meets it whatever its
// environment (TMPDIR, XDG_RUNTIME_DIR) and whatever path it took to the folder (a link, a bind mount), and so
// that it ends with the process, a crash included: on Linux an flock() on the open folder; on Windows a named
// mutex of the session, named after the folder's volume and file index. Nothing is written into the folder.
// Any account that may read a folder may flock() it: a lock held only by processes of another account is
// passed over (with a notice), and the lock is then taken in the user's runtime folder, as below.
// A network file system that locks no folder gets the same lock on a file named after the folder's identity
// in the runtime folder instead.
//
// The runtime folder holds what a running program shares with a later start (the raise request): it is a
// folder of the user's own that no one else may enter (mode 0700), and every file in it is made there by the
// program, opened without following links and checked to be the user's own plain file before it is written.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace os {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    enum class Result { Taken, InUse, Failed };
    // Takes the lock of the folder dir for as long as this object lives. InUse: another holds it (another
    // process, or another object of this one). Failed: the folder cannot be opened or locked; error() says why.
    Result take(const QString &dir);
    // The folder's identity, the same however it is reached (device and inode; volume serial and file index),
    // once take() has opened it.
    QString identity() const { return identity_; }
    QString error() const { return error_; }
    // What the user is told of a lock taken otherwise than as usual (the folder's own lock held by another
    // account, passed over); empty otherwise.
    QString notice() const { return notice_; }

    // Tests take the lock as on a file system that locks no folder; nothing else calls this.
    static void SetFolderLocksRefusedForTests(bool refused);

private:
#ifndef Q_OS_WIN
    Result takeInRuntimeFolder();
#endif
    QString identity_;
    QString error_;
    QString notice_;
#ifdef Q_OS_WIN
    void *mutex_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The folder for the program's runtime files. On Linux $XDG_RUNTIME_DIR when it is a folder of the user's own
// with mode 0700 (checked without following a link); otherwise velm-<uid> in the temporary folder, made with
// mode 0700 and checked the same way after it is made. On Windows velm in the user's own temporary folder.
// path is empty when no folder passes; problem then, or when $XDG_RUNTIME_DIR was passed over, names the folder
// and says why (the program logs it).
struct RuntimeFolder {
    QString path;
    QString problem;
};
RuntimeFolder UserRuntimeFolder();
// Every folder that a start of this user may have taken as its runtime folder, whatever its environment, that
// passes the same check; nothing is made. A second start looks there for the running program's request file.
QStringList UserRuntimeFolders();

// Makes path anew as an empty file of the user's own. Whatever stood there is removed first (a link as a link:
// its target is not touched), and the file is made only if nothing stands there then. False with the reason
// when it cannot be made.
bool CreateOwnFile(const QString &path, QString *reason = nullptr);
// Writes bytes at the start of path, only when it is a plain file of the user's own with one name: never
// through a link, never into a file of another, never a new file, never cut short. False when refused.
bool WriteOwnFile(const QString &path, const QByteArray &bytes);

} // namespace os
