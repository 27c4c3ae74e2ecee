// The selection list: which records a listing finds, the rows and entries it shows, rows added and cleared.
#include "Fixture.h"

#include "UMain.h"
#include "USelect.h"
#include "USelectList.h"
#include "USelectSearch.h"

#include "DataFile.h"
#include "os/Errors.h"
#include "ui/CheckListBox.h"

#include <QDir>
#include <QTest>

using namespace fixture;

namespace {

// Puts a search into the globals that data_Get reads, since it takes only a path. The table counts
// from 1: {10, 20} gives kensaku_tbl_last = 2, kensaku_tbl[1] = 10 and kensaku_tbl[2] = 20.
// Entries left from a longer search stay behind the last one, so kensaku_tbl_last alone marks the
// end.
void setSearch(QList<int> entries, bool andMode, bool hideDone)
{
    kensaku_tbl_last = int(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        kensaku_tbl[i + 1] = entries[i];
    And_flag = andMode;
    off_flag = hideDone;
}

// Rows as the user sees them: "[x] text" for a checked row, and each paired with its entry's number.
QStringList shown()
{
    // List rows count from 0 and select_tbl entries from 1, so row i belongs to entry i + 1, whose
    // first field is the requirement's number. A checked second row "done" with number 2 becomes
    // "[x] done #2".
    QStringList r;
    const ui::CheckListBox *list = Select_Form->Select_CB;
    // Every comparison through shown() thus also checks that list and table have the same length.
    // On a mismatch it returns a text that no expected list holds, before any entry is read for a
    // row that has none.
    if (select_tbl_last != list->Count())
        return {"rows and entries out of step"};
    for (int i = 0; i < list->Count(); ++i)
        r << QString("%1%2 #%3").arg(list->Checked(i) ? "[x] " : "").arg(list->Item(i)).arg(select_tbl[i + 1][0]);
    return r;
}

} // namespace

// Unlike a test that builds its own Folder, these get folder and data_file from PerTest. The
// searches and listings go through globals, so each test sets its search, and Rep_No and Rep_ix
// where they matter, before it calls the window.
class TestUSelect : public QObject, private PerTest {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after every test function and every data row, so
    // no row starts with the files of the one before it.
    void init() { begin(true); }
    void cleanup() { end(); }
    void matching_data();
    void matching();
    void rebuild_data();
    void rebuild();
    void rebuildKeepsRowsWhenNothingIsRead();
    void rebuildWhateverTheLineEnds_data();
    void rebuildWhateverTheLineEnds();
    void rebuildStopsAtABadField_data();
    void rebuildStopsAtABadField();
    void garbageNeverCrashes();
    void addAndClear();
    void addAfterTheListWasEmptied();
    void largeListStaysUsable();
};

void TestUSelect::matching_data()
{
    QTest::addColumn<QList<int>>("search");
    QTest::addColumn<bool>("andMode");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<bool>("match");

    // TagsMatch is tried here without any file. The first list is what is searched for, the second
    // the numbers on a record's tag line, whose leading 0 is part of the data.
    QTest::newRow("AND: all items present") << QList<int>{10, 20} << true << QList<int>{0, 10, 20, 30} << true;
    QTest::newRow("AND: one item missing") << QList<int>{10, 20} << true << QList<int>{0, 10} << false;
    QTest::newRow("OR: one item present") << QList<int>{10, 20} << false << QList<int>{0, 20} << true;
    QTest::newRow("OR: none present") << QList<int>{10, 20} << false << QList<int>{0, 30} << false;
    // No special case is needed for 0: tag lines begin with 0, so a search for it finds an equal
    // number in each of them.
    QTest::newRow("entry 0 matches any tag line, AND") << QList<int>{0} << true << QList<int>{0} << true;
    QTest::newRow("entry 0 matches any tag line, OR") << QList<int>{0} << false << QList<int>{0, 5} << true;
    // With nothing to look for, AND has no unmet condition and shows the record, while OR needs at
    // least one hit and hides it.
    QTest::newRow("empty search: AND shows") << QList<int>{} << true << QList<int>{0, 5} << true;
    QTest::newRow("empty search: OR hides") << QList<int>{} << false << QList<int>{0, 5} << false;
    // The tag 10 is there twice and pairs twice with the searched 10. That makes two hits for two
    // searched numbers, so the record matches although 20 is not among its tags.
    QTest::newRow("AND counts every equal pair") << QList<int>{10, 20} << true << QList<int>{0, 10, 10} << true;
}

void TestUSelect::matching()
{
    QFETCH(QList<int>, search);
    QFETCH(bool, andMode);
    QFETCH(QList<int>, tags);
    QFETCH(bool, match);
    // The function takes a pointer and a length, counting from the first element given; the slot 0
    // that kensaku_tbl leaves unused plays no part here.
    QCOMPARE(TagsMatch(search.data(), int(search.size()), std::vector<int>(tags.begin(), tags.end()), andMode), match);
}

void TestUSelect::rebuild_data()
{
    QTest::addColumn<QList<int>>("search");
    QTest::addColumn<bool>("andMode");
    QTest::addColumn<bool>("hideDone");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("everything") << QList<int>{0} << false << false
                                << QStringList{"open #1",     "[x] done #2",     "<削除>deleted #3",
                                               "done two #4", "three fields #5", "[x] <削除>done deleted #6",
                                               " #7",         "after #8"};
    // Records 2 and 6 with mark 1 go, and so does record 4 with mark 2. Any of these nonzero marks
    // hides a record, but only mark 1 checks its box.
    QTest::newRow("done ones left out") << QList<int>{0} << true << true
                                        << QStringList{"open #1", "<削除>deleted #3", "three fields #5", " #7",
                                                       "after #8"};
    // The tag lines decide: record 1 has 10 and 20, record 2 has 10, record 5 has 20, and record 6
    // has every number from 10 to 45. Under AND, next, only records 1 and 6 have both.
    QTest::newRow("OR of two items") << QList<int>{10, 20} << false << false
                                     << QStringList{"open #1", "[x] done #2", "three fields #5",
                                                    "[x] <削除>done deleted #6"};
    QTest::newRow("AND of two items") << QList<int>{10, 20} << true << false
                                      << QStringList{"open #1", "[x] <削除>done deleted #6"};
    QTest::newRow("item carried beyond thirty fields")
        << QList<int>{35} << false << false << QStringList{"[x] <削除>done deleted #6"};
    // A search without a hit is a valid result: the list ends up empty and no error is raised.
    QTest::newRow("no match") << QList<int>{99} << false << false << QStringList{};
}

// One fixture shows every rule: lines before the first header and detail lines never listed, done mark 2
// unchecked, a header of three fields, a record without title line.
void TestUSelect::rebuild()
{
    QFETCH(QList<int>, search);
    QFETCH(bool, andMode);
    QFETCH(bool, hideDone);
    QFETCH(QStringList, rows);
    // Builds a tag line of 37 fields, the 0 and then 10 to 45, for record 6. It is the only line
    // with 35 in it, so that search shows whether a long tag line is read far enough.
    QStringList wide{"0"};
    for (int i = 10; i <= 45; ++i)
        wide << QString::number(i);
    // Each record is a header (number, done mark, deleted mark, date), a tag line, a title and any
    // details. Record 5 stops after the done mark and counts as not deleted. Record 7 has no
    // title, and the header of record 8 follows at once: it must not be taken for the title, so 7
    // is listed with an empty text and 8 still appears.
    folder->write("Data1", {"before any header",
                            H + ",1,0,0,2024/01/01",
                            "0,10,20",
                            "open",
                            "detail",
                            H + ",2,1,0,2024/01/01",
                            "0,10",
                            "done",
                            H + ",3,0,1,2024/01/01",
                            "0",
                            "deleted",
                            H + ",4,2,0,2024/01/01",
                            "0",
                            "done two",
                            H + ",5,0",
                            "0,20",
                            "three fields",
                            H + ",6,1,1",
                            wide.join(','),
                            "done deleted",
                            "d",
                            H + ",7,0,0",
                            "0",
                            H + ",8,0,0",
                            "0",
                            "after"});
    // The search must be in the globals before data_Get runs, as the listing is filtered while the
    // file is read.
    setSearch(search, andMode, hideDone);
    Select_Form->data_Get(data_file);
    QCOMPARE(shown(), rows);
}

void TestUSelect::rebuildKeepsRowsWhenNothingIsRead()
{
    folder->write("Data1", {H + ",1,0,0", "0", "one"});
    setSearch({0}, false, false);
    Select_Form->data_Get(data_file);
    QCOMPARE(shown(), QStringList{"one #1"});
    Select_Form->data_Get(folder->path("missing")); // a missing file is no error and changes nothing
    QCOMPARE(shown(), QStringList{"one #1"});
    // The three bytes in front are a UTF-8 byte order mark. Such a file is refused as a whole with
    // a FileError, and the rows of the listing before it stay.
    writeFile(folder->path("bom"), "\xEF\xBB\xBF^!**)&#&-,2,0,0\r\n0\r\ntwo\r\n");
    QVERIFY_THROWS_EXCEPTION(os::FileError, Select_Form->data_Get(folder->path("bom")));
    QCOMPARE(shown(), QStringList{"one #1"});
    // An empty file that exists is read successfully and lists nothing, so the old rows go. The
    // missing file above left them alone.
    writeFile(folder->path("empty"), "");
    Select_Form->data_Get(folder->path("empty"));
    QCOMPARE(shown(), QStringList{});
    // Lines without any header are no error either: nothing belongs to a record, and the list is
    // emptied.
    writeFile(folder->path("noheader"), "just\r\ntext\r\n");
    Select_Form->data_Get(folder->path("noheader"));
    QCOMPARE(shown(), QStringList{});
    // A folder where the file should be is no missing file: it is said, and the list stays.
    Select_Form->data_Get(data_file);
    // The good file was listed again just before, so the last check can tell a list that was kept
    // from one that was emptied.
    QDir().mkdir(folder->path("Data1-folder"));
    try {
        Select_Form->data_Get(folder->path("Data1-folder"));
        QFAIL("no error");
    } catch (const os::FileError &e) {
        QVERIFY2(e.message().contains("フォルダ"), qPrintable(e.message()));
    }
    QCOMPARE(shown(), QStringList{"one #1"});
}

// The list finds the records where every other reader finds them.
void TestUSelect::rebuildWhateverTheLineEnds_data()
{
    // Raw bytes and not lines, because the line ends themselves are what is tested and a helper
    // that joins lines would settle them.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("lone CR before a header")
        << QByteArray::fromHex("5e212a2a292623262d2c312c302c302c323032342f30312f30320d0a300d0a410d0a0d5e212a2a292623"
                               "262d2c322c302c302c323032342f30312f30320d0a300d0a420d0a")
        << QStringList{"A #1", "B #2"};
    // CR CR LF has to count as one line end. Were the extra CR a line of its own, an empty line
    // would stand where the tag line "0,10" is expected.
    QTest::newRow("lines ending in CR CR LF")
        << QByteArray("^!**)&#&-,1,1,0\r\r\n0,10\r\r\none\r\r\n^!**)&#&-,2,0,1\r\r\n0\r\r\ntwo\r\r\n")
        << QStringList{"[x] one #1", "<削除>two #2"};
    // In a file with LF line ends a CR inside a line does not split it and is dropped: "1", CR,
    // "2" is read as number 12.
    QTest::newRow("number field holding a CR")
        << QByteArray("^!**)&#&-,1\r2,0,0\r\n0\r\nt\r\n") << QStringList{"t #12"};
    // Without any LF in the file, the CR is the line end. The last title has no line end at all
    // and is listed all the same.
    QTest::newRow("CR only") << QByteArray("^!**)&#&-,1,0,0\r0\rone\rd\r^!**)&#&-,2,0,0\r0\rtwo")
                             << QStringList{"one #1", "two #2"};
    QTest::newRow("LF only") << QByteArray("^!**)&#&-,1,0,0\n0\none\n") << QStringList{"one #1"};
}

void TestUSelect::rebuildWhateverTheLineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    writeFile(data_file, bytes);
    setSearch({0}, false, false);
    Select_Form->data_Get(data_file);
    QCOMPARE(shown(), rows);
}

void TestUSelect::rebuildStopsAtABadField_data()
{
    QTest::addColumn<QStringList>("tail"); // after a good record
    QTest::addColumn<QString>("text");     // named in the error
    QTest::addColumn<int>("line");         // the line named in the error
    QTest::newRow("number not an integer") << QStringList{H + ",x2,0,0", "0", "t"} << "'x2'" << 4;
    // 2147483647 is the largest value of a 32-bit int, and this is one more. The message for it
    // differs from the one for text that is no number.
    QTest::newRow("number past the largest")
        << QStringList{H + ",2147483648,0,0", "0", "t"} << "'2147483648' は大きすぎます" << 4;
    QTest::newRow("done mark not an integer") << QStringList{H + ",2,y,0", "0", "t"} << "'y' は数値ではありません" << 4;
    QTest::newRow("tag not an integer") << QStringList{H + ",2,0,0", "0,1a", "t"} << "'1a' は数値ではありません" << 5;
    QTest::newRow("tag past the largest")
        << QStringList{H + ",2,0,0", "0,99999999999", "t"} << "'99999999999' は大きすぎます" << 5;
    // An empty tag line has one empty field, which is no number. The leading 0 is therefore
    // required even for a requirement without items.
    QTest::newRow("empty tag line") << QStringList{H + ",2,0,0", "", "t"} << "''" << 5;
    // The line after a header is read as the tag line whatever it holds, so a second header there
    // fails on its first field, the separator itself.
    QTest::newRow("tag line that is a header") << QStringList{H + ",2,0,0", H + ",3,0,0"} << "'^!**)&#&-'" << 5;
    QTest::newRow("header on the last line") << QStringList{H + ",2,0,0"} << "''" << 4;
    QTest::newRow("header on the last line without its end") << QStringList{H + ",2,0"} << "''" << 4;
}

void TestUSelect::rebuildStopsAtABadField()
{
    QFETCH(QStringList, tail);
    QFETCH(QString, text);
    QFETCH(int, line);
    // The row names steer the test: "last line" leaves out the record that would follow, and
    // "without its end" further down cuts the final CR LF. Renaming these rows changes what is
    // tested.
    const bool last = QByteArray(QTest::currentDataTag()).contains("last line");
    // The record titled "never" follows the bad one. If reading went on after the error, it would
    // show up in the final comparison.
    QByteArray bytes = cp932(QStringList{H + ",1,0,0", "0", "first"} + tail +
                             (last ? QStringList{} : QStringList{H + ",3,0,0", "0", "never"}));
    if (QByteArray(QTest::currentDataTag()).contains("without its end"))
        bytes.chop(2);
    writeFile(data_file, bytes);
    setSearch({0}, false, false);
    try {
        Select_Form->data_Get(data_file);
        QFAIL("no error");
    } catch (const os::ConvertError &e) {
        QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        // The file and the line are named.
        const QString where = QString("%1 の %2 行目").arg(QDir::toNativeSeparators(data_file)).arg(line);
        QVERIFY2(e.message().contains(where), qPrintable(e.message()));
        // This picks the rows with a bad number or done mark. Bad tag lines are left out by their
        // line number 5, and the two rows with a missing tag line by their text.
        if (line == 4 && text != "''") { // a header field, which the search reads too: it names the same place
            std::vector<ListedRow> found;
            // The macro checks the type of the exception and swallows it, so the search runs a
            // second time below to get at the message. The first call makes sure that it throws at
            // all.
            QVERIFY_THROWS_EXCEPTION(os::ConvertError, SearchDataFile(data_file, kugiri_len, {"t"}, found));
            try {
                SearchDataFile(data_file, kugiri_len, {"t"}, found);
            } catch (const os::ConvertError &s) {
                QVERIFY2(s.message().contains(where), qPrintable(s.message()));
            }
        }
    }
    // Rows read before the bad field stay listed and nothing after it is added. A FileError, by
    // contrast, leaves the previous listing as it was.
    QCOMPARE(shown(), QStringList{"first #1"});
    // The file was released: it can be rewritten at once.
    QFile f(data_file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

void TestUSelect::garbageNeverCrashes()
{
    setSearch({0}, false, false);
    QByteArray garbage;
    // A fixed seed, with the unsigned arithmetic wrapping at 32 bits, gives the same bytes in
    // every run, so a failure can be repeated. The byte is taken from bit 16 upwards because the
    // low bits of such a generator repeat after short periods.
    quint32 x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245 + 12345;
        garbage.append(char(x >> 16));
        // Puts a valid header and tag line in at i = 0, 997, 1994 and so on, 21 times in all, each
        // after a line feed so that it starts a line. Without them the noise would hardly ever get
        // past the search for a header.
        if (i % 997 == 0)
            garbage.append("\n^!**)&#&-,7,1,0\r\n0\r\n");
    }
    writeFile(data_file, garbage);
    try {
        // Errors of the program's own kind are an allowed outcome here. Any other exception is not
        // caught and fails the test.
        Select_Form->data_Get(data_file);
    } catch (const os::Error &) {
    }
    QCOMPARE(select_tbl_last, Select_Form->Select_CB->Count()); // whatever was listed stays paired
    // A detail line that begins with the separator is read as the header of another record.
    folder->write("Data1", {H + ",1,0,0", "0", "one", H + "detail,2,0,0", "0", "looks like two"});
    Select_Form->data_Get(data_file);
    QCOMPARE(shown(), (QStringList{"one #1", "looks like two #2"}));
}

void TestUSelect::addAndClear()
{
    folder->write("Data1", {H + ",1,1,0", "0", "a", H + ",2,0,0", "0", "b", H + ",3,0,0", "0", "c"});
    setSearch({0}, false, false);
    Select_Form->data_Get(data_file);
    // Zero stands for no chosen requirement, so the next Select_Add appends a row and makes it the
    // chosen one: Rep_No becomes 12 and Rep_ix 3, the fourth row counted from 0.
    Rep_No = 0;
    Select_Form->Select_Add(12, 1, "new");
    QCOMPARE(shown(), (QStringList{"[x] a #1", "b #2", "c #3", "new #12"})); // no prefix for a new one
    QCOMPARE(Rep_No, 12);
    QCOMPARE(Rep_ix, 3);
    // The number now equals Rep_No, so the row at Rep_ix is rewritten in place and the list stays
    // at four rows.
    Select_Form->Select_Add(12, 0, "renamed");
    QCOMPARE(shown(), (QStringList{"[x] a #1", "b #2", "c #3", "renamed #12"}));

    // Chooses the first row by hand. Both values must fit together: Rep_ix is the row counted from
    // 0, and that row's entry is select_tbl[1], which holds number 1.
    Rep_No = 1;
    Rep_ix = 0;
    // The current row is deliberately another one than Rep_ix, so the check below would notice if
    // rewriting a row moved the selection to it.
    Select_Form->Select_CB->SetItemIndex(2);
    Select_Form->Select_Add(1, 1, "a2");
    // The middle argument 1 puts the deleted prefix before the text of an existing row, whereas
    // the new row above got none for the same value.
    QCOMPARE(shown().first(), QString("[x] <削除>a2 #1")); // keeps its check box
    QCOMPARE(select_tbl[1][1], 1);                         // marks in the entry unchanged
    QCOMPARE(select_tbl[1][2], 0);
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), 2); // the list keeps its current row

    Select_Form->Select_Clear();
    QCOMPARE(shown(), QStringList{});
    QCOMPARE(Rep_No, 1); // not changed by the emptying
    // Without this, requirement 1 would still count as chosen after the list was emptied. Reset to
    // 0, the next call is a plain new one and takes row 0.
    Rep_No = 0;
    Select_Form->Select_Add(5, 0, "only");
    QCOMPARE(shown(), QStringList{"only #5"});
    QCOMPARE(Rep_ix, 0);
}

void TestUSelect::addAfterTheListWasEmptied()
{
    // The chosen requirement's row is gone: it gets a row again, and becomes that row.
    Rep_No = 7;
    // Row 4 does not exist in the empty list. The matching number alone must therefore not lead to
    // a rewrite; the row has to be there too.
    Rep_ix = 4;
    Select_Form->Select_Add(7, 1, "seven");
    QCOMPARE(shown(), QStringList{"<削除>seven #7"});
    QCOMPARE(Rep_ix, 0);
    // The entry is made anew, so it takes the deleted mark from the call. In addAndClear the entry
    // existed already and kept its own mark.
    QCOMPARE(select_tbl[1][2], 1);
    // Rep_ix now points to the real row, so this call rewrites it: the prefix goes and no second
    // row appears.
    Select_Form->Select_Add(7, 0, "seven");
    QCOMPARE(shown(), QStringList{"seven #7"});
}

void TestUSelect::largeListStaysUsable()
{
    QString text;
    // One arg(i) fills both places of %2, the number in the header and the one in the title. The
    // done mark alternates between 0 and 1, and the tags run from 0 to 49.
    for (int i = 1; i <= 100000; ++i)
        text += QString("%1,%2,%3,0,2024/01/01\r\n0,%4\r\n要件 %2\r\n").arg(H).arg(i).arg(i % 2).arg(i % 50);
    writeFile(data_file, cp932Text(text));
    setSearch({0}, false, false);
    Select_Form->data_Get(data_file);
    QCOMPARE(Select_Form->Select_CB->Count(), 100000);
    // The table has to grow along with the list: an entry is needed for each of the 100000 rows.
    QCOMPARE(select_tbl_last, 100000);
    QCOMPARE(Select_Form->Select_CB->Item(99999), QString("要件 100000"));
    // The click goes to a point in the viewport, so the last row must be scrolled into view before
    // its rectangle is taken.
    Select_Form->Select_CB->scrollToBottom();
    const QModelIndex last = Select_Form->Select_CB->model()->index(99999, 0);
    const QRect r = Select_Form->Select_CB->visualRect(last);
    QTest::mouseClick(Select_Form->Select_CB->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 60, r.center().y()));
    // Rows count from 0, so the last of 100000 is 99999. The click must reach that row even at the
    // far end of the list.
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), 99999);
}

QTEST_MAIN(TestUSelect)
#include "tst_USelect.moc"
