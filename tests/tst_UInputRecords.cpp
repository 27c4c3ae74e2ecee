// Records beyond the one shown: archiving, the highest number, line ends, and files whose records are in doubt.
#include "Fixture.h"

#include "DataFileRecords.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Memo.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <unistd.h>

using namespace fixture;

class TestUInputRecords : public QObject, private PerTest {
    Q_OBJECT
private slots:
    void init() { begin(true, QDateTime(QDate(2024, 5, 31), QTime(9, 0))); }
    void cleanup() { end(); }
    void archive();
    void archiveEdgeCases();
    void archiveAtEveryFreeSpace();
    void archiveAfterAnInterruptedOne();

    void putModesWriteNothingWhenRefused();
    void highestNumber_data();
    void highestNumber();
    void detailsStoredAsDisplayed();
    void largeRequirementRoundTrip();
    void lineEndsGiveTheSameResult_data();
    void lineEndsGiveTheSameResult();
    void recordWithoutATitleLine();
    void recordsInDoubtAreRefusedEverywhere_data();
    void recordsInDoubtAreRefusedEverywhere();
};

void TestUInputRecords::archive()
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

void TestUInputRecords::archiveEdgeCases()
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
void TestUInputRecords::archiveAtEveryFreeSpace()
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
void TestUInputRecords::archiveAfterAnInterruptedOne()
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

void TestUInputRecords::putModesWriteNothingWhenRefused()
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

void TestUInputRecords::highestNumber_data()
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

void TestUInputRecords::highestNumber()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, highest);
    writeFile(data_file, bytes);
    QCOMPARE(records::HighestNumber(data_file, kugiri_len), highest);
}

void TestUInputRecords::detailsStoredAsDisplayed()
{
    const QString paragraph = QString("word ").repeated(60).trimmed();
    typeAndStore("t", paragraph + "\n\nlast\n");
    const QStringList displayed = Input_Form->Memo1->Lines();
    QVERIFY(displayed.size() > 4); // the paragraph wraps
    QCOMPARE(displayed.join("").remove(' '), QString(paragraph + "last").remove(' '));
    QCOMPARE(folder->read("Data1"), cp932(QStringList{H + ",1,0,0,2024/05/31", "0", "t"} + displayed));
    QCOMPARE(displayed.last(), QString("last")); // the empty last line is not taken
}

void TestUInputRecords::largeRequirementRoundTrip()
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
void TestUInputRecords::lineEndsGiveTheSameResult_data()
{
    QTest::addColumn<QByteArray>("ends");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF, last line without an end") << QByteArray("\r\n-");
    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("CR, last line without an end") << QByteArray("\r-");
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n");
}

void TestUInputRecords::lineEndsGiveTheSameResult()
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
void TestUInputRecords::recordsInDoubtAreRefusedEverywhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::newRow("CR before a header in the middle of a line")
        << QByteArray("^!**)&#&-,1,1,0\r\n0\r\nA\r^!**)&#&-,2,1,0\r\n0\r\nB\r\n") << 3;
    QTest::newRow("CR inside the separator") << QByteArray("^!**)&#&-,1,1,0\n0\nA\n^!**\r)&#&-,2,0,0\n0\nB\n") << 4;
    QTest::newRow("CR-only file with one LF") << QByteArray("^!**)&#&-,1,1,0\r0\rA\nx\r^!**)&#&-,2,0,0\r0\rB\r") << 2;
}

void TestUInputRecords::recordsInDoubtAreRefusedEverywhere()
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
void TestUInputRecords::recordWithoutATitleLine()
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

QTEST_MAIN(TestUInputRecords)
#include "tst_UInputRecords.moc"
