#pragma once
// One Velm per data folder. Two programs writing the same files would hand out the same numbers and write
// over each other's records, so the start takes a lock named after the folder's canonical path, in the
// runtime folder (the temporary folder where there is none), outside the data folder. A start that finds the
// lock held asks the holder to bring its main window to the front by writing into a request file beside
// the lock, which the holder watches. A lock left by a program that ended without releasing it is taken
// over. QtCore only: the main window does the raising.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <memory>

class QLockFile;

// A name for the data folder dir that stays the same however the folder is reached (a link, a trailing
// separator; on Windows any letter case): 20 hexadecimal digits of a hash of its canonical path.
QString FolderKey(const QString &dir);

class FolderLock : public QObject {
    Q_OBJECT
public:
    // The lock for the data folder dir (which must exist); nothing is taken yet.
    explicit FolderLock(const QString &dir, QObject *parent = nullptr);
    ~FolderLock() override;

    enum class Result { Taken, InUse, Failed };
    // Takes the lock and starts watching for requests. InUse: another program holds it. Failed: the lock
    // could not be made; message() says why.
    Result take();
    // What the user is told when take() did not give Taken.
    QString message() const { return message_; }
    // Asks the program that holds the lock to bring its main window to the front.
    void askHolderToRaise() const;

    QString lockPath() const { return lockPath_; }
    QString requestPath() const { return requestPath_; }

signals:
    // Another start on the same folder asked for the main window.
    void raiseRequested();

private:
    void requestFileChanged();
    void watchRequests();

    QString folder_;
    QString lockPath_;
    QString requestPath_;
    QString message_;
    std::unique_ptr<QLockFile> lock_;
    QFileSystemWatcher watcher_;
};
