#include "Fixture.h"

#include "UInput.h"
#include "UInputRecords.h"
#include "UMain.h"

#include "os/Clock.h"
#include "os/Errors.h"

#include <QDir>
#include <QProcess>
#include <QStorageInfo>
#include <QTest>
#include <unistd.h>

using namespace fixture;

namespace {
const QString H = "^!**)&#&-"; // the record separator
}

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
    void read();
    void readFailures_data();
    void readFailures();
    void elapsedDays_data();
    void elapsedDays();
    void archive();
    void archiveEdgeCases();
    void archiveFailureLosesNothing();

private:
    Folder *folder = nullptr;
    Startup *start = nullptr;
};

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
    const QStringList three{H + ",5,1,0,2023/01/02,x", "0,10", "old", "d1", "d2", "d3", H + ",6,0,0,2024/01/01", "0",
                            "six"};
    QTest::newRow("replaced record keeps its header, new tags and lines")
        << cp932(three) << 5 << "0,12" << QStringList{"新しい", "1行"}
        << QStringList{H + ",5,1,0,2023/01/02,x", "0,12", "新しい", "1行", H + ",6,0,0,2024/01/01", "0", "six"};
    QTest::newRow("new record goes to the end")
        << cp932({H + ",1,0,0,2024/01/01", "0", "one"}) << 2 << "0,10" << QStringList{"x,y,z"}
        << QStringList{H + ",1,0,0,2024/01/01", "0", "one", H + ",2,0,0,2024/05/31", "0,10", "x,y,z"};
    QTest::newRow("deleted records of other numbers purged")
        << cp932({H + ",1,0,1,2024/01/01", "0", "gone", "detail", H + ",2,0,0", "0", "kept0", H + ",3,1", "0",
                  "kept3fields", H + ",4,0,1", "0", "gone4"})
        << 2 << "0" << QStringList{"two"}
        << QStringList{H + ",2,0,0", "0", "two", H + ",3,1", "0", "kept3fields"};
    QTest::newRow("deleted record itself is stored, not purged")
        << cp932({H + ",7,0,1,2024/01/01", "0", "t"}) << 7 << "0" << QStringList{"t2"}
        << QStringList{H + ",7,0,1,2024/01/01", "0", "t2"};
    QTest::newRow("lines before the first header survive")
        << cp932({"note", "", H + ",1,0,0,2024/01/01", "0", "one"}) << 1 << "0" << QStringList{"uno"}
        << QStringList{"note", "", H + ",1,0,0,2024/01/01", "0", "uno"};
    QTest::newRow("two records of one number both replaced")
        << cp932({H + ",5,0,0,2024/01/01", "0", "a", H + ",5,1,0,2024/01/02", "0", "b"}) << 5 << "0"
        << QStringList{"c"} << QStringList{H + ",5,0,0,2024/01/01", "0", "c", H + ",5,1,0,2024/01/02", "0", "c"};
    QTest::newRow("LF-only file and lone CR written with CR LF")
        << QByteArray("^!**)&#&-,1,0,0,2024/01/01\n0\none\rx\n") << 2 << "0" << QStringList{"two"}
        << QStringList{H + ",1,0,0,2024/01/01", "0", "onex", H + ",2,0,0,2024/05/31", "0", "two"};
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
    Input_Form->Data_put(number, data_file, lines);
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
}

void TestUInput::storeRefusals()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    writeFile(folder->path("Data1"), before);
    check_str = "0";
    try {
        Input_Form->Data_put(2, data_file, lines);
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
    QTest::newRow("three fields rewritten with four") << QStringList{H + ",5,1", "0", "t"} << QList<int>{5, 0, 1}
                                                      << true << QStringList{H + ",5,0,1", "0", "t"};
    QTest::newRow("deleted record restored") << QStringList{H + ",5,1,1,2024/01/02"} << QList<int>{5, 0, 1} << false
                                             << QStringList{H + ",5,0,0,2024/01/02"};
    QTest::newRow("deleted record undeleted by a done toggle")
        << QStringList{H + ",5,1,1,2024/01/02"} << QList<int>{5, 1, 0} << false << QStringList{H + ",5,1,0,2024/01/02"};
    QTest::newRow("further fields kept") << QStringList{H + ",5,0,0,2024/01/02,extra"} << QList<int>{5, 1, 0}
                                         << true << QStringList{H + ",5,1,0,2024/01/02,extra"};
    QTest::newRow("number absent: content unchanged")
        << QStringList{"pre", H + ",4,0,0,2024/01/02", "0", "t"} << QList<int>{5, 1, 0} << false
        << QStringList{"pre", H + ",4,0,0,2024/01/02", "0", "t"};
    QTest::newRow("first of two records") << QStringList{H + ",5,0,0", "0", "a", H + ",5,0,0", "0", "b"}
                                          << QList<int>{5, 1, 1} << true
                                          << QStringList{H + ",5,1,1", "0", "a", H + ",5,0,0", "0", "b"};
    QStringList wide{H, "9", "0", "0", "2024/01/02"};
    for (int i = 6; i <= 35; ++i)
        wide << QString("f%1").arg(i);
    QStringList wideAfter = wide;
    wideAfter[2] = "1";
    QTest::newRow("header of 35 fields kept whole") << QStringList{wide.join(',')} << QList<int>{9, 1, 0} << true
                                                    << QStringList{wideAfter.join(',')};
}

void TestUInput::marks()
{
    QFETCH(QStringList, before);
    QFETCH(QList<int>, call);
    QFETCH(bool, delM);
    QFETCH(QStringList, after);
    folder->write("Data1", before);
    QCOMPARE(Input_Form->Data_checked(call[0], call[1], call[2]), delM);
    QCOMPARE(delM_flag, delM);
    QCOMPARE(folder->read("Data1"), cp932(after));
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
    const auto r = records::Data_Get_Read(3, data_file, Date_now, kugiri_len);
    QVERIFY(r);
    QCOMPARE(r->tag, QString("0,10,12"));
    QCOMPARE(r->title, QString("タイトル,カンマ"));
    QCOMPARE(r->details, (QStringList{"詳細1", "", "詳細3"}));
    QCOMPARE(r->days, QString());
    const auto four = records::Data_Get_Read(4, data_file, Date_now, kugiri_len);
    QVERIFY(four);
    QCOMPARE(four->details, QStringList{}); // followed directly by the next header
    QVERIFY(!records::Data_Get_Read(99, data_file, Date_now, kugiri_len));

    // Stored, then read back and listed with the same text.
    check_str = "0,10";
    Input_Form->Data_put(7, data_file, {"x,y,z", "d"});
    const auto seven = records::Data_Get_Read(7, data_file, Date_now, kugiri_len);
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
    QTest::newRow("earlier header not a number") << QStringList{H + ",x,0,0", "0", "t", H + ",3,0,0", "0", "u"}
                                                 << "convert";
}

void TestUInput::readFailures()
{
    QFETCH(QStringList, file);
    QFETCH(QString, error);
    folder->write("Data1", file);
    if (error == "list")
        QVERIFY_THROWS_EXCEPTION(os::ListIndexError, records::Data_Get_Read(3, data_file, Date_now, kugiri_len));
    else
        QVERIFY_THROWS_EXCEPTION(os::ConvertError, records::Data_Get_Read(3, data_file, Date_now, kugiri_len));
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
    QCOMPARE(records::Data_Get_Read(1, data_file, now, kugiri_len)->days, days);
    QCOMPARE(records::Data_Get_Read(2, data_file, now, kugiri_len)->days, QString());
}

void TestUInput::archive()
{
    folder->write("Data1", {"pre", H + ",1,1,0,2024/01/01", "0", "done", "d", H + ",2,0,0,2024/01/02", "0", "open",
                            H + ",3,1,1,2024/01/03", "0", "done and deleted", H + ",4,0,1", "0", "deleted only"});
    QCOMPARE(records::Archive_Done(data_file, delete_file, kugiri_len), 2);
    QCOMPARE(folder->read("Data1"),
             cp932({"pre", H + ",2,0,0,2024/01/02", "0", "open", H + ",4,0,1", "0", "deleted only"}));
    QCOMPARE(folder->read("Delete1"), cp932({H + ",1,1,0,2024/01/01", "0", "done", "d", H + ",3,1,1,2024/01/03", "0",
                                            "done and deleted"}));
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

// The archive has room for the moved record, the data file's rewrite does not fit: the archive is cut back
// and the data file is left whole.
void TestUInput::archiveFailureLosesNothing()
{
    if (geteuid() != 0)
        QSKIP("needs root to mount a small tmpfs");
    const QString mnt = folder->path("mnt");
    QDir().mkpath(mnt);
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt}) != 0)
        QSKIP("mounting a tmpfs is not allowed here");
    QStringList lines{H + ",1,1,0", "0", "done"};
    for (int i = 2; i < 400; ++i)
        lines << QString("%1,%2,0,0").arg(H).arg(i) << "0" << QString("要件 %1").arg(i);
    const QByteArray data = cp932(lines);
    const QByteArray archived = cp932({H + ",0,1,0", "0", "old"});
    writeFile(mnt + "/Data1", data);
    writeFile(mnt + "/Delete1", archived);
    {
        // Full to the last page: the archive's appended bytes fit in its own page, a new file does not.
        QFile filler(mnt + "/filler");
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QVERIFY_THROWS_EXCEPTION(os::FileError, records::Archive_Done(mnt + "/Data1", mnt + "/Delete1", kugiri_len));
    QCOMPARE(readFile(mnt + "/Data1"), data);
    QCOMPARE(readFile(mnt + "/Delete1"), archived);
    QProcess::execute("umount", {mnt});
}

QTEST_MAIN(TestUInput)
#include "tst_UInput.moc"
