// The daily backups, the restore of one, and a restore cut short.
#include "HistoryFixture.h"

#include "Backup.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/PopupMenu.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace fixture;

namespace {

// A restore marker as Velm writes it: the backup's name, then each file's SHA-256 ("-" for one it empties).
QByteArray restoreMarker(const QByteArray &name, const std::vector<std::optional<QByteArray>> &files)
{
    QByteArray text = name + '\n';
    const char *names[] = {"Kanri1", "Data1", "Delete1"};
    for (std::size_t i = 0; i < files.size(); ++i)
        text += QByteArray(names[i]) + ' ' +
                (files[i] ? QCryptographicHash::hash(*files[i], QCryptographicHash::Sha256).toHex() : "-") + '\n';
    return text;
}

// The restore list's lines with the time each backup was made taken out, and that time checked to be its folder's.
QStringList restoreChoices(const Folder &folder)
{
    QStringList lines;
    static const QRegularExpression made("^(\\S+)  (\\S+ )?(\\d\\d:\\d\\d) 作成");
    for (const QString &line : folder.boxes.choices) {
        const QRegularExpressionMatch m = made.match(line);
        if (!m.hasMatch())
            return {"(no time): " + line};
        const QDateTime time = QFileInfo(folder.path("Velm-backup/" + m.captured(1))).lastModified();
        if (m.captured(3) != time.toString("HH:mm"))
            return {"(another time): " + line};
        const qsizetype from = m.capturedStart(2) >= 0 ? m.capturedStart(2) : m.capturedStart(3);
        lines << QString(line).replace(from, m.capturedEnd(3) - from, "(time)");
    }
    return lines;
}

} // namespace

class TestHistoryBackup : public QObject, private HistoryTest {
    Q_OBJECT
private slots:
    void init() { begin(false, QDateTime(QDate(2026, 12, 15), QTime(9, 0))); }
    void cleanup() { end(); }

    void dailyBackupLinksEqualCopies();
    void backupsAreKeptBounded();
    void restoreBringsBackABackup();
    void restoreListCountsEveryLineEnd();
    void restoreCutShortIsFinishedAtStart();
#ifdef Q_OS_UNIX
    void backupNeverFollowsALink_data();
    void backupNeverFollowsALink();
    void backupsArePrivate();
    void restoreMarkerNotVelmsIsNotApplied_data();
    void restoreMarkerNotVelmsIsNotApplied();
#endif
};

void TestHistoryBackup::dailyBackupLinksEqualCopies()
{
    folder->write("Delete1", {H + ",9,1,0,2024/01/01", "0", "old"});
    startWith();
    const QString backups = folder->path("Velm-backup");
    QVERIFY(!QFileInfo::exists(backups)); // a start and a listing change nothing
    const QByteArray dataBefore = folder->read("Data1");
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(logLines().value(0), "バックアップしました: " + QDir::toNativeSeparators(backups + "/2026-12-15"));
    QCOMPARE(readFile(backups + "/2026-12-15/Data1"), dataBefore); // the files before the day's first change
    QCOMPARE(readFile(backups + "/2026-12-15/Kanri1"), cp932(kanri));
    clickRow(Select_Form->Select_CB, 1, Qt::LeftButton, On::Box);
    QCOMPARE(readFile(backups + "/2026-12-15/Data1"), dataBefore); // once a day
    QCOMPARE(QDir(folder->path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"Data1", "Delete1", "Kanri1", "Velm-backup"}));

    // The next day: Delete1 unchanged is the same file as the day before's copy, never the live file.
    os::SetNowForTests(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    clickRow(Select_Form->Select_CB, 2, Qt::LeftButton, On::Box);
    QCOMPARE(QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"2026-12-15", "2026-12-16"}));
#ifdef Q_OS_UNIX
    auto inode = [](const QString &path) {
        struct stat st{};
        ::stat(QFile::encodeName(path).constData(), &st);
        return std::pair(st.st_ino, st.st_nlink);
    };
    QCOMPARE(inode(backups + "/2026-12-16/Delete1").first, inode(backups + "/2026-12-15/Delete1").first);
    QVERIFY(inode(backups + "/2026-12-16/Data1").first != inode(backups + "/2026-12-15/Data1").first);
    QCOMPARE(inode(folder->path("Delete1")).second, nlink_t(1));
#endif
    QCOMPARE(readFile(backups + "/2026-12-16/Delete1"), folder->read("Delete1"));
}

void TestHistoryBackup::backupsAreKeptBounded()
{
    const QString base = folder->path("Velm-backup/");
    QStringList days;
    for (QDate d(2025, 6, 3); d <= QDate(2026, 12, 14); d = d.addDays(9))
        days << d.toString(Qt::ISODate);
    days << "2026-12-14-2";
    for (const QString &d : days) {
        QVERIFY(QDir().mkpath(base + d));
        writeFile(base + d + "/Data1", "x");
    }
    QDir().mkpath(base + "2026-01-01");
    writeFile(base + "2026-01-01/mine.txt", "a user's own file"); // what is not Velm's stays
    backup::Prune(folder->path(""), QDate(2026, 12, 15));
    QStringList left = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The last 10 days, and the last of each of the 12 months before December 2026.
    QStringList expected;
    for (qsizetype i = days.size() - 11; i < days.size(); ++i)
        expected << days[i];
    for (int m = 1; m <= 12; ++m) {
        const QDate first = QDate(2026, 12, 1).addMonths(-m);
        QString last;
        for (const QString &d : days)
            if (QDate::fromString(d.left(10), Qt::ISODate).year() == first.year() &&
                QDate::fromString(d.left(10), Qt::ISODate).month() == first.month())
                last = d;
        if (!last.isEmpty() && !expected.contains(last))
            expected << last;
    }
    expected << "2026-01-01";
    std::sort(expected.begin(), expected.end());
    QCOMPARE(left, expected);
}

void TestHistoryBackup::restoreBringsBackABackup()
{
    startWith();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box); // the day's backup holds the files before it
    const QStringList before = {QString::fromLatin1(cp932(kanri).toBase64()),
                                QString::fromLatin1(cp932(data).toBase64()), "(none)"};
    Main_Form->kanri_in->setText("D");
    click(Main_Form->kanri_btn);
    const QStringList changed = files(*folder);

    folder->boxes.chooseAnswer = 0;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(restoreChoices(*folder),
             (QStringList{"2026-12-15  (time) 作成  管理項目 3件  要件 4件 (完了 1件)  削除分 0件"}));
    QCOMPARE(files(*folder), before);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "C"}));
    QVERIFY(logLines().value(0).startsWith("バックアップ 2026-12-15 から復元しました"));
    click(Main_Form->Or_Select_btn); // item A is checked, by the row chosen with the tick
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"one", "four"}));
    // The files as they were are a backup of their own, listed first: a restore can itself be taken back.
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(
        restoreChoices(*folder),
        (QStringList{"2026-12-15-2  (time) 作成  (復元する前のファイル)  管理項目 4件  要件 4件 (完了 2件)  削除分 0件",
                     "2026-12-15  (time) 作成  管理項目 3件  要件 4件 (完了 1件)  削除分 0件"}));
    QCOMPARE(files(*folder), changed);
    // And a restore is a step like any other.
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(files(*folder), before);
    // Cancel changes nothing.
    folder->boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(files(*folder), before);
}

// The restore list counts the requirements of a backup's data file by the records' walker, whatever its line
// ends (CR alone too), with those done and those of the archive.
void TestHistoryBackup::restoreListCountsEveryLineEnd()
{
    const QString base = folder->path("Velm-backup/2026-12-01/");
    QDir().mkpath(base);
    writeFile(base + "Kanri1", cp932(kanri));
    QByteArray crOnly = cp932({H + ",1,1,0,2024/01/01", "0,10", "one", H + ",2,0,0,2024/01/01", "0", "two"});
    crOnly.replace("\r\n", "\r");
    writeFile(base + "Data1", crOnly);
    QByteArray lfOnly = cp932({H + ",3,1,0,2024/01/01", "0", "three", H + ",4,1,0,2024/01/01", "0", "four",
                               H + ",5,1,0,2024/01/01", "0", "five"});
    lfOnly.replace("\r\n", "\n");
    writeFile(base + "Delete1", lfOnly);
    startWith();
    folder->boxes.chooseAnswer = std::nullopt;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(restoreChoices(*folder),
             (QStringList{"2026-12-01  (time) 作成  管理項目 3件  要件 2件 (完了 1件)  削除分 3件"}));
}

void TestHistoryBackup::restoreCutShortIsFinishedAtStart()
{
    folder->write("Kanri1", kanri);
    folder->write("Data1", data);
    const QString base = folder->path("Velm-backup/");
    QDir().mkpath(base + "2026-12-01");
    writeFile(base + "2026-12-01/Kanri1", cp932({"[Kanri]", "Old", "[Kanri_No]", "10"}));
    writeFile(base + "2026-12-01/Data1", cp932({H + ",1,0,0,2024/01/01", "0", "old"}));
    // A crash after the marker was written and the settings file replaced, before the data file was. The
    // marker names the backup and the digest of each file it puts in place.
    writeFile(base + "restore-to", restoreMarker("2026-12-01", {readFile(base + "2026-12-01/Kanri1"),
                                                                readFile(base + "2026-12-01/Data1"), std::nullopt}));
    writeFile(folder->path("Kanri1"), readFile(base + "2026-12-01/Kanri1"));
    start = new Startup(*folder, false);
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/01/01", "0", "old"}));
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"Old"});
    QVERIFY(!QFileInfo::exists(base + "restore-to"));
    QTRY_COMPARE(folder->boxes.messages.value(0),
                 QString("前回中断したバックアップ 2026-12-01 からの復元を終えました"));
}

#ifdef Q_OS_UNIX
namespace {

bool giveToNobody(const QString &path) { return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0; }

mode_t modeOf(const QString &path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// What another account may put in the way of the backups (where it may write into the folder of the files):
// Velm's backup work follows no link and touches no folder but its own, and the change goes on.
void TestHistoryBackup::backupNeverFollowsALink_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("backedUp"); // the day's backup is made all the same
    QTest::newRow("the backup folder is a link") << "root link" << false;
    QTest::newRow("the backup folder is another account's, open to all") << "root of nobody" << false;
    QTest::newRow("a link where the day's backup is made") << "part link" << true;
    QTest::newRow("a link named as an old day") << "old day link" << true;
}

void TestHistoryBackup::backupNeverFollowsALink()
{
    QFETCH(QString, planted);
    QFETCH(bool, backedUp);
    if (planted == "root of nobody" && ::geteuid() != 0)
        QSKIP("only root may give a folder to another account");
    const QString base = folder->path("Velm-backup"), victim = folder->path("victim");
    QVERIFY(QDir().mkdir(victim));
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        writeFile(victim + "/" + name, "private " + name.toUtf8());
    if (planted == "root link") {
        QVERIFY(QFile::link(victim, base));
    } else if (planted == "root of nobody") {
        QVERIFY(QDir().mkdir(base));
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0777), 0);
        QVERIFY(giveToNobody(base));
    } else if (planted == "part link") {
        QVERIFY(QDir().mkdir(base));
        QVERIFY(QFile::link(victim, base + "/.2026-12-15.part"));
    } else {
        QVERIFY(QDir().mkdir(base));
        QVERIFY(QFile::link(victim, base + "/2000-01-01"));
        for (int day = 1; day <= 10; ++day) {
            const QString name = base + QStringLiteral("/2026-11-%1").arg(day, 2, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkdir(name));
            writeFile(name + "/Data1", "x");
        }
    }
    startWith();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,1,0,2024/01/01"}))); // the change goes on
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        QCOMPARE(readFile(victim + "/" + name), "private " + name.toUtf8());
    QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
    if (backedUp) {
        QCOMPARE(readFile(base + "/2026-12-15/Data1"), cp932(data));
        QVERIFY(!QFileInfo::exists(base + "/.2026-12-15.part"));
    } else {
        QVERIFY2(logLines().contains("バックアップを作れませんでした (変更はそのまま保存します): フォルダ " +
                                     QDir::toNativeSeparators(base) + " は使いません (" +
                                     (planted == "root link" ? "シンボリックリンクです)"
                                                             : "ほかのユーザー (uid 65534) のフォルダです)")),
                 qPrintable(logLines().join('\n')));
    }
}

// The backups hold the user's files: only the user may enter them, and each copy keeps its file's mode.
void TestHistoryBackup::backupsArePrivate()
{
    folder->write("Delete1", {H + ",9,1,0,2024/01/01", "0", "old"});
    startWith();
    QCOMPARE(::chmod(QFile::encodeName(folder->path("Data1")).constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder->path("Delete1")).constData(), 0640), 0);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    const QString base = folder->path("Velm-backup");
    QCOMPARE(modeOf(base), mode_t(0700));
    QCOMPARE(modeOf(base + "/2026-12-15"), mode_t(0700));
    QCOMPARE(modeOf(base + "/2026-12-15/Data1"), mode_t(0600));
    QCOMPARE(modeOf(base + "/2026-12-15/Delete1"), mode_t(0640));
    QCOMPARE(modeOf(base + "/2026-12-15/Kanri1"), modeOf(folder->path("Kanri1")));
}

// A restore marker is honoured only when Velm wrote it, for a backup as it stands: anything else is ignored with
// a log line, the files stay as they are, and the start goes on completely.
void TestHistoryBackup::restoreMarkerNotVelmsIsNotApplied_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("markerStays"); // not Velm's: left where it is
    QTest::newRow("a backup dated after today") << "future" << false;
    QTest::newRow("a marker without digests") << "name only" << false;
    QTest::newRow("a backup file that is a link to a private file") << "linked file" << false;
    QTest::newRow("a marker that is a folder") << "folder" << true;
    QTest::newRow("a marker of 50 MB") << "huge" << true;
    QTest::newRow("a marker of another account") << "nobody" << true;
}

void TestHistoryBackup::restoreMarkerNotVelmsIsNotApplied()
{
    QFETCH(QString, planted);
    QFETCH(bool, markerStays);
    if (planted == "nobody" && ::geteuid() != 0)
        QSKIP("only root may give a file to another account");
    const QString base = folder->path("Velm-backup/"), marker = base + "restore-to";
    const QString name = planted == "future" ? "2099-01-01" : "2026-12-01";
    QVERIFY(QDir().mkpath(base + name));
    const QByteArray plantedKanri = cp932({"[Kanri]", "Planted", "[Kanri_No]", "10"});
    const QByteArray plantedData = cp932({H + ",1,0,0,2024/01/01", "0", "planted"});
    writeFile(base + name + "/Kanri1", plantedKanri);
    writeFile(folder->path("private"), plantedData);
    if (planted == "linked file")
        QVERIFY(QFile::link(folder->path("private"), base + name + "/Data1"));
    else
        writeFile(base + name + "/Data1", plantedData);
    const QByteArray valid = restoreMarker(name.toUtf8(), {plantedKanri, plantedData, std::nullopt});
    if (planted == "name only")
        writeFile(marker, name.toUtf8());
    else if (planted == "folder")
        QVERIFY(QDir().mkdir(marker));
    else if (planted == "huge") {
        writeFile(marker, valid);
        QVERIFY(QFile::resize(marker, 50 << 20));
    } else
        writeFile(marker, valid);
    if (planted == "nobody")
        QVERIFY(giveToNobody(marker));

    startWith();
    QCOMPARE(folder->read("Data1"), cp932(data));
    QCOMPARE(folder->read("Kanri1"), cp932(kanri));
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "C"})); // the start went on completely
    QCOMPARE(rows(Select_Form->Select_CB).size(), 4);
    QVERIFY2(logLines().filter("restore-to").size() == 1, qPrintable(logLines().join('\n')));
    QCOMPARE(QFileInfo::exists(marker), markerStays);
    QVERIFY(folder->boxes.messages.isEmpty());
    // Nor is a backup of a day to come offered for a restore.
    if (planted == "future") {
        fromMenu(Main_Form->pop_restore);
        QVERIFY(folder->boxes.messages.value(0).startsWith("バックアップはまだありません。\nファイルを変更した日には"));
    }
}
#endif

QTEST_MAIN(TestHistoryBackup)
#include "tst_HistoryBackup.moc"
