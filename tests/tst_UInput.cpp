// The record operations under the input window: stores, marks and reads of a data file; stores killed halfway.
#include "Fixture.h"

#include "DataFileRecords.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/TextFile.h"
#include "ui/CheckListBox.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <unistd.h>
#include <utility>

using namespace fixture;

// Checks how records in the data file are stored, marked and read, by comparing the file's bytes
// before and after. A record is a header line (separator, number, done mark, deleted mark, usually
// a date, perhaps more fields), a line of tags, a title and any details up to the next header. A
// test fills Data1, puts the tags into the global check_str where it stores, and calls
// storeAnyway, Data_checked or ReadRecord. Refused operations must leave the file byte for byte as
// it was. The last test kills a separate storing process among its saves.
class TestUInput : public QObject, private PerTest {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row, so no row sees another's
    // Data1. The time given here is the date 2024/05/31 in the headers of new records.
    void init() { begin(true, QDateTime(QDate(2024, 5, 31), QTime(9, 0))); }
    void cleanup() { end(); }
    void store_data();
    void store();
    void storeRefusals_data();
    void storeRefusals();
    void marks_data();
    void marks();
    void marksOnAMissingFile();
    void aRewriteRightAfterASaveIsSeen();
    void read();
    void readFailures_data();
    void readFailures();
    void elapsedDays_data();
    void elapsedDays();
    void killedStoresLeaveAWholeFile();
};

void TestUInput::store_data()
{
    QTest::addColumn<QByteArray>("before"); // "<missing>": no file
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QStringList>("lines"); // title and details
    QTest::addColumn<QStringList>("after");

    QTest::newRow("missing file created") << QByteArray("<missing>") << 1 << "0" << QStringList{"a", "b"}
                                          << QStringList{H + ",1,0,0,2024/05/31", "0", "a", "b"};
    const QStringList three{H + ",5,1,0,2023/01/02,x", "0,10", "old", "d1", "d2", "d3",
                            H + ",6,0,0,2024/01/01",   "0",    "six"};
    // The header survives with its done mark, old date and extra field "x". The old record had
    // three details and the new one has one, so the surplus lines must go, but not those of record
    // 6.
    QTest::newRow("replaced record keeps its header, new tags and lines")
        << cp932(three) << 5 << "0,12" << QStringList{"新しい", "1行"}
        << QStringList{H + ",5,1,0,2023/01/02,x", "0,12", "新しい", "1行", H + ",6,0,0,2024/01/01", "0", "six"};
    QTest::newRow("new record goes to the end")
        << cp932({H + ",1,0,0,2024/01/01", "0", "one"}) << 2 << "0,10" << QStringList{"x,y,z"}
        << QStringList{H + ",1,0,0,2024/01/01", "0", "one", H + ",2,0,0,2024/05/31", "0,10", "x,y,z"};
    // Storing record 2 also drops records 1 and 4 with all their lines, because their deleted mark
    // is 1. Record 3 has no deleted field and counts as not deleted.
    QTest::newRow("deleted records of other numbers purged")
        << cp932({H + ",1,0,1,2024/01/01", "0", "gone", "detail", H + ",2,0,0", "0", "kept0", H + ",3,1", "0",
                  "kept3fields", H + ",4,0,1", "0", "gone4"})
        << 2 << "0" << QStringList{"two"} << QStringList{H + ",2,0,0", "0", "two", H + ",3,1", "0", "kept3fields"};
    // Fields are judged by value: "0000000003" is a number like any other and its record is
    // purged, and "+4" equals 4, so that record is replaced with its header text kept. The deleted
    // mark must be exactly 1: "10" and "1x" do not count, and records 1 and 5 stay.
    QTest::newRow("numbers and deleted marks read as fields")
        << cp932({H + ",1,0,10", "0", "a", H + ",0000000003,0,1,x", "0", "gone", H + ",+4,0,0", "0", "four",
                  H + ",5,0,1x", "0", "five", H + ",6,1,1", "0", "gone6"})
        << 4 << "0" << QStringList{"new"}
        << QStringList{H + ",1,0,10", "0", "a", H + ",+4,0,0", "0", "new", H + ",5,0,1x", "0", "five"};
    QTest::newRow("deleted record itself is stored, not purged")
        << cp932({H + ",7,0,1,2024/01/01", "0", "t"}) << 7 << "0" << QStringList{"t2"}
        << QStringList{H + ",7,0,1,2024/01/01", "0", "t2"};
    QTest::newRow("lines before the first header survive")
        << cp932({"note", "", H + ",1,0,0,2024/01/01", "0", "one"}) << 1 << "0" << QStringList{"uno"}
        << QStringList{"note", "", H + ",1,0,0,2024/01/01", "0", "uno"};
    // A store rewrites every record of the number, and each keeps its own header. Marking and
    // reading differ: they take the first match alone.
    QTest::newRow("two records of one number both replaced")
        << cp932({H + ",5,0,0,2024/01/01", "0", "a", H + ",5,1,0,2024/01/02", "0", "b"}) << 5 << "0" << QStringList{"c"}
        << QStringList{H + ",5,0,0,2024/01/01", "0", "c", H + ",5,1,0,2024/01/02", "0", "c"};
    // As the file has LF line ends, the lone CR ends no line and is dropped: "one", CR, "x"
    // becomes the single title "onex".
    QTest::newRow("LF-only file and lone CR written with CR LF")
        << QByteArray("^!**)&#&-,1,0,0,2024/01/01\n0\none\rx\n") << 2 << "0" << QStringList{"two"}
        << QStringList{H + ",1,0,0,2024/01/01", "0", "onex", H + ",2,0,0,2024/05/31", "0", "two"};
    // Every reader takes the lines alike: a lone CR is dropped, a file without LF ends its lines at CR.
    QTest::newRow("lone CR before a header keeps that record")
        << QByteArray::fromHex("5e212a2a292623262d2c312c302c302c323032342f30312f30320d0a300d0a410d0a0d5e212a2a292623"
                               "262d2c322c302c302c323032342f30312f30320d0a300d0a420d0a")
        << 1 << "0" << QStringList{"A2"}
        << QStringList{H + ",1,0,0,2024/01/02", "0", "A2", H + ",2,0,0,2024/01/02", "0", "B"};
    QTest::newRow("lines ending in CR CR LF")
        << QByteArray("^!**)&#&-,5\r\r\n0\r\r\nfive\r\r\n^!**)&#&-,6,0,1\r\r\n0\r\r\ngone\r\r\n") << 5 << "0"
        << QStringList{"5!"} << QStringList{H + ",5", "0", "5!"};
    // Dropping the CR joins "1" and "2", so the number is 12; the header is written back without
    // the CR.
    QTest::newRow("number field holding a CR") << QByteArray("^!**)&#&-,1\r2,0,0\r\n0\r\nt\r\n") << 12 << "0"
                                               << QStringList{"u"} << QStringList{H + ",12,0,0", "0", "u"};
    QTest::newRow("CR-only file keeps every record")
        << QByteArray("^!**)&#&-,1,0,0\r0\rone\rd\r^!**)&#&-,2,0,0\r0\rtwo\r") << 2 << "0,10" << QStringList{"2"}
        << QStringList{H + ",1,0,0", "0", "one", "d", H + ",2,0,0", "0,10", "2"};
    QTest::newRow("header with text before the first comma")
        << cp932({H + "x,7,0,0", "0", "t"}) << 7 << "0" << QStringList{"u"} << QStringList{H + "x,7,0,0", "0", "u"};
    QTest::newRow("detail line that begins with the separator")
        << QByteArray("<missing>") << 3 << "0" << QStringList{"t", H + " in a detail"}
        << QStringList{H + ",3,0,0,2024/05/31", "0", "t", H + " in a detail"};
}

void TestUInput::store()
{
    QFETCH(QByteArray, before);
    QFETCH(int, number);
    QFETCH(QString, tags);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, after);
    if (before != "<missing>")
        writeFile(folder->path("Data1"), before);
    // storeAnyway has no parameter for the tags; it takes them from this global, which therefore
    // has to be set first.
    check_str = tags;
    storeAnyway(number, lines);
    QCOMPARE(folder->read("Data1"), cp932(after));
}

void TestUInput::storeRefusals_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");

    // The bad number belongs to neither the stored record 2 nor the first header, yet the whole
    // store is refused and the message quotes the field.
    QTest::newRow("number field not a number anywhere")
        << cp932({H + ",1,0,0", "0", "a", H + ",x1,0,0", "0", "b"}) << QStringList{"t"} << "'x1'";
    QTest::newRow("header of one field") << cp932({H, "0", "a"}) << QStringList{"t"} << "''";
    QTest::newRow("text the code page cannot hold")
        << cp932({H + ",1,0,0", "0", "a"}) << QStringList{"price €", "😀"} << "保存できない文字があります:€😀";
    QTest::newRow("file with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF^!**)&#&-,1,0,0\r\n0\r\na\r\n") << QStringList{"t"} << "バイトオーダーマーク";
    QTest::newRow("records in doubt") << QByteArray("^!**)&#&-,1,0,0\r\n0\r\nA\r^!**)&#&-,2,0,0\r\n0\r\nB\r\n")
                                      << QStringList{"t"} << "3 行目の途中に CR だけの改行があり";
}

void TestUInput::storeRefusals()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    writeFile(folder->path("Data1"), before);
    check_str = "0";
    try {
        storeAnyway(2, lines);
        QFAIL("stored");
    } catch (const os::Error &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QCOMPARE(folder->read("Data1"), before);
}

void TestUInput::marks_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QList<int>>("call"); // number, done, deleted
    // True if the record was found and not yet deleted. For one already deleted the flag is false
    // and its mark is written as 0, whatever the call asks: 5,1,1 with the call {5, 0, 1} becomes
    // 5,0,0. A number that is not found gives false too.
    QTest::addColumn<bool>("delM");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("done set") << QStringList{H + ",5,0,0,2024/01/02", "0", "t"} << QList<int>{5, 1, 0} << true
                              << QStringList{H + ",5,1,0,2024/01/02", "0", "t"};
    QTest::newRow("three fields rewritten with four")
        << QStringList{H + ",5,1", "0", "t"} << QList<int>{5, 0, 1} << true << QStringList{H + ",5,0,1", "0", "t"};
    QTest::newRow("deleted record restored")
        << QStringList{H + ",5,1,1,2024/01/02"} << QList<int>{5, 0, 1} << false << QStringList{H + ",5,0,0,2024/01/02"};
    QTest::newRow("deleted record undeleted by a done toggle")
        << QStringList{H + ",5,1,1,2024/01/02"} << QList<int>{5, 1, 0} << false << QStringList{H + ",5,1,0,2024/01/02"};
    QTest::newRow("further fields kept") << QStringList{H + ",5,0,0,2024/01/02,extra"} << QList<int>{5, 1, 0} << true
                                         << QStringList{H + ",5,1,0,2024/01/02,extra"};
    QTest::newRow("number absent: content unchanged")
        << QStringList{"pre", H + ",4,0,0,2024/01/02", "0", "t"} << QList<int>{5, 1, 0} << false
        << QStringList{"pre", H + ",4,0,0,2024/01/02", "0", "t"};
    QTest::newRow("first of two records")
        << QStringList{H + ",5,0,0", "0", "a", H + ",5,0,0", "0", "b"} << QList<int>{5, 1, 1} << true
        << QStringList{H + ",5,1,1", "0", "a", H + ",5,0,0", "0", "b"};
    // The separator counts as the first field, so f6 to f35 bring the header to 35. Index 2 is the
    // done mark, the one field that may change.
    QStringList wide{H, "9", "0", "0", "2024/01/02"};
    for (int i = 6; i <= 35; ++i)
        wide << QString("f%1").arg(i);
    QStringList wideAfter = wide;
    wideAfter[2] = "1";
    QTest::newRow("header of 35 fields kept whole")
        << QStringList{wide.join(',')} << QList<int>{9, 1, 0} << true << QStringList{wideAfter.join(',')};
}

void TestUInput::marks()
{
    QFETCH(QStringList, before);
    QFETCH(QList<int>, call);
    QFETCH(bool, delM);
    QFETCH(QStringList, after);
    folder->write("Data1", before);
    QCOMPARE(Input_Form->Data_checked(call[0], call[1], call[2]).delM_flag, delM);
    QCOMPARE(delM_flag, delM);
    QCOMPARE(folder->read("Data1"), cp932(after));
}

// Another program rewrites the file in place, to the same size, right after a save renamed it there: the
// save took the state from its own file, so the rewrite is seen. The next store reads the file again and
// refuses its UTF-8 text, and a reader reads the other program's bytes.
void TestUInput::aRewriteRightAfterASaveIsSeen()
{
#ifdef Q_OS_WIN
    // A handle kept open on the new file stops its rename there: the state after a save is read by the path,
    // and a write in the moment between the rename and that read is not told apart from the save's own.
    QSKIP("Windows reads the state of a saved file by its path");
#endif
    check_str = "0";
    const QString mine = "xxxxxxxxxxxx";
    const QByteArray utf8 = QString("済んだ。").toUtf8();
    // Four characters of three bytes each make 12, as many as the twelve x. With equal sizes, the
    // file's length cannot give the rewrite away.
    QCOMPARE(utf8.size(), mine.size());
    storeAnyway(1, {mine});
    const QByteArray theirs = folder->read("Data1").replace(mine.toLatin1(), utf8);
    bool armed = true;
    os::SetAfterRenameForTests([&] {
        // The exchange disarms the hook as it tests it, so the foreign write happens at the first
        // rename only. An armed flag that is still true afterwards would mean the hook never ran.
        if (!std::exchange(armed, false))
            return;
        // ReadWrite opens the file without emptying it, so the bytes are replaced in place in the
        // very file that the save has just renamed.
        QFile file(data_file);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.write(theirs) == theirs.size());
    });
    storeAnyway(1, {mine});
    // The hook refers to local variables, so it is removed before the checks, which may return
    // early.
    os::SetAfterRenameForTests({});
    QVERIFY(!armed);
    QCOMPARE(folder->read("Data1"), theirs);
    QVERIFY(records::ReadRecord(1, data_file, Date_now, kugiri_len)->title != mine);
    try {
        storeAnyway(1, {"two"});
        QFAIL("stored");
    } catch (const os::FileError &e) {
        QVERIFY2(e.message().contains("UTF-8"), qPrintable(e.message()));
    }
    QCOMPARE(folder->read("Data1"), theirs);
}

void TestUInput::marksOnAMissingFile()
{
    QVERIFY_THROWS_EXCEPTION(os::FileError, Input_Form->Data_checked(1, 1, 0));
    QVERIFY(!QFile::exists(folder->path("Data1")));
    // The unreadable number stands before record 5. The call throws on it although the wanted
    // record itself is sound, and no mark is written.
    const QByteArray bad = cp932({H + ",x,0,0", "0", "t", H + ",5,0,0", "0", "u"});
    writeFile(folder->path("Data1"), bad);
    QVERIFY_THROWS_EXCEPTION(os::ConvertError, Input_Form->Data_checked(5, 1, 0));
    QCOMPARE(folder->read("Data1"), bad); // nothing saved
}

void TestUInput::read()
{
    folder->write("Data1", {"pre", H + ",3,0,0,2024/05/31", "0,10,12", "タイトル,カンマ", "詳細1", "", "詳細3",
                            H + ",4,0,0", "0", "four", H + ",3,1,0", "0", "second three"});
    // Number 3 occurs twice and the first record is returned. A number that does not occur gives
    // an empty result, not an exception.
    const auto r = records::ReadRecord(3, data_file, Date_now, kugiri_len);
    QVERIFY(r);
    QCOMPARE(r->tag, QString("0,10,12"));
    QCOMPARE(r->title, QString("タイトル,カンマ"));
    QCOMPARE(r->details, (QStringList{"詳細1", "", "詳細3"}));
    QCOMPARE(r->days, QString());
    const auto four = records::ReadRecord(4, data_file, Date_now, kugiri_len);
    QVERIFY(four);
    QCOMPARE(four->details, QStringList{}); // followed directly by the next header
    QVERIFY(!records::ReadRecord(99, data_file, Date_now, kugiri_len));

    // Stored, then read back and listed with the same text.
    check_str = "0,10";
    storeAnyway(7, {"x,y,z", "d"});
    const auto seven = records::ReadRecord(7, data_file, Date_now, kugiri_len);
    QVERIFY(seven);
    QCOMPARE(seven->title, QString("x,y,z"));
    QCOMPARE(seven->tag, QString("0,10"));
}

void TestUInput::readFailures_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QString>("error");
    // A tag line and a title must follow the header. Here both are missing and in the next row the
    // title is; either way a line past the end is asked for.
    QTest::newRow("header on the last line") << QStringList{H + ",3,0,0"} << "list";
    QTest::newRow("header on the last but one line") << QStringList{H + ",3,0,0", "0"} << "list";
    // The closing comma makes a fifth field that is present but empty, and this fails as a date. A
    // header of four fields has no date at all and reads without error.
    QTest::newRow("date that is not a date") << QStringList{H + ",3,0,0,", "0", "t"} << "convert";
    QTest::newRow("earlier header not a number")
        << QStringList{H + ",x,0,0", "0", "t", H + ",3,0,0", "0", "u"} << "convert";
}

void TestUInput::readFailures()
{
    QFETCH(QStringList, file);
    QFETCH(QString, error);
    folder->write("Data1", file);
    if (error == "list")
        QVERIFY_THROWS_EXCEPTION(os::ListIndexError, records::ReadRecord(3, data_file, Date_now, kugiri_len));
    else
        QVERIFY_THROWS_EXCEPTION(os::ConvertError, records::ReadRecord(3, data_file, Date_now, kugiri_len));
}

void TestUInput::elapsedDays_data()
{
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("days"); // Date_now is 2024/06/10 09:00
    QTest::newRow("same day") << "2024/06/10" << "";
    QTest::newRow("day before") << "2024/06/09" << "";
    QTest::newRow("two days before") << "2024/06/08" << "2";
    // The results fit whole days between midnight of the date and 09:00 on 2024/06/10, without a
    // sign. 2024/06/13 is 2 days 15 hours away and gives 2; 2024/06/08 is 2 days 9 hours away and
    // also gives 2. The day before comes to 1, which is shown as empty.
    QTest::newRow("three days after counts the same way") << "2024/06/13" << "2";
    QTest::newRow("a year before") << "2023/06/10" << "366";
}

void TestUInput::elapsedDays()
{
    QFETCH(QString, registered);
    QFETCH(QString, days);
    folder->write("Data1", {H + ",1,0,0," + registered, "0", "t", H + ",2,0,0", "0", "four fields"});
    const QDateTime now(QDate(2024, 6, 10), QTime(9, 0));
    QCOMPARE(records::ReadRecord(1, data_file, now, kugiri_len)->days, days);
    QCOMPARE(records::ReadRecord(2, data_file, now, kugiri_len)->days, QString());
}

// A storing process killed at any moment of its saves leaves Data1 whole, old or new. Qt's save writes an
// unnamed file and names it only to rename it over Data1: a kill in the instant between the two can leave
// that name behind, and the copy under it is whole too. Windows has no unnamed files: there the temporary
// file has its name from the start, and a kill while it is written leaves it part written (Data1 stays whole).
void TestUInput::killedStoresLeaveAWholeFile()
{
    QStringList lines;
    for (int i = 1; i <= 30000; ++i)
        lines << QString("%1,%2,0,0,2024/01/01").arg(H).arg(i) << "0" << QString("要件の題名 %1").arg(i) << "詳細";
    // Index 3 is the detail line of record 1, and index 2 below is its title. Versions A and B
    // differ in that one letter, so any mixed or shortened file matches neither.
    lines.removeAt(3); // the storer writes a title alone
    lines[2] = "A";
    const QByteArray versionA = cp932(lines);
    lines[2] = "B";
    const QByteArray versionB = cp932(lines);
    QStringList kept;
    int newVersions = 0;
    quint32 seed = 20241215;
    for (int kill = 0; kill < 30; ++kill) {
        writeFile(data_file, versionA);
        QProcess storer;
        storer.start(STORER_PATH, {folder->path("")});
        QVERIFY(storer.waitForStarted());
        // The storer is killed among its saves: once its first save is in, after a pause of its own.
        QVERIFY(QTest::qWaitFor([&] { return folder->read("Data1") == versionB; }, 20000));
        // The unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same pauses in
        // every run. The upper 16 bits modulo 120 make a pause of 0 to 119 milliseconds.
        seed = seed * 1103515245 + 12345;
        QTest::qSleep(int(seed >> 16) % 120);
        storer.kill();
        QVERIFY(storer.waitForFinished());
        const QByteArray now = folder->read("Data1");
        QVERIFY2(now == versionA || now == versionB,
                 qPrintable(QString("kill %1: %2 bytes").arg(kill).arg(now.size())));
        newVersions += now == versionB;
        for (const QString &f : QDir(folder->path("")).entryList(QDir::Files)) {
            if (f == "Data1")
                continue;
            // A leftover name is "Data1." plus six characters, 12 in all. It is removed below so
            // that the next round does not find it again.
            QVERIFY2(f.startsWith("Data1.") && f.size() == 12, qPrintable(f));
#ifndef Q_OS_WIN
            const QByteArray copy = folder->read(f);
            QVERIFY(copy == versionA || copy == versionB);
#endif
            kept << f;
            QFile::remove(folder->path(f));
        }
    }
    // Which version a kill leaves depends on timing, so the count is reported and not checked.
    qInfo("%d of 30 kills left the newer version", newVersions);
    if (!kept.isEmpty())
        qInfo("whole copies left named by a kill between naming and renaming: %s", qPrintable(kept.join(' ')));
}

QTEST_MAIN(TestUInput)
#include "tst_UInput.moc"
