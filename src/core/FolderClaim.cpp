#include "FolderClaim.h"

#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FolderClaim::FolderClaim(const QString &dir, QObject *parent) : QObject(parent), folder_(QDir::cleanPath(dir))
{
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FolderClaim::requestFileChanged);
}

FolderClaim::~FolderClaim()
{
    if (held_ && !runtime_.isEmpty())
        QFile::remove(requestPath(runtime_));
}

QString FolderClaim::requestPath(const QString &runtime) const
{
    return runtime + QStringLiteral("/velm-") + lock_.identity() + QStringLiteral(".raise");
}

FolderClaim::Result FolderClaim::take()
{
    switch (lock_.take(folder_)) {
    case os::FolderLock::Result::Failed:
        message_ =
            QStringLiteral("二重起動を防ぐためのロックをデータフォルダにかけられないため、Velm を起動できません:\n"
                           "%1\n(%2)")
                .arg(os::NativePath(folder_), lock_.error());
        return Result::Failed;
    case os::FolderLock::Result::InUse:
        message_ = QStringLiteral("Velm はこのフォルダですでに起動しています:\n%1\n起動中の Velm を前面に出します。")
                       .arg(os::NativePath(folder_));
        // The holder may have started with another environment: its request file is looked for wherever a
        // start of this user keeps one.
        holderRuntimes_ = os::UserRuntimeFolders();
        return Result::InUse;
    case os::FolderLock::Result::Taken:
        break;
    }
    held_ = true;
    problem_ = lock_.notice();
    // The request file is made by the holder, so that a later start only writes into a file that is there.
    // Without a runtime folder the program runs all the same: a later start then cannot raise its window.
    const os::RuntimeFolder runtime = os::UserRuntimeFolder();
    runtime_ = runtime.path;
    problem_ += runtime.problem;
    QString reason;
    if (!runtime_.isEmpty() && !os::CreateOwnFile(requestPath(runtime_), &reason)) {
        problem_ +=
            QStringLiteral("ファイル %1 を作成できません (%2)。").arg(os::NativePath(requestPath(runtime_)), reason);
        runtime_.clear();
    }
    if (runtime_.isEmpty())
        problem_ += QStringLiteral("このフォルダで Velm をもう一度起動しても、このウィンドウは前面に出ません。");
    else
        watchRequests();
    return Result::Taken;
}

void FolderClaim::watchRequests()
{
    if (!watcher_.files().contains(requestPath(runtime_)))
        watcher_.addPath(requestPath(runtime_));
}

void FolderClaim::requestFileChanged()
{
    // A request file removed (a cleaner of the runtime folder) drops out of the watch: it is made anew,
    // and its removal is no request. So is anything else found in its place: only the holder's file is watched.
    const QFileInfo request(requestPath(runtime_));
    if (!request.exists() || request.isSymLink() || !request.isFile()) {
        if (os::CreateOwnFile(requestPath(runtime_)))
            watchRequests();
        return;
    }
    watchRequests();
    emit raiseRequested();
}

void FolderClaim::askHolderToRaise() const
{
    // Written over its first line each time: the change is the request, and the file stays one line long.
    // A file that is not the holder's (a link, another's file), or none, is left alone.
    for (const QString &runtime : holderRuntimes_)
        os::WriteOwnFile(requestPath(runtime), "raise\n");
}
