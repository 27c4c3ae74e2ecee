#pragma once
// One Velm per data folder. Two programs writing the same files would hand out the same numbers and write
// over each other's records, so a start claims the folder with the system's lock on the folder itself
// (os/FolderLock.h): the same for every start on that folder whatever its environment or the path it took,
// and gone with the holder however it ended. A start that finds the folder claimed asks the holder to bring
// its main window to the front through a request file in the user's runtime folder, named after the folder's
// identity, which the holder made and watches. QtCore only: the main window does the raising.

#include "os/FolderLock.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

class FolderClaim : public QObject {
    Q_OBJECT
public:
    // The claim of the data folder dir (which must exist); nothing is taken yet.
    explicit FolderClaim(const QString &dir, QObject *parent = nullptr);
    ~FolderClaim() override;

    enum class Result { Taken, InUse, Failed };
    // Takes the folder and starts watching for requests. InUse: another program holds it. Failed: the folder
    // could not be locked; message() says why.
    Result take();
    // What the user is told when take() did not give Taken.
    QString message() const { return message_; }
    // The folder claimed, as ExecDir gives a folder: with its trailing separator.
    QString folder() const { return folder_ + QLatin1Char('/'); }
    // What the log says once the windows are there: the runtime folder that was passed over or refused, and
    // what a second start can then not do. Empty when all is well.
    QString problem() const { return problem_; }
    // Asks the program that holds the folder to bring its main window to the front.
    void askHolderToRaise() const;

signals:
    // Another start on the same folder asked for the main window.
    void raiseRequested();

private:
    void requestFileChanged();
    void watchRequests();
    QString requestPath(const QString &runtime) const;

    QString folder_;
    QString runtime_;            // where this program's request file is, while it holds the folder
    QStringList holderRuntimes_; // where the holder's may be, when another holds it
    QString message_;
    QString problem_;
    os::FolderLock lock_;
    bool held_ = false;
    QFileSystemWatcher watcher_;
};
