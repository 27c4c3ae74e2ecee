// The sync's own files beside the three: its state (SyncState.h) and the folder's identity kept in Velm.ini
// (FolderIdentity.h): round trips, damage, a newer format, and links that are never followed.
#include "FolderIdentity.h"
#include "SyncState.h"

#include "os/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using caldav::Entry;
using caldav::State;

// Saves and reads the sync state at Velm-sync/state and asks for the identity kept in Velm.ini,
// each time in a fresh temporary folder. sample() builds the state that the tests save as it is,
// or turn into text with StateText and spoil in one place. Two kinds of failure are kept apart:
// damaged text gives an empty State and a line in the log, while a newer format or a link in the
// way throws. The link and identity tests also look at the disk after a refusal, since it may
// change nothing there.
Q_DECLARE_METATYPE(State)

namespace {

// A file that cannot be opened gives the same empty bytes as an empty one. identityRefused leans
// on this when Velm.ini is a folder or is not there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The first entry fills many fields with values that are hard to keep in a text made of lines, the
// second stays nearly bare. damaged_data searches for some of these values by their text, so a
// change here must be made there too.
State sample()
{
    State s{"https://example.org/dav/calendars/user/tasks/", "http://example.org/ns/sync/42", "\"1700000000\"", {}};
    Entry full;
    full.uid = "12-6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f@velm";
    full.href = "/dav/calendars/user/tasks/12.ics";
    full.etag = "\"a1b2\"";
    full.number = 12;
    full.agreed.title = " 前後に空白 \\ と\n改行 ";
    // A backslash followed by the letter n, which must not come back as a line break; the empty
    // lines at both ends must survive too.
    full.agreed.details = {"", "二行目\\n ではない", ""};
    full.agreed.items = {"仕事,急ぎ", "家"};
    full.agreed.done = true;
    full.agreed.deleted = true;
    full.agreed.due = dates::Due{QDate(2026, 12, 20), QTime(14, 30)};
    full.agreed.repeat = dates::Rule{dates::Rule::Month, 3};
    full.agreed.remind = 0;
    full.kept.calendar = {"BEGIN:VTIMEZONE", "TZID:Asia/Tokyo", "END:VTIMEZONE"};
    full.kept.todo = {"PRIORITY:1", "X-PATH:C:\\temp\\a.txt"};
    full.kept.held = {"DUE;TZID=Asia/Tokyo:20261220T143000"};
    full.kept.alarm = {"BEGIN:VALARM", "TRIGGER:-PT0M", "END:VALARM"};
    Entry bare;
    bare.uid = "C0FFEE@phone";
    // U+FEFF is also the byte-order mark, which a decoder may drop; here it is the title's first
    // character and has to stay.
    bare.agreed.title = QString(QChar(0xFEFF)) + "印で始まる題名";
    bare.number = 57;
    bare.agreed.due = dates::Due{QDate(2027, 1, 5), std::nullopt};
    s.entries = {full, bare};
    return s;
}

QString statePath(const QTemporaryDir &dir) { return dir.filePath("Velm-sync/state"); }

} // namespace

class TestSyncState : public QObject {
    Q_OBJECT
private slots:
    void stateRoundTrip();
    void nothingYet();
    void damaged_data();
    void damaged();
    void newerFormatRefused();
    void saveCutBetweenItsRenames();
    void stateNeverThroughALink();
    void identityMadeOnceAndKept();
    void identityRefused_data();
    void identityRefused();
};

void TestSyncState::stateRoundTrip()
{
    QTemporaryDir dir;
    caldav::SaveState(dir.path(), sample());
    QString log;
    QCOMPARE(caldav::ReadState(dir.path(), &log), sample());
    QCOMPARE(log, QString());
#ifndef Q_OS_WIN
    // 0x7077 keeps the owner, group and other bits and leaves out 0x0700, Qt's bits for the user
    // running the program. What remains must be 0x4000 + 0x2000 = 0x6000: read and write for the
    // owner, nothing for anyone else.
    QCOMPARE(int(QFileInfo(statePath(dir)).permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(int(QFileInfo(dir.filePath("Velm-sync")).permissions() & 0x0077), 0);
#endif
    // Saved again over the old one: the new state alone, nothing left beside it.
    State next = sample();
    // pop_back removes the second entry, so the saved text must close with count 1 instead of
    // count 2.
    next.entries.pop_back();
    next.syncToken = "http://example.org/ns/sync/43";
    caldav::SaveState(dir.path(), next);
    QCOMPARE(caldav::ReadState(dir.path(), &log), next);
    QCOMPARE(QDir(dir.filePath("Velm-sync")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"state"});
    QVERIFY(readAll(statePath(dir)).endsWith("\ncount 1\n"));
}

void TestSyncState::nothingYet()
{
    QTemporaryDir dir;
    QString log;
    QCOMPARE(caldav::ReadState(dir.path(), &log), State());
    QCOMPARE(log, QString());
    QVERIFY(!QFileInfo::exists(dir.filePath("Velm-sync")));
}

void TestSyncState::damaged_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    // replace edits the array it is called on, so the rows below work on copies and this text
    // stays whole for the next row.
    const QByteArray whole = caldav::StateText(sample());
    // Without the closing count line, a text that ends between two entries could pass for a
    // shorter state.
    QTest::newRow("cut short") << whole.left(whole.lastIndexOf("count")) << "途中で切れています";
    // The text ends in "count 2" and a line feed; three bytes less leave "count" with no number.
    QTest::newRow("cut inside a line") << whole.left(whole.size() - 3) << "count が読めません";
    QTest::newRow("an unknown key") << QByteArray(whole).replace("\nhref ", "\nhrf ") << "hrf が読めません";
    // In the text the title's backslash stands doubled; turning the second one into x makes an
    // escape the reader does not know.
    QTest::newRow("a bad escape") << QByteArray(whole).replace("\\\\ と", "\\x と") << "値の \\ が読めません";
    QTest::newRow("a count that does not match")
        << QByteArray(whole).replace("count 2", "count 3") << "count が読めません";
    QTest::newRow("a UID twice") << QByteArray(whole).replace("C0FFEE@phone",
                                                              "12-6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f@velm")
                                 << "todo が読めません";
    // 30 February is well formed but no date, so checking the digits alone would let it through.
    QTest::newRow("a due that does not read")
        << QByteArray(whole).replace("2027-01-05", "2027-02-30") << "due が読めません";
    QTest::newRow("a block without its number")
        << QByteArray(whole).replace("\nnumber 57", "") << "C0FFEE@phone に number がありません";
    QTest::newRow("not UTF-8") << QByteArray(whole).replace("仕事", "\x8e\x64\x8e\x96") << "UTF-8 として読めません";
    QTest::newRow("a field before any to-do")
        << QByteArray("velm-sync-state 1\nnumber 3\ncount 0\n") << "2 行目: number が読めません";
    QTest::newRow("no state at all") << QByteArray("[Sync]\nurl=x\n") << "同期の記録ではありません";
    QTest::newRow("empty") << QByteArray() << "同期の記録ではありません";
}

void TestSyncState::damaged()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    QTemporaryDir dir;
    // Saving first makes the Velm-sync folder, which writeAll does not do itself.
    caldav::SaveState(dir.path(), State());
    writeAll(statePath(dir), text);
    QString log;
    QCOMPARE(caldav::ReadState(dir.path(), &log), State());
    QVERIFY2(log.contains("壊れているので使いません") && log.contains(why), qPrintable(log));
    QVERIFY(log.contains("UID ですべて突き合わせます"));
}

void TestSyncState::newerFormatRefused()
{
    QTemporaryDir dir;
    caldav::SaveState(dir.path(), State());
    writeAll(statePath(dir), "velm-sync-state 2\nsomething new\n");
    try {
        caldav::ReadState(dir.path(), nullptr);
        // QFAIL returns from the test and throws nothing, so the catch below does not swallow it.
        QFAIL("read");
    } catch (const os::Error &e) {
        QVERIFY2(e.message().contains("新しい版の Velm"), qPrintable(e.message()));
    }
}

void TestSyncState::saveCutBetweenItsRenames()
{
    // Where the system renames onto no existing name, the old state goes just before the new one takes its name.
    QTemporaryDir dir;
    caldav::SaveState(dir.path(), sample());
    // Leaves the folder as an interrupted save does: the state stands under state.new alone.
    // Reading must take it, and the next save must clear it away.
    QVERIFY(QFile::rename(statePath(dir), dir.filePath("Velm-sync/state.new")));
    QCOMPARE(caldav::ReadState(dir.path(), nullptr), sample());
    caldav::SaveState(dir.path(), State());
    QCOMPARE(caldav::ReadState(dir.path(), nullptr), State());
    QVERIFY(!QFileInfo::exists(dir.filePath("Velm-sync/state.new")));
}

void TestSyncState::stateNeverThroughALink()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need a privilege on Windows");
#else
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("elsewhere"));
    // Velm-sync a link to another folder: neither read nor written.
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("Velm-sync")));
    QVERIFY_THROWS_EXCEPTION(os::FileError, caldav::ReadState(dir.path(), nullptr));
    QVERIFY_THROWS_EXCEPTION(os::FileError, caldav::SaveState(dir.path(), sample()));
    QVERIFY(QDir(dir.filePath("elsewhere")).isEmpty());

    // The state a link to a file: not read; a save puts its own file in the link's place.
    QTemporaryDir other;
    // The target holds a whole, valid state, so a reader that followed the link would succeed and
    // the expected exception would not come.
    writeAll(other.filePath("target"), caldav::StateText(sample()));
    caldav::SaveState(other.path(), State());
    QVERIFY(QFile::remove(statePath(other)));
    QVERIFY(QFile::link(other.filePath("target"), statePath(other)));
    QVERIFY_THROWS_EXCEPTION(os::FileError, caldav::ReadState(other.path(), nullptr));
    caldav::SaveState(other.path(), State());
    QVERIFY(!QFileInfo(statePath(other)).isSymLink());
    QCOMPARE(readAll(other.filePath("target")), caldav::StateText(sample()));
#endif
}

void TestSyncState::identityMadeOnceAndKept()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("files");
    QVERIFY(QDir().mkdir(folder));
    writeAll(folder + "/Velm.ini", "[Exchange]\nexportFolder=/home/user\n");
    const QString identity = FolderIdentity_Get(folder);
    QCOMPARE(QUuid::fromString(identity).version(), QUuid::Random);
    // The string must equal its own parsed and rewritten form: lower case, with hyphens and
    // without braces.
    QCOMPARE(identity, QUuid::fromString(identity).toString(QUuid::WithoutBraces));
    QCOMPARE(readAll(folder + "/Velm.ini"),
             "[Exchange]\nexportFolder=/home/user\n[Folder]\nidentity=" + identity.toLatin1() + "\n");
#ifndef Q_OS_WIN
    QCOMPARE(int(QFileInfo(folder + "/Velm.ini").permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
#endif
    QCOMPARE(FolderIdentity_Get(folder), identity);

    // The folder moved, as a user moves it with its files: the same identity. Another folder: another one.
    QVERIFY(QDir().rename(folder, dir.filePath("moved")));
    QCOMPARE(FolderIdentity_Get(dir.filePath("moved")), identity);
    QTemporaryDir other;
    QVERIFY(FolderIdentity_Get(other.path()) != identity);
}

void TestSyncState::identityRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("says");
#ifndef Q_OS_WIN
    QTest::newRow("Velm.ini a link") << "link" << "リンクです";
#endif
    QTest::newRow("Velm.ini a folder") << "folder" << "ファイルではありません";
    QTest::newRow("an identity that does not read") << "bad" << "UUID として読めません";
    QTest::newRow("a folder where nothing can be saved") << "missing" << "保存できません";
}

void TestSyncState::identityRefused()
{
    QFETCH(QString, setup);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QString folder = dir.path();
    // A valid identity: if the link were followed, it would be returned and the test would end at
    // QFAIL.
    const QByteArray kept = "[Folder]\nidentity=6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f\n";
    if (setup == "link") {
        writeAll(dir.filePath("target.ini"), kept);
        QVERIFY(QFile::link(dir.filePath("target.ini"), dir.filePath("Velm.ini")));
    } else if (setup == "folder") {
        QVERIFY(QDir(folder).mkdir("Velm.ini"));
    } else if (setup == "bad") {
        writeAll(dir.filePath("Velm.ini"), "[Folder]\nidentity=folder-1\n");
    } else {
        folder = dir.filePath("missing");
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const QByteArray ini = readAll(dir.filePath("Velm.ini"));
    try {
        const QString identity = FolderIdentity_Get(folder);
        QFAIL(qPrintable("an identity given: " + identity));
    } catch (const os::Error &e) {
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
    }
    // Nothing made, nothing written through the link.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
    QCOMPARE(readAll(dir.filePath("Velm.ini")), ini);
    if (setup == "link")
        QCOMPARE(readAll(dir.filePath("target.ini")), kept);
}

// These tests need files and no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSyncState)
#include "tst_SyncState.moc"
