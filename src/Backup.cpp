#include "Backup.h"
#include "DataFile.h"
#include "UAlogIni.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <set>

namespace backup {

namespace {

QDate doneFor;   // the day whose backup is made, or was tried, in this run
QDate failedFor; // the day whose failure is told

const QString restoreMarker = QStringLiteral("restore-to");

QString root(const QString &folder)
{
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + folderName +
           QLatin1Char('/');
}

QDate dateOf(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(-\\d+)?$"));
    const auto m = form.match(name);
    return m.hasMatch() ? QDate::fromString(m.captured(1), Qt::ISODate) : QDate();
}

// The backup folders, newest first: by day, and within a day by their number.
QStringList backups(const QString &folder)
{
    QStringList names;
    for (const QString &name : QDir(root(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (dateOf(name).isValid())
            names << name;
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        if (a.left(10) != b.left(10))
            return a.left(10) > b.left(10);
        return a.mid(11).toInt() > b.mid(11).toInt();
    });
    return names;
}

// Removes what a backup folder holds of ours, then the folder; anything else put there keeps it.
void removeBackup(const QString &path)
{
    for (const QString &name : fileNames)
        QFile::remove(path + QLatin1Char('/') + name);
    QDir().rmdir(path);
}

// Copies the three files into a new folder name of Velm-backup: made under another name and renamed when
// whole, so that a backup folder by a day's name always holds the whole set.
void make(const QString &folder, const QString &name)
{
    const QString base = root(folder);
    if (!QDir().mkpath(base))
        throw os::FileError(QStringLiteral("フォルダを作成できません: %1").arg(os::NativePath(base)));
    const QStringList earlier = backups(folder);
    const QString previous = earlier.isEmpty() ? QString() : base + earlier.front() + QLatin1Char('/');
    const QString part = base + QLatin1Char('.') + name + QStringLiteral(".part/");
    removeBackup(part);
    if (!QDir().mkdir(part))
        throw os::FileError(QStringLiteral("フォルダを作成できません: %1").arg(os::NativePath(part)));
    try {
        for (const QString &file : fileNames) {
            if (!QFileInfo::exists(folder + file))
                continue;
            const QByteArray bytes = os::ReadAll(folder + file);
            const QString before = previous + file;
            const bool same = !previous.isEmpty() && QFileInfo(before).isFile() &&
                              QFileInfo(before).size() == bytes.size() && os::ReadAll(before) == bytes;
            if (!(same && os::HardLink(before, part + file)))
                os::WriteNewFile(part + file, bytes);
        }
        if (!QDir().rename(part, base + name))
            throw os::FileError(QStringLiteral("フォルダの名前を変えられません: %1").arg(os::NativePath(part)));
    } catch (...) {
        removeBackup(part);
        throw;
    }
}

int count(const QByteArray &bytes)
{
    int n = bytes.startsWith(records::separator) ? 1 : 0;
    const QByteArray line = QByteArray("\n") + records::separator;
    for (qsizetype at = bytes.indexOf(line); at >= 0; at = bytes.indexOf(line, at + 1))
        ++n;
    return n;
}

// Puts the files of the backup in place of the live ones: all written out beside first, then each renamed.
// A live file that the backup does not hold (no archive yet on that day, say) is emptied, not removed: an
// empty file reads as none does, and its save is a step that an undo of the restore takes back.
void replaceFiles(const QString &folder, const QString &name)
{
    const QString from = root(folder) + name + QLatin1Char('/');
    std::vector<std::unique_ptr<os::PreparedSave>> saves;
    for (const QString &file : fileNames) {
        if (QFileInfo::exists(from + file))
            saves.push_back(std::make_unique<os::PreparedSave>(folder + file, os::ReadAll(from + file)));
        else if (QFileInfo::exists(folder + file))
            saves.push_back(std::make_unique<os::PreparedSave>(folder + file, QByteArray()));
    }
    for (auto &save : saves)
        save->commit();
}

} // namespace

QString Daily(const QString &folder, const QDate &today)
{
    if (doneFor == today)
        return {};
    doneFor = today;
    const QString name = today.toString(Qt::ISODate);
    if (QFileInfo(root(folder) + name).isDir())
        return {};
    // A folder without any of the files (a first start) has nothing to keep: no empty backup is made.
    if (std::none_of(fileNames.begin(), fileNames.end(),
                     [&](const QString &file) { return QFileInfo::exists(QDir(folder).filePath(file)); }))
        return {};
    try {
        make(folder, name);
        Prune(folder, today);
    } catch (const os::Error &e) {
        if (failedFor == today)
            return {};
        failedFor = today;
        return QStringLiteral("バックアップを作れませんでした (変更はそのまま保存します): ") + e.message();
    }
    return QStringLiteral("バックアップしました: ") + os::NativePath(root(folder) + name);
}

QString Keep(const QString &folder, const QDate &today)
{
    QString name = today.toString(Qt::ISODate);
    for (int n = 2; QFileInfo::exists(root(folder) + name); ++n)
        name = today.toString(Qt::ISODate) + QLatin1Char('-') + QString::number(n);
    make(folder, name);
    if (doneFor != today && name == today.toString(Qt::ISODate))
        doneFor = today;
    return name;
}

void Prune(const QString &folder, const QDate &today)
{
    const QStringList names = backups(folder);
    std::set<QDate> days;
    for (const QString &name : names)
        days.insert(dateOf(name));
    std::set<QDate> kept;
    for (auto d = days.rbegin(); d != days.rend() && kept.size() < 10; ++d)
        kept.insert(*d);
    const QDate month(today.year(), today.month(), 1);
    for (int m = 1; m <= 12; ++m) {
        const QDate first = month.addMonths(-m), last = month.addMonths(-m + 1);
        for (auto d = days.rbegin(); d != days.rend(); ++d)
            if (*d >= first && *d < last) {
                kept.insert(*d);
                break;
            }
    }
    for (const QString &name : names)
        if (!kept.count(dateOf(name)))
            removeBackup(root(folder) + name);
}

std::vector<Entry> List(const QString &folder)
{
    std::vector<Entry> list;
    for (const QString &name : backups(folder)) {
        const QString path = root(folder) + name + QLatin1Char('/');
        Entry e{name, dateOf(name)};
        QStringList items;
        try {
            ini_get(QStringLiteral("Kanri"), path + QStringLiteral("Kanri1"), items);
            e.items = items.size();
            if (QFileInfo::exists(path + QStringLiteral("Data1")))
                e.requirements = count(os::ReadAll(path + QStringLiteral("Data1")));
        } catch (const os::Error &) {
            e.items = e.requirements = -1; // listed, unread: the restore says what is wrong
        }
        list.push_back(e);
    }
    return list;
}

void Restore(const QString &folder, const QString &name)
{
    const QString marker = root(folder) + restoreMarker;
    QFile::remove(marker);
    os::WriteNewFile(marker, name.toUtf8());
    replaceFiles(folder, name);
    QFile::remove(marker);
}

QString FinishRestore(const QString &folder)
{
    const QString marker = root(folder) + restoreMarker;
    if (!QFileInfo::exists(marker))
        return {};
    const QString name = QString::fromUtf8(os::ReadAll(marker)).trimmed();
    if (dateOf(name).isValid() && QFileInfo(root(folder) + name).isDir())
        replaceFiles(folder, name);
    QFile::remove(marker);
    return name;
}

void Reset() { doneFor = failedFor = QDate(); }

} // namespace backup
