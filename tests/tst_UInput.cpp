#include "Fixture.h"

#include "DataFileRecords.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/DateEdit.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/Memo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTest>
#include <functional>
#include <unistd.h>
#include <utility>

using namespace fixture;

namespace {

// Stores requirement number into the data file in use: into its record, or as a new one where none has it.
void storeAnyway(int number, const QStringList &lines)
{
    using records::Put;
    if (records::Data_put(number, data_file, lines, check_str, kugiri_len, Put::Replace) == records::Outcome::Refused)
        records::Data_put(number, data_file, lines, check_str, kugiri_len, Put::Add);
}
} // namespace

class TestUInput : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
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
    void archive();
    void archiveEdgeCases();
    void archiveAtEveryFreeSpace();
    void archiveAfterAnInterruptedOne();
    void killedStoresLeaveAWholeFile();

    void firstStoreOnAFreshSystem();
    void storeRefusedBeforeAnythingIsWritten_data();
    void storeRefusedBeforeAnythingIsWritten();
    void refusedStoreHandsOutNoNumber_data();
    void refusedStoreHandsOutNoNumber();
    void addWhileChosenAndChange();
    void clearDeletesAndRestores();
    void clearOfARecordThatIsGone();
    void browsingStoresNothing();
    void showingARequirement();
    void elapsedDaysAcrossDaylightSaving();
    void damagedCounterRefusesAdds_data();
    void damagedCounterRefusesAdds();
    void counterNeverFallsBehindTheFiles();
    void numbersAboveWhatAnotherWriterStored_data();
    void numbersAboveWhatAnotherWriterStored();
    void changeOfARecordAnotherWriterRemoved();
    void changeOfARecordAnotherWriterEdited();
    void putModesWriteNothingWhenRefused();
    void highestNumber_data();
    void highestNumber();
    void detailsStoredAsDisplayed();
    void largeRequirementRoundTrip();
    void lineEndsGiveTheSameResult_data();
    void lineEndsGiveTheSameResult();
    void recordWithoutATitleLine();
    void dateFieldsBelowTheDesignedControls();
    void datesStoredAndShown_data();
    void datesStoredAndShown();
    void changeKeepsWhatDoesNotRead();
    void datedChangeIsOneUndoStep();
    void recordsInDoubtAreRefusedEverywhere_data();
    void recordsInDoubtAreRefusedEverywhere();

private:
    // Writes Data1, lists every requirement in it and shows the first row, as a user's click does.
    void showFirstOf(const QStringList &data);

    Folder *folder = nullptr;
    Startup *start = nullptr;
};

void TestUInput::showFirstOf(const QStringList &data)
{
    folder->write("Data1", data);
    check_str = "0";
    kensaku_tbl_last = 1;
    kensaku_tbl[1] = 0;
    Select_Form->data_Get(data_file);
    clickRow(Select_Form->Select_CB, 0);
}

void TestUInput::init()
{
    folder = new Folder;
    os::SetNowForTests(QDateTime(QDate(2024, 5, 31), QTime(9, 0)));
    start = new Startup(*folder, false);
}

void TestUInput::cleanup()
{
    os::SetNowForTests(std::nullopt);
    delete start;
    delete folder;
}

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
    QTest::newRow("replaced record keeps its header, new tags and lines")
        << cp932(three) << 5 << "0,12" << QStringList{"新しい", "1行"}
        << QStringList{H + ",5,1,0,2023/01/02,x", "0,12", "新しい", "1行", H + ",6,0,0,2024/01/01", "0", "six"};
    QTest::newRow("new record goes to the end")
        << cp932({H + ",1,0,0,2024/01/01", "0", "one"}) << 2 << "0,10" << QStringList{"x,y,z"}
        << QStringList{H + ",1,0,0,2024/01/01", "0", "one", H + ",2,0,0,2024/05/31", "0,10", "x,y,z"};
    QTest::newRow("deleted records of other numbers purged")
        << cp932({H + ",1,0,1,2024/01/01", "0", "gone", "detail", H + ",2,0,0", "0", "kept0", H + ",3,1", "0",
                  "kept3fields", H + ",4,0,1", "0", "gone4"})
        << 2 << "0" << QStringList{"two"} << QStringList{H + ",2,0,0", "0", "two", H + ",3,1", "0", "kept3fields"};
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
    QTest::newRow("two records of one number both replaced")
        << cp932({H + ",5,0,0,2024/01/01", "0", "a", H + ",5,1,0,2024/01/02", "0", "b"}) << 5 << "0" << QStringList{"c"}
        << QStringList{H + ",5,0,0,2024/01/01", "0", "c", H + ",5,1,0,2024/01/02", "0", "c"};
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
    check_str = tags;
    storeAnyway(number, lines);
    QCOMPARE(folder->read("Data1"), cp932(after));
}

void TestUInput::storeRefusals_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");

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
    QCOMPARE(utf8.size(), mine.size());
    storeAnyway(1, {mine});
    const QByteArray theirs = folder->read("Data1").replace(mine.toLatin1(), utf8);
    bool armed = true;
    os::SetAfterRenameForTests([&] {
        if (!std::exchange(armed, false))
            return;
        QFile file(data_file);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.write(theirs) == theirs.size());
    });
    storeAnyway(1, {mine});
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
    const QByteArray bad = cp932({H + ",x,0,0", "0", "t", H + ",5,0,0", "0", "u"});
    writeFile(folder->path("Data1"), bad);
    QVERIFY_THROWS_EXCEPTION(os::ConvertError, Input_Form->Data_checked(5, 1, 0));
    QCOMPARE(folder->read("Data1"), bad); // nothing saved
}

void TestUInput::read()
{
    folder->write("Data1", {"pre", H + ",3,0,0,2024/05/31", "0,10,12", "タイトル,カンマ", "詳細1", "", "詳細3",
                            H + ",4,0,0", "0", "four", H + ",3,1,0", "0", "second three"});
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
    QTest::newRow("header on the last line") << QStringList{H + ",3,0,0"} << "list";
    QTest::newRow("header on the last but one line") << QStringList{H + ",3,0,0", "0"} << "list";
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

void TestUInput::archive()
{
    folder->write("Data1", {"pre", H + ",1,1,0,2024/01/01", "0", "done", "d", H + ",2,0,0,2024/01/02", "0", "open",
                            H + ",3,1,1,2024/01/03", "0", "done and deleted", H + ",4,0,1", "0", "deleted only"});
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 2);
    QCOMPARE(folder->read("Data1"),
             cp932({"pre", H + ",2,0,0,2024/01/02", "0", "open", H + ",4,0,1", "0", "deleted only"}));
    QCOMPARE(folder->read("Delete1"),
             cp932({H + ",1,1,0,2024/01/01", "0", "done", "d", H + ",3,1,1,2024/01/03", "0", "done and deleted"}));
    // A second archive appends after what the archive holds.
    folder->write("Data1", {H + ",9,1,0", "0", "nine"});
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 1);
    QVERIFY(folder->read("Delete1").endsWith(cp932({H + ",9,1,0", "0", "nine"})));
    QCOMPARE(folder->read("Data1"), QByteArray());
}

void TestUInput::archiveEdgeCases()
{
    // Nothing done: the data file is saved unchanged and an empty archive is created.
    folder->write("Data1", {H + ",1,0,0", "0", "open"});
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 0);
    QCOMPARE(folder->read("Delete1"), QByteArray());
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0", "0", "open"}));

    // An archive whose last line lacks its line end keeps that line whole.
    writeFile(folder->path("Delete1"), "^!**)&#&-,8,1,0\r\n0\r\nlast");
    folder->write("Data1", {H + ",2,1,0", "0", "two"});
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 1);
    QCOMPARE(folder->read("Delete1"), cp932({H + ",8,1,0", "0", "last", H + ",2,1,0", "0", "two"}));

    // The archive itself as the data file is refused and left as it was.
    const QByteArray archived = folder->read("Delete1");
    QVERIFY_THROWS_EXCEPTION(os::Error, records::Archive_Done(delete_file, delete_file, kugiri_len));
    QCOMPARE(folder->read("Delete1"), archived);

    // An unreadable data file stops the command before the archive is touched.
    QFile::remove(folder->path("Data1"));
    QVERIFY_THROWS_EXCEPTION(os::FileError, records::Archive_Done(data_file, delete_file, kugiri_len));
    QCOMPARE(folder->read("Delete1"), archived);
}

// From no free page to more than the archive needs: either the records move whole, or both files keep
// every byte; no temporary file is left either way. The archive's last page has 20 bytes free, room for
// a part of the first moved record.
void TestUInput::archiveAtEveryFreeSpace()
{
    MOUNT_TMPFS(tmpfs, *folder, "mnt", "size=256k");
    const QString mnt = tmpfs.path();
    QStringList lines;
    for (int i = 1; i < 400; ++i)
        lines << QString("%1,%2,%3,0,2023/01/01").arg(H).arg(i).arg(i % 7 == 1 ? 1 : 0) << "0"
              << QString("要件 %1").arg(i);
    const QByteArray data = cp932(lines);
    QByteArray archived = cp932({H + ",0,1,0,2023/01/01", "0", "old"});
    archived.prepend(QByteArray(4076 - archived.size() - 2, 'x') + "\r\n");
    QCOMPARE(archived.size(), 4076);

    // What a successful archive gives, from a folder with room.
    writeFile(data_file, data);
    writeFile(delete_file, archived);
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 57);
    const QByteArray dataAfter = folder->read("Data1"), archiveAfter = folder->read("Delete1");

    int moved = 0, refused = 0;
    for (int pages = 0; pages <= 10; ++pages) {
        for (const QString &f : QDir(mnt).entryList(QDir::Files))
            QFile::remove(mnt + "/" + f);
        writeFile(mnt + "/Data1", data);
        writeFile(mnt + "/Delete1", archived);
        QFile filler(mnt + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'f')) == 4096) {
        }
        filler.close();
        QVERIFY(QFile::resize(mnt + "/filler", std::max<qint64>(0, QFileInfo(filler).size() - pages * 4096)));
        try {
            records::Archive_Done(mnt + "/Data1", mnt + "/Delete1", kugiri_len);
            QCOMPARE(readFile(mnt + "/Data1"), dataAfter);
            QCOMPARE(readFile(mnt + "/Delete1"), archiveAfter);
            ++moved;
        } catch (const os::FileError &e) {
            QVERIFY2(e.message().contains(mnt), qPrintable(e.message()));
            QCOMPARE(readFile(mnt + "/Data1"), data);
            QCOMPARE(readFile(mnt + "/Delete1"), archived);
            ++refused;
        }
        QCOMPARE(QDir(mnt).entryList(QDir::Files), (QStringList{"Data1", "Delete1", "filler"}));
    }
    QVERIFY(moved > 0 && refused > 0);
}

// An archiving killed after the archive was replaced leaves the moved records in both files; the next one
// does not write them a second time.
void TestUInput::archiveAfterAnInterruptedOne()
{
    const QStringList done{H + ",1,1,0", "0", "one", "d"};
    const QStringList open{H + ",2,0,0", "0", "two"};
    folder->write("Data1", done + open);
    folder->write("Delete1", QStringList{H + ",0,1,0", "0", "zero"} + done);
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 1);
    QCOMPARE(folder->read("Data1"), cp932(open));
    QCOMPARE(folder->read("Delete1"), cp932(QStringList{H + ",0,1,0", "0", "zero"} + done));
    // An archive in CR-only lines is read as the data file is, and written back with CR LF.
    writeFile(delete_file, "^!**)&#&-,0,1,0\r0\rzero\r");
    folder->write("Data1", done + open);
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 1);
    QCOMPARE(folder->read("Delete1"), cp932(QStringList{H + ",0,1,0", "0", "zero"} + done));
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
            QVERIFY2(f.startsWith("Data1.") && f.size() == 12, qPrintable(f));
#ifndef Q_OS_WIN
            const QByteArray copy = folder->read(f);
            QVERIFY(copy == versionA || copy == versionB);
#endif
            kept << f;
            QFile::remove(folder->path(f));
        }
    }
    qInfo("%d of 30 kills left the newer version", newVersions);
    if (!kept.isEmpty())
        qInfo("whole copies left named by a kill between naming and renaming: %s", qPrintable(kept.join(' ')));
}

namespace {

// Types the title and details and releases a mouse button over "追加/変更".
void typeAndStore(const QString &title, const QString &details, Qt::MouseButton button = Qt::LeftButton)
{
    Input_Form->youken_in->setText(title);
    Input_Form->Memo1->setPlainText(details);
    click(Input_Form->add_rep_btn, button);
}

QByteArray counter(Folder *folder)
{
    const QStringList lines = QString::fromLatin1(folder->read("Kanri1")).split("\r\n");
    const qsizetype at = lines.indexOf("[Youken_No]");
    return at < 0 ? QByteArray() : lines.value(at + 1).toLatin1();
}

} // namespace

void TestUInput::firstStoreOnAFreshSystem()
{
    typeAndStore("牛乳を買う", "二本");
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/05/31", "0", "牛乳を買う", "二本"}));
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", "1"}));
    QCOMPARE(rows(Select_Form->Select_CB), QStringList{"牛乳を買う"});
    QCOMPARE(logLines().value(0), QString("要件を登録:1件目"));
    QCOMPARE(Rep_No, 1);
    QCOMPARE(Rep_ix, 0);
    QCOMPARE(Input_Form->youken_in->text(), QString("牛乳を買う")); // the fields keep their text
    // A second release stores the same text once more, as a new requirement.
    click(Input_Form->add_rep_btn);
    QCOMPARE(logLines().value(0), QString("要件を登録:2件目"));
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"牛乳を買う", "牛乳を買う"}));
}

void TestUInput::storeRefusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("logged");
    QTest::newRow("empty title") << "" << "details" << int(Qt::LeftButton) << "要件を入力して下さい";
    QTest::newRow("change with nothing chosen") << "t" << "" << int(Qt::RightButton) << "変更項目が選択されていない";
    QTest::newRow("title outside the code page")
        << "price €" << "" << int(Qt::LeftButton) << "保存できない文字があります:€";
    QTest::newRow("details outside the code page")
        << "t" << "a\n😀" << int(Qt::LeftButton) << "保存できない文字があります:😀";
    const QString separatorRefused = "行頭が ^!**)&#&- の行は保存できません (要件の区切りと見分けがつかなくなります)";
    QTest::newRow("title that begins with the separator")
        << H + ",8,0,0" << "" << int(Qt::LeftButton) << separatorRefused;
    QTest::newRow("detail line that begins with the separator")
        << "t" << "a\n" + H << int(Qt::LeftButton) << separatorRefused;
}

void TestUInput::storeRefusedBeforeAnythingIsWritten()
{
    QFETCH(QString, title);
    QFETCH(QString, details);
    QFETCH(int, button);
    QFETCH(QString, logged);
    folder->write("Kanri1", {"[Youken_No]", "7"});
    folder->write("Data1", {H + ",7,0,0,2024/01/02", "0", "seven"});
    Select_Form->only_cb->setChecked(true);
    typeAndStore(title, details, Qt::MouseButton(button));
    QCOMPARE(logLines().value(0), logged);
    QVERIFY(!Select_Form->only_cb->isChecked());
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", "7"}));
    QCOMPARE(folder->read("Data1"), cp932({H + ",7,0,0,2024/01/02", "0", "seven"}));
    QCOMPARE(Input_Form->youken_in->text(), title);
    QVERIFY(folder->boxes.errors.isEmpty());
}

void TestUInput::refusedStoreHandsOutNoNumber_data()
{
    QTest::addColumn<QByteArray>("counter");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("said"); // what the error names
    const QByteArray seven = cp932({H + ",7,0,0,2024/01/02", "0", "seven"});
    QTest::newRow("counter at the largest number")
        << QByteArray("2147483647") << seven << QStringList{"上限の 2147483647"};
    QTest::newRow("data file holding the largest number")
        << QByteArray("7") << seven + cp932({H + ",2147483647,0,0", "0", "last"}) << QStringList{"上限の 2147483647"};
    QTest::newRow("header number past the largest")
        << QByteArray("7") << seven + cp932({H + ",2147483648,0,0", "0", "far"})
        << QStringList{"Data1 の 4 行目", "'2147483648' は大きすぎます"};
}

// A store that is refused leaves both files as they were: the counter too.
void TestUInput::refusedStoreHandsOutNoNumber()
{
    QFETCH(QByteArray, counter);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, said);
    folder->write("Kanri1", {"[Youken_No]", QString::fromLatin1(counter)});
    writeFile(folder->path("Data1"), data);
    const QByteArray settings = folder->read("Kanri1");
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    typeAndStore("new", "");
    QCOMPARE(folder->boxes.errors.size(), 1);
    for (const QString &part : said)
        QVERIFY2(folder->boxes.errors[0].contains(part), qPrintable(folder->boxes.errors[0]));
    QCOMPARE(folder->read("Kanri1"), settings);
    QCOMPARE(folder->read("Data1"), data);
}

void TestUInput::addWhileChosenAndChange()
{
    folder->write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "12", "[Youken_No]", "5"});
    folder->write("Data1", {H + ",5,1,0,2024/01/02,x", "0,10", "five", "d1", "d2", "d3"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    Rep_No = 5;
    Select_Form->Select_Add(5, 0, "five"); // the chosen requirement has row 0
    typeAndStore("six", "");
    QCOMPARE(Rep_No, 6);
    QCOMPARE(folder->read("Data1"), cp932({H + ",5,1,0,2024/01/02,x", "0,10", "five", "d1", "d2", "d3",
                                           H + ",6,0,0,2024/05/31", "0,12", "six"}));
    Rep_No = 5;
    Rep_ix = 0;
    typeAndStore("FIVE", "one line", Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を変更-5件目"));
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,1,0,2024/01/02,x", "0,12", "FIVE", "one line", H + ",6,0,0,2024/05/31", "0,12", "six"}));
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"FIVE", "six"}));
    QCOMPARE(counter(folder), QByteArray("6"));
}

void TestUInput::clearDeletesAndRestores()
{
    showFirstOf({H + ",5,1,0,2024/01/02", "0", "five", "d", H + ",6,0,0,2024/01/02", "0", "six"});
    QCOMPARE(Rep_No, 5);
    auto hint = [](QWidget *button) {
        moveOver(button, {3, 3});
        return Input_Form->msg_lbl->text();
    };
    QCOMPARE(hint(Input_Form->add_rep_btn), QString("右ボタン→変更"));
    QCOMPARE(hint(Input_Form->clear_btn), QString("右ボタン→要件削除/復活"));

    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を削除>5件目"));
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,0,1,2024/01/02", "0", "five", "d", H + ",6,0,0,2024/01/02", "0", "six"}));
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] <削除>five", "six"}));
    QCOMPARE(Input_Form->youken_in->text(), QString("five")); // not emptied
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を復活%5件目"));
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,0,0,2024/01/02", "0", "five", "d", H + ",6,0,0,2024/01/02", "0", "six"}));
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"five", "six"}));

    // The plain clear empties the fields and keeps the choice.
    click(Input_Form->clear_btn);
    QCOMPARE(Input_Form->youken_in->text(), QString());
    QCOMPARE(Input_Form->Memo1->toPlainText(), QString());
    QCOMPARE(Rep_No, 5);
    typeAndStore("renamed", "", Qt::RightButton);
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,0,0,2024/01/02", "0", "renamed", H + ",6,0,0,2024/01/02", "0", "six"}));
}

void TestUInput::clearOfARecordThatIsGone()
{
    folder->write("Data1", {H + ",6,0,0,2024/01/02", "0", "six"});
    const QByteArray before = folder->read("Data1");
    Rep_No = 5;
    Input_Form->youken_in->setText("five");
    click(Input_Form->clear_btn, Qt::RightButton);
    QVERIFY(logLines().value(0).startsWith("要件 No:5 は " + os::NativePath(data_file) + " にありません"));
    QCOMPARE(folder->read("Data1"), before);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
}

void TestUInput::browsingStoresNothing()
{
    folder->write("Kanri1", {"[Youken_No]", "9"});
    folder->write("Delete1", {H + ",9,1,0,2024/01/02", "0", "nine"});
    const QByteArray archive = folder->read("Delete1");
    eturan_flag = true;
    data_file = delete_file;
    Rep_No = 9;
    typeAndStore("x", "y");
    typeAndStore("x", "y", Qt::RightButton);
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(folder->read("Delete1"), archive);
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", "9"}));
    QVERIFY(!QFile::exists(folder->path("Data1")));
    QCOMPARE(Alog->Msg_LB->Count(), 0);
    click(Input_Form->clear_btn); // the plain clear still empties
    QCOMPARE(Input_Form->youken_in->text(), QString());
}

void TestUInput::showingARequirement()
{
    folder->write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "12"});
    folder->write("Data1",
                  {H + ",7,0,0,2024/05/28", "0,12,99", "seven", "d1", "", "d3", H + ",8,0,0,2024/05/30", "0", "eight"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    Input_Form->Data_Get(7);
    QCOMPARE(Input_Form->youken_in->text(), QString("seven"));
    QCOMPARE(Input_Form->Memo1->toPlainText(), QString("d1\n\nd3"));
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B"}));
    QCOMPARE(check_str, QString("0,12"));
    QCOMPARE(Input_Form->msg_lbl->text(), QString("No:7 3日経過"));
    Input_Form->Data_Get(8);
    QCOMPARE(Input_Form->msg_lbl->text(), QString("No:8")); // the day before: no days
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B"}));
    Input_Form->Data_Get(99); // no such record: the fields stay
    QCOMPARE(Input_Form->youken_in->text(), QString("eight"));
    QCOMPARE(Input_Form->msg_lbl->text(), QString("No:99"));
}

// Days count the calendar: a daylight-saving change between registration and now shifts nothing.
void TestUInput::elapsedDaysAcrossDaylightSaving()
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    folder->write("Data1", {H + ",1,0,0,2024/03/30", "0", "t", H + ",2,0,0,2024/10/25", "0", "u"});
    // Clocks went forward on 2024-03-31 and back on 2024-10-27.
    const QDateTime spring(QDate(2024, 4, 1), QTime(0, 30));
    const QDateTime autumn(QDate(2024, 10, 27), QTime(23, 30));
    const QString afterSpring = records::ReadRecord(1, data_file, spring, kugiri_len)->days;
    const QString afterAutumn = records::ReadRecord(2, data_file, autumn, kugiri_len)->days;
    qputenv("TZ", oldTz);
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    tzset();
    QCOMPARE(afterSpring, QString("2"));
    QCOMPARE(afterAutumn, QString("2"));
}

void TestUInput::damagedCounterRefusesAdds_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a number") << "x7" << "'x7' は数値ではありません";
    QTest::newRow("past the largest") << "2147483648" << "'2147483648' は大きすぎます (2147483647 まで)";
}

// The counter is said to be damaged, at the start and at each add, naming the file, the line and what is wrong.
void TestUInput::damagedCounterRefusesAdds()
{
    QFETCH(QString, counter);
    QFETCH(QString, said);
    folder->write("Kanri1", {"[Youken_No]", counter});
    folder->write("Data1", {H + ",3,0,0,2024/01/02", "0", "three"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    typeAndStore("new", "");
    const QString named = QDir::toNativeSeparators(folder->path("Kanri1")) + " の [Youken_No] 1 行目: " + said;
    QVERIFY2(logLines().value(0).contains(named), qPrintable(logLines().value(0)));
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", counter}));
    QCOMPARE(folder->read("Data1"), cp932({H + ",3,0,0,2024/01/02", "0", "three"}));
    Rep_No = 3;
    typeAndStore("changed", "", Qt::RightButton); // a change hands out no number: it goes on
    QCOMPARE(folder->read("Data1"), cp932({H + ",3,0,0,2024/01/02", "0", "changed"}));
}

void TestUInput::counterNeverFallsBehindTheFiles()
{
    folder->write("Kanri1", {"[Youken_No]", "2"});
    folder->write("Data1", {H + ",5,0,0,2024/01/02", "0", "five", H + ",x,0,0", "0", "bad number"});
    folder->write("Delete1", {H + ",9,1,0,2024/01/02", "0", "nine"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    QFile::remove(folder->path("Data1"));
    folder->write("Data1", {H + ",5,0,0,2024/01/02", "0", "five"});
    typeAndStore("new", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:10件目"));
    QCOMPARE(counter(folder), QByteArray("10"));
    typeAndStore("next", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:11件目"));
}

void TestUInput::numbersAboveWhatAnotherWriterStored_data()
{
    // What another writer (a second program, a file-sync tool, an editor) does between two stores: the
    // file it writes and the lines it writes there, and that file after the second store.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("next"); // the number the second store must take
    QTest::addColumn<QStringList>("after");

    const QStringList one{H + ",1,0,0,2024/05/31", "0", "first"};
    const QStringList theirs = one + QStringList{H + ",2,0,0,2024/05/30", "0,10", "theirs", "detail"};
    QTest::newRow("record added to Data1 (a store of a second program)")
        << "Data1" << theirs << 3 << theirs + QStringList{H + ",3,0,0,2024/05/31", "0", "second"};
    QTest::newRow("counter raised in Kanri1, its record archived elsewhere")
        << "Kanri1" << QStringList{"[Kanri]", "x", "[Youken_No]", "7", "[Form_xy]", "0,1,2"} << 8
        << QStringList{"[Kanri]", "x", "[Youken_No]", "8", "[Form_xy]", "0,1,2"};
    const QStringList archived{H + ",5,1,0,2024/05/30", "0", "archived"};
    QTest::newRow("record added to Delete1 (synced from another machine)") << "Delete1" << archived << 6 << archived;
    QTest::newRow("counter lowered by an older Kanri1: the files still count")
        << "Kanri1" << QStringList{"[Youken_No]", "0"} << 2 << QStringList{"[Youken_No]", "2"};
}

void TestUInput::numbersAboveWhatAnotherWriterStored()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    QFETCH(int, next);
    QFETCH(QStringList, after);
    typeAndStore("first", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:1件目"));
    folder->write(file, lines);
    const QByteArray data = folder->read("Data1");
    typeAndStore("second", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:%1件目").arg(next));
    // Whatever the other writer stored stays byte for byte; the new record follows it.
    QCOMPARE(folder->read(file), cp932(after));
    if (file != "Data1")
        QCOMPARE(folder->read("Data1"), data + cp932({H + QString(",%1,0,0,2024/05/31").arg(next), "0", "second"}));
    QCOMPARE(counter(folder), QByteArray::number(next));
}

// Another writer edits the text of the requirement shown: a change would write over it unseen, so nothing is
// written; shown again, it is changed, and changed once more (over the text this window stored itself).
void TestUInput::changeOfARecordAnotherWriterEdited()
{
    showFirstOf({H + ",5,0,0,2024/01/02", "0", "five", "d1"});
    folder->write("Data1", {H + ",5,0,0,2024/01/02", "0,10", "five edited elsewhere", "phone note"});
    const QByteArray edited = folder->read("Data1");
    typeAndStore("five", "mine", Qt::RightButton);
    QVERIFY2(logLines().value(0).contains("表示した後に他のプログラムで書き換えられました"),
             qPrintable(logLines().value(0)));
    QCOMPARE(folder->read("Data1"), edited);
    QCOMPARE(Input_Form->Memo1->Lines(), QStringList{"mine"});

    clickRow(Select_Form->Select_CB, 0);
    typeAndStore("10時〜12時", "mine", Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を変更-5件目"));
    typeAndStore("10時〜12時", "mine, again", Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を変更-5件目"));
    QCOMPARE(folder->read("Data1"), cp932({H + ",5,0,0,2024/01/02", "0", "10時～12時", "mine, again"}));
}

void TestUInput::changeOfARecordAnotherWriterRemoved()
{
    showFirstOf({H + ",5,0,0,2024/01/02", "0", "five", H + ",6,0,0,2024/01/02", "0", "six"});
    QCOMPARE(Rep_No, 5);
    // Another writer removes requirement 5 and adds 7.
    folder->write("Data1", {H + ",6,0,0,2024/01/02", "0", "six", H + ",7,0,0,2024/01/03", "0", "seven"});
    const QByteArray before = folder->read("Data1");
    const QByteArray settings = folder->read("Kanri1");
    typeAndStore("FIVE", "changed", Qt::RightButton);
    QCOMPARE(logLines().value(0), RecordGone(5));
    QCOMPARE(folder->read("Data1"), before);
    QCOMPARE(folder->read("Kanri1"), settings);
    // The text stays in the fields, to be stored as a new requirement if the user wants it.
    QCOMPARE(Input_Form->youken_in->text(), QString("FIVE"));
    QCOMPARE(Input_Form->Memo1->Lines(), QStringList{"changed"});
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"five", "six"}));
    // Deleting it says the same and writes nothing either.
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), RecordGone(5));
    QCOMPARE(folder->read("Data1"), before);
    // A new store of the text takes a number above the other writer's.
    typeAndStore("FIVE", "changed");
    QCOMPARE(logLines().value(0), QString("要件を登録:8件目"));
    QCOMPARE(folder->read("Data1"), before + cp932({H + ",8,0,0,2024/05/31", "0", "FIVE", "changed"}));
}

void TestUInput::putModesWriteNothingWhenRefused()
{
    folder->write("Data1", {H + ",5,0,0,2024/01/02", "0", "five", H + ",6,0,1,2024/01/02", "0", "deleted"});
    const QByteArray before = folder->read("Data1");
    QCOMPARE(records::Data_put(5, data_file, {"x"}, "0", kugiri_len, records::Put::Add), records::Outcome::Refused);
    QCOMPARE(records::Data_put(7, data_file, {"x"}, "0", kugiri_len, records::Put::Replace), records::Outcome::Refused);
    QCOMPARE(folder->read("Data1"), before); // the deleted record is not purged either
    QCOMPARE(records::Data_put(5, data_file, {"x"}, "0", kugiri_len, records::Put::Replace), records::Outcome::Written);
    QCOMPARE(records::Data_put(7, data_file, {"y"}, "0", kugiri_len, records::Put::Add), records::Outcome::Written);
    QCOMPARE(folder->read("Data1"), cp932({H + ",5,0,0,2024/01/02", "0", "x", H + ",7,0,0,2024/05/31", "0", "y"}));
    // Next takes the number asked for, or one above the file's highest, and says which.
    int numbered = 0;
    QCOMPARE(records::Data_put(5, data_file, {"z"}, "0", kugiri_len, records::Put::Next, {}, {}, &numbered),
             records::Outcome::Written);
    QCOMPARE(numbered, 8);
    QCOMPARE(records::Data_put(20, data_file, {"w"}, "0", kugiri_len, records::Put::Next, {}, {}, &numbered),
             records::Outcome::Written);
    QCOMPARE(numbered, 20);
    QVERIFY(
        folder->read("Data1").endsWith(cp932({H + ",8,0,0,2024/05/31", "0", "z", H + ",20,0,0,2024/05/31", "0", "w"})));
}

void TestUInput::highestNumber_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("highest");
    QTest::newRow("header on the first line") << QByteArray("^!**)&#&-,12,0,0\r\n0\r\nt\r\n") << 12;
    QTest::newRow("highest in the middle")
        << cp932({H + ",3", "0", "t", H + ",40", "0", "t", H + ",7", "0", "t"}) << 40;
    QTest::newRow("separator inside a line is no header")
        << cp932({H + ",3", "0", "text " + H + ",99", "0", " " + H + ",98"}) << 3;
    QTest::newRow("LF line ends, last line without one") << QByteArray("^!**)&#&-,2\n0\nt\n^!**)&#&-,9") << 9;
    QTest::newRow("CR line ends") << QByteArray("^!**)&#&-,2\r0\rt\r^!**)&#&-,8\r0\r") << 8;
    QTest::newRow("lone CR dropped inside a header") << QByteArray("^!**)&#&-,1\r1\r\n0\r\n") << 11;
    QTest::newRow("number that is no integer passed over") << cp932({H + ",x", "0", H + ",4", "0"}) << 4;
    QTest::newRow("short separator-like line") << cp932({"^!**)&#&", H + ",2"}) << 2;
    QTest::newRow("empty file") << QByteArray() << 0;
}

void TestUInput::highestNumber()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, highest);
    writeFile(data_file, bytes);
    QCOMPARE(records::HighestNumber(data_file, kugiri_len), highest);
}

void TestUInput::detailsStoredAsDisplayed()
{
    const QString paragraph = QString("word ").repeated(60).trimmed();
    typeAndStore("t", paragraph + "\n\nlast\n");
    const QStringList displayed = Input_Form->Memo1->Lines();
    QVERIFY(displayed.size() > 4); // the paragraph wraps
    QCOMPARE(displayed.join("").remove(' '), QString(paragraph + "last").remove(' '));
    QCOMPARE(folder->read("Data1"), cp932(QStringList{H + ",1,0,0,2024/05/31", "0", "t"} + displayed));
    QCOMPARE(displayed.last(), QString("last")); // the empty last line is not taken
}

void TestUInput::largeRequirementRoundTrip()
{
    // Typed into the window, a title longer than any field limit is stored whole.
    typeAndStore(QString("長").repeated(40000), "");
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/05/31", "0", QString("長").repeated(40000)}));

    const QString title = QString("題").repeated(30000);
    QStringList details;
    for (int i = 0; i < 10000; ++i)
        details << QString("詳細 %1").arg(i);
    check_str = "0";
    storeAnyway(1, QStringList{title} + details);
    Input_Form->Data_Get(1);
    QCOMPARE(Input_Form->youken_in->text(), title);
    QCOMPARE(Input_Form->Memo1->toPlainText(), details.join('\n'));
}

// Files whose lines all end in CR LF take a shorter road than others; both give the same lines.
void TestUInput::lineEndsGiveTheSameResult_data()
{
    QTest::addColumn<QByteArray>("ends");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF, last line without an end") << QByteArray("\r\n-");
    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("CR, last line without an end") << QByteArray("\r-");
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n");
}

void TestUInput::lineEndsGiveTheSameResult()
{
    QFETCH(QByteArray, ends);
    const bool openEnd = ends.endsWith('-');
    ends.replace("-", "");
    const QStringList lines{"pre",
                            H + ",1,0,0,2024/05/29",
                            "0",
                            "one",
                            H + ",2,0,1,2024/05/01,x",
                            "0,10",
                            "two",
                            "d1",
                            "d2",
                            H + ",3,1,0",
                            "0",
                            "three"};
    QByteArray bytes = cp932(lines).replace("\r\n", ends);
    if (openEnd)
        bytes.chop(ends.size());
    writeFile(data_file, bytes);
    const auto two = records::ReadRecord(2, data_file, Date_now, kugiri_len);
    QVERIFY(two);
    QCOMPARE(two->tag, QString("0,10"));
    QCOMPARE(two->title, QString("two"));
    QCOMPARE(two->details, (QStringList{"d1", "d2"}));
    QCOMPARE(two->days, QString("30"));
    QCOMPARE(records::ReadRecord(3, data_file, Date_now, kugiri_len)->title, QString("three"));
    QVERIFY(!records::ReadRecord(4, data_file, Date_now, kugiri_len));

    const auto marks = records::Data_checked(data_file, 2, 1, 0, kugiri_len);
    QVERIFY(marks.found && !marks.delM_flag);
    QCOMPARE(records::Retag(data_file, 3, "0,12", kugiri_len), records::Outcome::Written);
    QCOMPARE(records::Retag(data_file, 4, "0,12", kugiri_len), records::Outcome::Refused);
    QCOMPARE(folder->read("Data1"), cp932({"pre", H + ",1,0,0,2024/05/29", "0", "one", H + ",2,1,0,2024/05/01,x",
                                           "0,10", "two", "d1", "d2", H + ",3,1,0", "0,12", "three"}));
}

// Where dropping a lone CR and ending a line there would find different records, no reader guesses: each
// operation names the file and leaves it (and the archive) as it was.
void TestUInput::recordsInDoubtAreRefusedEverywhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::newRow("CR before a header in the middle of a line")
        << QByteArray("^!**)&#&-,1,1,0\r\n0\r\nA\r^!**)&#&-,2,1,0\r\n0\r\nB\r\n") << 3;
    QTest::newRow("CR inside the separator") << QByteArray("^!**)&#&-,1,1,0\n0\nA\n^!**\r)&#&-,2,0,0\n0\nB\n") << 4;
    QTest::newRow("CR-only file with one LF") << QByteArray("^!**)&#&-,1,1,0\r0\rA\nx\r^!**)&#&-,2,0,0\r0\rB\r") << 2;
}

void TestUInput::recordsInDoubtAreRefusedEverywhere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    writeFile(data_file, bytes);
    folder->write("Delete1", {H + ",9,1,0", "0", "nine"});
    const QByteArray archive = folder->read("Delete1");
    const QString named = QString("%1 は %2 行目").arg(QDir::toNativeSeparators(data_file)).arg(line);
    const std::vector<std::function<void()>> operations{
        [] { storeAnyway(1, {"t"}); },
        [] { Input_Form->Data_checked(1, 0, 0); },
        [] { Input_Form->Data_Get(2); },
        [] { records::Retag(data_file, 1, "0,10", kugiri_len); },
        [] { records::Archive_Done(data_file, delete_file, kugiri_len); },
        [] { Select_Form->data_Get(data_file); },
    };
    for (const auto &operation : operations) {
        try {
            operation();
            QFAIL("not refused");
        } catch (const os::FileError &e) {
            QVERIFY2(e.message().startsWith(named), qPrintable(e.message()));
        }
        QCOMPARE(folder->read("Data1"), bytes);
        QCOMPARE(folder->read("Delete1"), archive);
    }
}

// A record whose next header follows its own at once: shown empty, and a change of it writes no other
// record's lines.
void TestUInput::recordWithoutATitleLine()
{
    folder->write("Data1", {H + ",1,0,0,2024/05/30", "0,10", H + ",2,0,0,2024/05/30", "0,11", "two", "d2",
                            H + ",3,0,0,2024/05/30", "0", "three"});
    Input_Form->youken_in->setText("typed");
    Input_Form->Data_Get(1);
    QCOMPARE(Input_Form->youken_in->text(), QString());
    QCOMPARE(Input_Form->Memo1->toPlainText(), QString());
    Input_Form->Data_Get(2);
    QCOMPARE(Input_Form->youken_in->text(), QString("two"));
    Rep_No = 1;
    typeAndStore("one", "", Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/05/30", "0", "one", H + ",2,0,0,2024/05/30", "0,11", "two",
                                           "d2", H + ",3,0,0,2024/05/30", "0", "three"}));
}

namespace {

// Sets the date controls as a user would: the due (empty: none; a time after a space), the repeat and the
// reminder by the texts of their choices.
void setDates(const QString &due, const QString &repeat, const QString &remind)
{
    TInput_Form *f = Input_Form;
    f->due_cb->setChecked(!due.isEmpty());
    if (!due.isEmpty()) {
        const auto d = dates::ParseDue(due);
        f->due_in->setDate(d->date);
        f->time_cb->setChecked(d->time.has_value());
        if (d->time)
            f->time_in->setTime(*d->time);
    }
    f->repeat_in->setCurrentIndex(f->repeat_in->findText(repeat));
    f->remind_in->setCurrentIndex(f->remind_in->findText(remind));
}

} // namespace

// The designed controls keep their places and sizes; the date controls stand in a band below the hint label,
// reached by Tab after the details.
void TestUInput::dateFieldsBelowTheDesignedControls()
{
    QCOMPARE(Input_Form->size(), QSize(388, 324));
    QCOMPARE(Input_Form->youken_in->geometry(), QRect(8, 35, 372, 22));
    QCOMPARE(Input_Form->Memo1->geometry(), QRect(8, 81, 372, 160));
    QCOMPARE(Input_Form->add_rep_btn->geometry(), QRect(315, 8, 65, 23));
    QCOMPARE(Input_Form->clear_btn->geometry(), QRect(228, 8, 61, 23));
    QCOMPARE(Input_Form->msg_lbl->geometry().top(), 247);
    for (QWidget *w : std::initializer_list<QWidget *>{Input_Form->due_cb, Input_Form->due_in, Input_Form->time_in,
                                                       Input_Form->repeat_in, Input_Form->remind_in}) {
        QVERIFY(w->geometry().top() >= 247 + 14);
        QVERIFY(QRect(QPoint(0, 0), Input_Form->size()).contains(w->geometry()));
    }
    QList<QWidget *> order;
    for (QWidget *w = Input_Form->Memo1; order.size() < 7; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == Input_Form)
            order << w;
    QCOMPARE(order, (QList<QWidget *>{Input_Form->Memo1, Input_Form->due_cb, Input_Form->due_in, Input_Form->time_cb,
                                      Input_Form->time_in, Input_Form->repeat_in, Input_Form->remind_in}));
    // Without a due, its date and time take nothing.
    QVERIFY(!Input_Form->due_in->isEnabled());
    QVERIFY(!Input_Form->time_in->isEnabled());
}

void TestUInput::datesStoredAndShown_data()
{
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("remind");
    QTest::addColumn<QString>("header");
    QTest::newRow("nothing set") << "" << "なし" << "なし" << H + ",1,0,0,2024/05/31";
    QTest::newRow("a date alone") << "2024/06/03" << "なし" << "なし" << H + ",1,0,0,2024/05/31,2024/06/03";
    QTest::newRow("all three") << "2024/06/03 14:30" << "毎週" << "15分前"
                               << H + ",1,0,0,2024/05/31,2024/06/03 14:30,毎週,15";
    QTest::newRow("a reminder at the time")
        << "2024/06/03" << "なし" << "期限の時刻" << H + ",1,0,0,2024/05/31,2024/06/03,,0";
}

void TestUInput::datesStoredAndShown()
{
    QFETCH(QString, due);
    QFETCH(QString, repeat);
    QFETCH(QString, remind);
    QFETCH(QString, header);
    check_str = "0";
    setDates(due, repeat, remind);
    typeAndStore("報告", "");
    QCOMPARE(folder->read("Data1"), cp932({header, "0", "報告"}));
    // Shown again, the controls say what the file holds; an unchanged change writes the same bytes.
    Input_Form->Fields_Clear();
    Input_Form->Data_Get(1);
    QCOMPARE(Input_Form->due_cb->isChecked(), !due.isEmpty());
    QCOMPARE(Input_Form->repeat_in->currentText(), repeat);
    QCOMPARE(Input_Form->remind_in->currentText(), remind);
    QCOMPARE(Input_Form->Dates_Texts().value(0), due);
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({header, "0", "報告"}));
    // Set to none, the fields Velm added go.
    setDates("", "なし", "なし");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/05/31", "0", "報告"}));
}

// A field that does not read is shown as none, named once in the log, and kept by a change unless set anew.
void TestUInput::changeKeepsWhatDoesNotRead()
{
    showFirstOf({H + ",4,0,0,2024/05/01,来週,毎日,x,ninth", "0", "four"});
    QVERIFY(!Input_Form->due_cb->isChecked());
    QCOMPARE(Input_Form->repeat_in->currentText(), QString("毎日"));
    QCOMPARE(logLines().filter("来週").size(), 1);
    QVERIFY(logLines().filter("来週").value(0).contains("通知 \"x\""));
    Input_Form->youken_in->setText("four!");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,来週,毎日,x,ninth", "0", "four!"}));
    setDates("", "平日", "なし");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,来週,平日,x,ninth", "0", "four!"}));
    setDates("2024/06/07", "平日", "なし");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,2024/06/07,平日,x,ninth", "0", "four!"}));
    Input_Form->Data_Get(4); // shown again: named no second time
    QCOMPARE(logLines().filter("来週").size(), 1);
}

// A change of the title and the dates together is one step: one undo takes both back, and the window shows it.
void TestUInput::datedChangeIsOneUndoStep()
{
    showFirstOf({H + ",4,0,0,2024/05/01", "0", "four"});
    Input_Form->youken_in->setText("four!");
    setDates("2024/06/07 10:00", "毎月", "1時間前");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,2024/06/07 10:00,毎月,60", "0", "four!"}));
    Main_Form->pop_undoClick();
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01", "0", "four"}));
    QCOMPARE(Input_Form->youken_in->text(), QString("four"));
    QVERIFY(!Input_Form->due_cb->isChecked());
    QCOMPARE(Input_Form->repeat_in->currentText(), QString("なし"));
}

QTEST_MAIN(TestUInput)
#include "tst_UInput.moc"
