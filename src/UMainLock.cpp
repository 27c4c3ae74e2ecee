#include "UMainLock.h"

#include "os/TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

// Where locks live: the session's runtime folder, which is the user's own and emptied at logout, or the
// temporary folder where the platform has none.
QString lockFolder()
{
#if defined(Q_OS_UNIX)
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
#endif
    return QDir::tempPath();
}

} // namespace

// The same folder reached through a link, or with a trailing separator, gives the same name.
QString FolderKey(const QString &dir)
{
    QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
#if defined(Q_OS_WIN)
    canonical = canonical.toLower(); // one folder, whatever the case it is spelled in
#endif
    return QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

FolderLock::FolderLock(const QString &dir, QObject *parent) : QObject(parent), folder_(QDir::cleanPath(dir))
{
    const QString base = QDir(lockFolder()).filePath(QStringLiteral("velm-") + FolderKey(dir));
    lockPath_ = base + QStringLiteral(".lock");
    requestPath_ = base + QStringLiteral(".raise");
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // A lock is never stale by its age: the holder may run for weeks. It is taken over only when its
    // holder is gone.
    lock_->setStaleLockTime(0);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FolderLock::requestFileChanged);
}

FolderLock::~FolderLock()
{
    if (lock_->isLocked())
        QFile::remove(requestPath_);
}

FolderLock::Result FolderLock::take()
{
    if (lock_->tryLock(0)) {
        // The request file is made by the holder, so that a second start only writes into it.
        QFile request(requestPath_);
        if (request.open(QIODevice::WriteOnly | QIODevice::Truncate))
            request.close();
        watchRequests();
        return Result::Taken;
    }
    if (lock_->error() == QLockFile::LockFailedError) {
        message_ = QStringLiteral("Velm はこのフォルダですでに起動しています:\n%1\n起動中の Velm を前面に出します。")
                       .arg(os::NativePath(folder_));
        return Result::InUse;
    }
    const QString reason = lock_->error() == QLockFile::PermissionError ? QStringLiteral("書き込みの権限がありません")
                                                                        : QStringLiteral("原因不明のエラー");
    message_ = QStringLiteral("二重起動を防ぐためのロックファイルを作れないため、Velm を起動できません:\n%1\n(%2)\n"
                              "データフォルダ: %3")
                   .arg(os::NativePath(lockPath_), reason, os::NativePath(folder_));
    return Result::Failed;
}

void FolderLock::watchRequests()
{
    if (!watcher_.files().contains(requestPath_))
        watcher_.addPath(requestPath_);
}

void FolderLock::requestFileChanged()
{
    // A request file removed (a cleaner of the runtime folder) drops out of the watch: it is made anew,
    // and its removal is no request.
    if (!QFileInfo::exists(requestPath_)) {
        QFile request(requestPath_);
        if (request.open(QIODevice::WriteOnly))
            request.close();
        watchRequests();
        return;
    }
    watchRequests();
    emit raiseRequested();
}

void FolderLock::askHolderToRaise() const
{
    QFile request(requestPath_);
    // Written anew each time: the change is the request, and the file stays one line long.
    if (request.open(QIODevice::WriteOnly | QIODevice::Truncate))
        request.write("raise\n");
}
