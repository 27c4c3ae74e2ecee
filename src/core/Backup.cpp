#include "Backup.h"
#include "DataFile.h"
#include "UAlogIni.h"

#include "os/Errors.h"
#include "os/PrivateFolder.h"
#include "os/TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace backup {

namespace {

QDate doneFor;   // the day whose backup is made, or was tried, in this run
QDate failedFor; // the day whose failure is told

const QString restoreMarker = QStringLiteral("restore-to");
// A marker is a few short lines: anything larger is none of ours, and is not read.
constexpr qint64 markerLimit = 4096;

QString rootPath(const QString &folder)
{
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + folderName;
}

os::PrivateFolder openRoot(const QString &folder) { return os::PrivateFolder::Open(rootPath(folder), true); }

QDate dateOf(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(-\\d+)?$"));
    const auto m = form.match(name);
    return m.hasMatch() ? QDate::fromString(m.captured(1), Qt::ISODate) : QDate();
}

// The backup folders, newest first: by day, and within a day by their number. Only real folders of the user's
// own count; a link or another account's folder by a day's name is no backup.
QStringList backups(const os::PrivateFolder &root)
{
    QStringList names;
    for (const QString &name : root.folders())
        if (dateOf(name).isValid())
            names << name;
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        if (a.left(10) != b.left(10))
            return a.left(10) > b.left(10);
        return a.mid(11).toInt() > b.mid(11).toInt();
    });
    return names;
}

// Removes what a backup folder holds of ours (the three files by name), then the folder when that leaves it
// empty; anything else put there keeps it. A link at the name is removed as a link; another account's folder
// stays as it is.
void removeBackup(const os::PrivateFolder &root, const QString &name)
{
    std::optional<os::PrivateFolder> backup;
    try {
        backup = root.folder(name);
    } catch (const os::FileError &) {
        root.removeFile(name); // a link itself, never what it leads to
        return;
    }
    if (!backup)
        return;
    for (const QString &file : fileNames)
        backup->removeFile(file);
    root.removeEmptyFolder(name);
}

// The permission bits of a live file, which its copy keeps.
int modeOf(const QString &path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    int mode = 0;
    const std::pair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto &[permission, bit] : bits)
        if (p & permission)
            mode |= bit;
    return mode ? mode : 0600;
}

// Copies the three files into a new folder name of Velm-backup: made under another name and renamed when
// whole, so that a backup folder by a day's name always holds the whole set.
void make(const QString &folder, const QString &name)
{
    const os::PrivateFolder root = openRoot(folder);
    const QStringList earlier = backups(root);
    std::optional<os::PrivateFolder> previous;
    if (!earlier.isEmpty()) {
        try {
            previous = root.folder(earlier.front());
        } catch (const os::FileError &) {
            // not linked to, then: every file is copied
        }
    }
    const QString part = QLatin1Char('.') + name + QStringLiteral(".part");
    removeBackup(root, part);
    const std::optional<os::PrivateFolder> made = root.folder(part, true);
    try {
        for (const QString &file : fileNames) {
            const QString live = QDir(folder).filePath(file);
            if (!QFileInfo::exists(live))
                continue;
            const QByteArray bytes = os::ReadAll(live);
            const bool same = previous && previous->hasFile(file) && previous->readFile(file) == bytes;
            if (!(same && made->linkFrom(*previous, file)))
                made->writeNewFile(file, bytes, modeOf(live));
        }
        made->sync();
        root.rename(part, name);
        root.sync();
    } catch (...) {
        removeBackup(root, part);
        throw;
    }
}

// The requirements of a data file's bytes, and those of them marked done, found by the records' one walker: a
// file whose records are in doubt is not counted (FileError).
std::pair<int, int> countRecords(const QByteArray &bytes, const QString &path)
{
    const QByteArray form = records::WithCrLfEnds(bytes, records::wholeSeparatorLength, path);
    records::RecordCursor cursor(form, records::wholeSeparatorLength);
    int all = 0, done = 0;
    while (cursor.next()) {
        ++all;
        if (records::FieldAt(cursor.record.header, 2) == "1")
            ++done;
    }
    return {all, done};
}

// The lines of the [Kanri] sections of a settings file's bytes, as the settings reader counts them.
int countItems(const QByteArray &bytes)
{
    int n = 0;
    bool inItems = false;
    for (const QString &line : os::DecodeWholeFile(bytes)) {
        if (ini_is_header(line))
            inItems = ini_section_name(line) == QStringLiteral("Kanri");
        else if (inItems)
            ++n;
    }
    return n;
}

// What a backup holds of each of the three files, in their order: the bytes, or nothing.
using FileSet = std::vector<std::optional<QByteArray>>;

FileSet filesOf(const os::PrivateFolder &backup)
{
    FileSet set;
    for (const QString &file : fileNames)
        set.push_back(backup.hasFile(file) ? std::optional(backup.readFile(file)) : std::nullopt);
    return set;
}

// The marker of a restore: the backup's name, then one line per file with the digest of what the restore
// puts in place ("-" where the backup has no such file, and the live file is emptied).
QByteArray markerFor(const QString &name, const FileSet &set)
{
    QByteArray text = name.toUtf8() + '\n';
    for (std::size_t i = 0; i < set.size(); ++i)
        text += fileNames[qsizetype(i)].toUtf8() + ' ' +
                (set[i] ? QCryptographicHash::hash(*set[i], QCryptographicHash::Sha256).toHex() : QByteArray("-")) +
                '\n';
    return text;
}

// Puts the files of a backup in place of the live ones: all written out beside first, then each renamed.
// A live file that the backup does not hold (no archive yet on that day, say) is emptied, not removed: an
// empty file reads as none does, and its save is a step that an undo of the restore takes back.
void replaceFiles(const QString &folder, const FileSet &set)
{
    std::vector<std::unique_ptr<os::PreparedSave>> saves;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const QString live = QDir(folder).filePath(fileNames[qsizetype(i)]);
        if (set[i])
            saves.push_back(std::make_unique<os::PreparedSave>(live, *set[i]));
        else if (QFileInfo::exists(live))
            saves.push_back(std::make_unique<os::PreparedSave>(live, QByteArray()));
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
    // A folder without any of the files (a first start) has nothing to keep: no empty backup is made.
    if (std::none_of(fileNames.begin(), fileNames.end(),
                     [&](const QString &file) { return QFileInfo::exists(QDir(folder).filePath(file)); }))
        return {};
    try {
        if (const auto root = os::PrivateFolder::OpenExisting(rootPath(folder)); root && root->has(name))
            return {};
        make(folder, name);
        Prune(folder, today);
    } catch (const os::Error &e) {
        if (failedFor == today)
            return {};
        failedFor = today;
        return QStringLiteral("バックアップを作れませんでした (変更はそのまま保存します): ") + e.message();
    }
    return QStringLiteral("バックアップしました: ") + os::NativePath(rootPath(folder) + QLatin1Char('/') + name);
}

QString Keep(const QString &folder, const QDate &today)
{
    const os::PrivateFolder root = openRoot(folder);
    QString name = today.toString(Qt::ISODate);
    for (int n = 2; root.has(name); ++n)
        name = today.toString(Qt::ISODate) + QLatin1Char('-') + QString::number(n);
    make(folder, name);
    if (doneFor != today && name == today.toString(Qt::ISODate))
        doneFor = today;
    return name;
}

void Prune(const QString &folder, const QDate &today)
{
    const auto root = os::PrivateFolder::OpenExisting(rootPath(folder));
    if (!root)
        return;
    const QStringList names = backups(*root);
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
            removeBackup(*root, name);
}

std::vector<Entry> List(const QString &folder, const QDate &today)
{
    std::vector<Entry> list;
    const auto root = os::PrivateFolder::OpenExisting(rootPath(folder));
    if (!root)
        return list;
    for (const QString &name : backups(*root)) {
        Entry e{name, dateOf(name)};
        if (e.date > today)
            continue; // no backup is made on a day to come: such a folder is none of Velm's
        e.keptBeforeRestore = name.size() > 10;
        try {
            const std::optional<os::PrivateFolder> backup = root->folder(name);
            const QString at = backup->path() + QLatin1Char('/');
            e.made = QFileInfo(backup->path()).lastModified();
            e.items = backup->hasFile(fileNames[0]) ? countItems(backup->readFile(fileNames[0])) : 0;
            if (backup->hasFile(fileNames[1]))
                std::tie(e.requirements, e.done) = countRecords(backup->readFile(fileNames[1]), at + fileNames[1]);
            if (backup->hasFile(fileNames[2]))
                e.archived = countRecords(backup->readFile(fileNames[2]), at + fileNames[2]).first;
        } catch (const os::Error &) {
            e.items = e.requirements = -1; // listed, unread: the restore says what is wrong
        }
        list.push_back(e);
    }
    return list;
}

void Restore(const QString &folder, const QString &name)
{
    const os::PrivateFolder root = openRoot(folder);
    const std::optional<os::PrivateFolder> backup = root.folder(name);
    if (!backup)
        throw os::FileError(QStringLiteral("バックアップがありません: %1").arg(name));
    const FileSet set = filesOf(*backup);
    root.removeFile(restoreMarker);
    root.writeNewFile(restoreMarker, markerFor(name, set), 0600);
    root.sync();
    replaceFiles(folder, set);
    root.removeFile(restoreMarker);
    root.sync();
}

Finished FinishRestore(const QString &folder, const QDate &today)
{
    std::optional<os::PrivateFolder> root;
    try {
        root = os::PrivateFolder::OpenExisting(rootPath(folder));
    } catch (const os::FileError &) {
        return {}; // a folder that is not Velm's holds no marker of Velm's; the day's backup says why
    }
    if (!root || !root->has(restoreMarker))
        return {};
    const QString marker = os::NativePath(root->path() + QLatin1Char('/') + restoreMarker);
    const auto ignored = [&](const QString &why) {
        return Finished{{}, QStringLiteral("復元の印 %1 を使いません (%2)").arg(marker, why)};
    };
    QByteArray text;
    try {
        text = root->readFile(restoreMarker, markerLimit, true);
    } catch (const os::FileError &e) {
        return ignored(e.message()); // not Velm's: left where it is
    }
    // A marker of the user's own in Velm's private folder was written by Velm; one that does not name a backup
    // exactly as it stands now is dropped, as no restore of it can be finished.
    const auto dropped = [&](const QString &why) {
        root->removeFile(restoreMarker);
        root->sync();
        return ignored(why);
    };
    const QString name = QString::fromUtf8(text.left(text.indexOf('\n')));
    const QDate date = dateOf(name);
    if (!date.isValid() || date > today)
        return dropped(QStringLiteral("バックアップの名前がありません"));
    std::optional<os::PrivateFolder> backup;
    FileSet set;
    try {
        backup = root->folder(name);
        if (backup)
            set = filesOf(*backup);
    } catch (const os::FileError &e) {
        return ignored(e.message());
    }
    if (!backup)
        return dropped(QStringLiteral("バックアップ %1 がありません").arg(name));
    if (markerFor(name, set) != text)
        return dropped(QStringLiteral("バックアップ %1 の内容が印と合いません").arg(name));
    replaceFiles(folder, set);
    root->removeFile(restoreMarker);
    root->sync();
    return {name, {}};
}

QString Describe(const Entry &e)
{
    QString text = e.name;
    // The time of the day the name gives; the date too where the clock said another day (a clock set since).
    if (e.made.isValid())
        text += QStringLiteral("  %1 作成")
                    .arg(e.made.toString(e.made.date() == e.date ? QStringLiteral("HH:mm")
                                                                 : QStringLiteral("yyyy/MM/dd HH:mm")));
    if (e.keptBeforeRestore)
        text += QStringLiteral("  (復元する前のファイル)");
    if (e.items < 0)
        return text + QStringLiteral("  (読めません)");
    return text + QStringLiteral("  管理項目 %1件  要件 %2件 (完了 %3件)  削除分 %4件")
                      .arg(e.items)
                      .arg(e.requirements)
                      .arg(e.done)
                      .arg(e.archived);
}

QString NoneYet(const QString &folder)
{
    return QStringLiteral("バックアップはまだありません。\nファイルを変更した日には、その日の最初の変更の前に %1 "
                          "にバックアップを作ります (変更した日の最近の 10 日分と、その前の 12 か月の各月の最後の"
                          "日の分を残します)")
        .arg(os::NativePath(rootPath(folder)));
}

void Reset() { doneFor = failedFor = QDate(); }

} // namespace backup
