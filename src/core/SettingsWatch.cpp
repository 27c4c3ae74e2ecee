#include "SettingsWatch.h"

#include <QDir>
#include <QFileInfo>

FileWatch::FileWatch(const QStringList &files, QObject *parent) : QObject(parent), files_(files)
{
    // A writer may change a file in several steps (cut it short, then write it): the change is reported
    // once it has been quiet for a moment, so that a reader does not take a half-written file for the new one.
    settle_.setSingleShot(true);
    settle_.setInterval(150);
    connect(&settle_, &QTimer::timeout, this, &FileWatch::changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::somethingChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatch::somethingChanged);
    QStringList folders;
    for (const QString &file : files_)
        if (const QString folder = QFileInfo(file).absolutePath(); !folders.contains(folder))
            folders << folder;
    watcher_.addPaths(folders);
    arm();
}

void FileWatch::arm()
{
    const QStringList watched = watcher_.files();
    for (const QString &file : files_)
        if (!watched.contains(file) && QFileInfo(file).isFile())
            watcher_.addPath(file);
}

void FileWatch::somethingChanged()
{
    arm();
    settle_.start();
}

bool Kanri_ChangedOnDisk(const Kanri_Items &held, const QString &heldDamage, const QString &Kanri_file,
                         Kanri_Loaded &now)
{
    now = Kanri_Read(Kanri_file);
    return now.items.kanri_SL != held.kanri_SL || now.items.No_SL != held.No_SL ||
           now.items.Kanri_No != held.Kanri_No || now.damage != heldDamage;
}
