#pragma once
// Files that another writer may change while Velm runs (a file-sync tool, an editor): the watch that tells
// the main window, and the comparison of the item sections with what was read. QtCore only.

#include "UMainItems.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Reports a change of any of the files, once the writes have settled. A file replaced by a rename (every
// careful writer saves so, Velm included) drops out of a file watch: the folder is watched as well, and the
// file is watched again whenever it stands there anew.
class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(const QStringList &files, QObject *parent = nullptr);

signals:
    void changed();

private:
    void arm();
    void somethingChanged();

    QStringList files_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

// The item sections ("Kanri", "Kanri_No", "No") as the file holds them now, and whether they differ from the
// items held (with the damage found when they were read): then another writer changed them.
bool Kanri_ChangedOnDisk(const Kanri_Items &held, const QString &heldDamage, const QString &Kanri_file,
                         Kanri_Loaded &now);
