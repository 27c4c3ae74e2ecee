#include "Fixture.h"

#include "DataFileRecords.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"
#include "USelectList.h"
#include "USelectSearch.h"

#include "DataFile.h"
#include "os/Errors.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/PopupMenu.h"
#include "ui/Timer.h"

#include "os/Clock.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace fixture;

namespace {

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
    QStringList r;
    const ui::CheckListBox *list = Select_Form->Select_CB;
    if (select_tbl_last != list->Count())
        return {"rows and entries out of step"};
    for (int i = 0; i < list->Count(); ++i)
        r << QString("%1%2 #%3").arg(list->Checked(i) ? "[x] " : "").arg(list->Item(i)).arg(select_tbl[i + 1][0]);
    return r;
}

} // namespace

class TestUSelect : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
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

    void choosingARowShowsIt();
    void dueDatesAtTheRowsEnd();
    void repeatingTickStoresTheNextOccurrence();
    void tagUpdateModeKeysLeaveTheChecks();
    void datedListingAndSortOrderFromTheMenu();
    void arrowKeysMoveThroughAFreshListing();
    void doneBoxWritesTheMark();
    void doneBoxRefusedWhileBrowsing();
    void doneBoxOfARecordAnotherWriterRemoved();
    void doneBoxOverMarksChangedElsewhere();
    void changeOverATagLineChangedElsewhere();
    void deleteOverMarksChangedElsewhere();
    void retagOverATagLineChangedElsewhere();
    void tagUpdateMode();
    void retagOfAHeaderOnTheLastLine();
    void retagSequencesLoseNothing();
    void doneThenArchiveThenBrowse();
    void fileNotInTheCodePageIsNeverWritten();
    void fileNotInTheCodePageSaysWhatItLooksLike_data();
    void fileNotInTheCodePageSaysWhatItLooksLike();
    void fileMadeUtf8AfterAStoreIsNeverWritten();
    void searchMatching_data();
    void searchMatching();
    void searchAcrossPieceEnds();
    void searchReadsLinesAsEveryReader();

private:
    Folder *folder = nullptr;
    Startup *start = nullptr;
};

void TestUSelect::init()
{
    folder = new Folder;
    start = new Startup(*folder, false);
}

void TestUSelect::cleanup()
{
    delete start;
    delete folder;
}

void TestUSelect::matching_data()
{
    QTest::addColumn<QList<int>>("search");
    QTest::addColumn<bool>("andMode");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<bool>("match");

    QTest::newRow("AND: all items present") << QList<int>{10, 20} << true << QList<int>{0, 10, 20, 30} << true;
    QTest::newRow("AND: one item missing") << QList<int>{10, 20} << true << QList<int>{0, 10} << false;
    QTest::newRow("OR: one item present") << QList<int>{10, 20} << false << QList<int>{0, 20} << true;
    QTest::newRow("OR: none present") << QList<int>{10, 20} << false << QList<int>{0, 30} << false;
    QTest::newRow("entry 0 matches any tag line, AND") << QList<int>{0} << true << QList<int>{0} << true;
    QTest::newRow("entry 0 matches any tag line, OR") << QList<int>{0} << false << QList<int>{0, 5} << true;
    QTest::newRow("empty search: AND shows") << QList<int>{} << true << QList<int>{0, 5} << true;
    QTest::newRow("empty search: OR hides") << QList<int>{} << false << QList<int>{0, 5} << false;
    QTest::newRow("AND counts every equal pair") << QList<int>{10, 20} << true << QList<int>{0, 10, 10} << true;
}

void TestUSelect::matching()
{
    QFETCH(QList<int>, search);
    QFETCH(bool, andMode);
    QFETCH(QList<int>, tags);
    QFETCH(bool, match);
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
    QTest::newRow("done ones left out") << QList<int>{0} << true << true
                                        << QStringList{"open #1", "<削除>deleted #3", "three fields #5", " #7",
                                                       "after #8"};
    QTest::newRow("OR of two items") << QList<int>{10, 20} << false << false
                                     << QStringList{"open #1", "[x] done #2", "three fields #5",
                                                    "[x] <削除>done deleted #6"};
    QTest::newRow("AND of two items") << QList<int>{10, 20} << true << false
                                      << QStringList{"open #1", "[x] <削除>done deleted #6"};
    QTest::newRow("item carried beyond thirty fields")
        << QList<int>{35} << false << false << QStringList{"[x] <削除>done deleted #6"};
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
    QStringList wide{"0"};
    for (int i = 10; i <= 45; ++i)
        wide << QString::number(i);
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
    writeFile(folder->path("bom"), "\xEF\xBB\xBF^!**)&#&-,2,0,0\r\n0\r\ntwo\r\n");
    QVERIFY_THROWS_EXCEPTION(os::FileError, Select_Form->data_Get(folder->path("bom")));
    QCOMPARE(shown(), QStringList{"one #1"});
    writeFile(folder->path("empty"), "");
    Select_Form->data_Get(folder->path("empty"));
    QCOMPARE(shown(), QStringList{});
    writeFile(folder->path("noheader"), "just\r\ntext\r\n");
    Select_Form->data_Get(folder->path("noheader"));
    QCOMPARE(shown(), QStringList{});
    // A folder where the file should be is no missing file: it is said, and the list stays.
    Select_Form->data_Get(data_file);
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
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("lone CR before a header")
        << QByteArray::fromHex("5e212a2a292623262d2c312c302c302c323032342f30312f30320d0a300d0a410d0a0d5e212a2a292623"
                               "262d2c322c302c302c323032342f30312f30320d0a300d0a420d0a")
        << QStringList{"A #1", "B #2"};
    QTest::newRow("lines ending in CR CR LF")
        << QByteArray("^!**)&#&-,1,1,0\r\r\n0,10\r\r\none\r\r\n^!**)&#&-,2,0,1\r\r\n0\r\r\ntwo\r\r\n")
        << QStringList{"[x] one #1", "<削除>two #2"};
    QTest::newRow("number field holding a CR")
        << QByteArray("^!**)&#&-,1\r2,0,0\r\n0\r\nt\r\n") << QStringList{"t #12"};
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
    QTest::newRow("number past the largest")
        << QStringList{H + ",2147483648,0,0", "0", "t"} << "'2147483648' は大きすぎます" << 4;
    QTest::newRow("done mark not an integer") << QStringList{H + ",2,y,0", "0", "t"} << "'y' は数値ではありません" << 4;
    QTest::newRow("tag not an integer") << QStringList{H + ",2,0,0", "0,1a", "t"} << "'1a' は数値ではありません" << 5;
    QTest::newRow("tag past the largest")
        << QStringList{H + ",2,0,0", "0,99999999999", "t"} << "'99999999999' は大きすぎます" << 5;
    QTest::newRow("empty tag line") << QStringList{H + ",2,0,0", "", "t"} << "''" << 5;
    QTest::newRow("tag line that is a header") << QStringList{H + ",2,0,0", H + ",3,0,0"} << "'^!**)&#&-'" << 5;
    QTest::newRow("header on the last line") << QStringList{H + ",2,0,0"} << "''" << 4;
    QTest::newRow("header on the last line without its end") << QStringList{H + ",2,0"} << "''" << 4;
}

void TestUSelect::rebuildStopsAtABadField()
{
    QFETCH(QStringList, tail);
    QFETCH(QString, text);
    QFETCH(int, line);
    const bool last = QByteArray(QTest::currentDataTag()).contains("last line");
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
        if (line == 4 && text != "''") { // a header field, which the search reads too: it names the same place
            std::vector<ListedRow> found;
            QVERIFY_THROWS_EXCEPTION(os::ConvertError, SearchDataFile(data_file, kugiri_len, {"t"}, found));
            try {
                SearchDataFile(data_file, kugiri_len, {"t"}, found);
            } catch (const os::ConvertError &s) {
                QVERIFY2(s.message().contains(where), qPrintable(s.message()));
            }
        }
    }
    QCOMPARE(shown(), QStringList{"first #1"});
    // The file was released: it can be rewritten at once.
    QFile f(data_file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

void TestUSelect::garbageNeverCrashes()
{
    setSearch({0}, false, false);
    QByteArray garbage;
    quint32 x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245 + 12345;
        garbage.append(char(x >> 16));
        if (i % 997 == 0)
            garbage.append("\n^!**)&#&-,7,1,0\r\n0\r\n");
    }
    writeFile(data_file, garbage);
    try {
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
    Rep_No = 0;
    Select_Form->Select_Add(12, 1, "new");
    QCOMPARE(shown(), (QStringList{"[x] a #1", "b #2", "c #3", "new #12"})); // no prefix for a new one
    QCOMPARE(Rep_No, 12);
    QCOMPARE(Rep_ix, 3);
    Select_Form->Select_Add(12, 0, "renamed");
    QCOMPARE(shown(), (QStringList{"[x] a #1", "b #2", "c #3", "renamed #12"}));

    Rep_No = 1;
    Rep_ix = 0;
    Select_Form->Select_CB->SetItemIndex(2);
    Select_Form->Select_Add(1, 1, "a2");
    QCOMPARE(shown().first(), QString("[x] <削除>a2 #1")); // keeps its check box
    QCOMPARE(select_tbl[1][1], 1);                         // marks in the entry unchanged
    QCOMPARE(select_tbl[1][2], 0);
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), 2); // the list keeps its current row

    Select_Form->Select_Clear();
    QCOMPARE(shown(), QStringList{});
    QCOMPARE(Rep_No, 1); // not changed by the emptying
    Rep_No = 0;
    Select_Form->Select_Add(5, 0, "only");
    QCOMPARE(shown(), QStringList{"only #5"});
    QCOMPARE(Rep_ix, 0);
}

void TestUSelect::addAfterTheListWasEmptied()
{
    // The chosen requirement's row is gone: it gets a row again, and becomes that row.
    Rep_No = 7;
    Rep_ix = 4;
    Select_Form->Select_Add(7, 1, "seven");
    QCOMPARE(shown(), QStringList{"<削除>seven #7"});
    QCOMPARE(Rep_ix, 0);
    QCOMPARE(select_tbl[1][2], 1);
    Select_Form->Select_Add(7, 0, "seven");
    QCOMPARE(shown(), QStringList{"seven #7"});
}

void TestUSelect::largeListStaysUsable()
{
    QString text;
    for (int i = 1; i <= 100000; ++i)
        text += QString("%1,%2,%3,0,2024/01/01\r\n0,%4\r\n要件 %2\r\n").arg(H).arg(i).arg(i % 2).arg(i % 50);
    writeFile(data_file, cp932Text(text));
    setSearch({0}, false, false);
    Select_Form->data_Get(data_file);
    QCOMPARE(Select_Form->Select_CB->Count(), 100000);
    QCOMPARE(select_tbl_last, 100000);
    QCOMPARE(Select_Form->Select_CB->Item(99999), QString("要件 100000"));
    Select_Form->Select_CB->scrollToBottom();
    const QModelIndex last = Select_Form->Select_CB->model()->index(99999, 0);
    const QRect r = Select_Form->Select_CB->visualRect(last);
    QTest::mouseClick(Select_Form->Select_CB->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 60, r.center().y()));
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), 99999);
}

namespace {

// Items A (10), B (12), C (15) and four requirements; the windows started over them and every requirement
// listed with "一覧or".
void startListed(Folder *folder, Startup *&start, const QStringList &data = fourRequirements)
{
    folder->write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15", "[Youken_No]", "4"});
    folder->write("Data1", data);
    delete start;
    start = new Startup(*folder, false);
    click(Main_Form->Or_Select_btn);
}

void checkItems(const QList<int> &rows)
{
    Main_Form->kanri_CB->ClearChecks();
    for (int r : rows)
        clickRow(Main_Form->kanri_CB, r, Qt::LeftButton, On::Box);
}

} // namespace

void TestUSelect::choosingARowShowsIt()
{
    startListed(folder, start);
    clickRow(Select_Form->Select_CB, 3);
    QCOMPARE(Rep_No, 4);
    QCOMPARE(Rep_ix, 3);
    QCOMPARE(Input_Form->youken_in->text(), QString("four"));
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"[x] A", "B", "[x] C"}));
    QCOMPARE(Input_Form->msg_lbl->text().section(' ', 0, 0), QString("No:4"));
    // A right click acts on the current row, not the row under the pointer.
    clickRow(Select_Form->Select_CB, 0, Qt::RightButton);
    QCOMPARE(Rep_No, 4);
    // A key released on the list shows the current row and says so.
    typeKey(Select_Form->Select_CB, Qt::Key_Up);
    QCOMPARE(Rep_No, 3);
    QCOMPARE(Rep_ix, 2);
    QCOMPARE(logLines().value(0), QString("CB keyup"));
    QCOMPARE(Input_Form->youken_in->text(), QString("three"));

    // A click below the last row of a list with no current row does nothing.
    Select_Form->Select_Clear();
    Rep_No = 0;
    QTest::mouseClick(Select_Form->Select_CB->viewport(), Qt::LeftButton, {}, QPoint(60, 300));
    QCOMPARE(Rep_No, 0);
}

// Right after a listing, with no row chosen yet, the arrow keys go from the top row down, each row shown.
void TestUSelect::arrowKeysMoveThroughAFreshListing()
{
    startListed(folder, start);
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), -1);
    Select_Form->activateWindow();
    QTRY_VERIFY(Select_Form->isActiveWindow());
    // The list takes the focus as the window is reached by the keyboard; the view then keeps its top row
    // as its current one, unselected.
    Select_Form->Select_CB->clearFocus();
    Select_Form->Select_CB->setFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(QApplication::focusWidget(), Select_Form->Select_CB);
    QTest::keyClick(Select_Form->Select_CB, Qt::Key_Down);
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), 0);
    QCOMPARE(Input_Form->youken_in->text(), QString("one"));
    QTest::keyClick(Select_Form->Select_CB, Qt::Key_Down);
    QTest::keyClick(Select_Form->Select_CB, Qt::Key_Down);
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), 2);
    QCOMPARE(Input_Form->youken_in->text(), QString("three"));
    QTest::keyClick(Select_Form->Select_CB, Qt::Key_Up);
    QCOMPARE(Rep_No, 2);
    QCOMPARE(Input_Form->youken_in->text(), QString("two"));
    // A second listing (the items of "two", now checked) starts from its top row again.
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"two"}));
    Input_Form->youken_in->clear();
    QTest::keyClick(Select_Form->Select_CB, Qt::Key_Up);
    QCOMPARE(Select_Form->Select_CB->ItemIndex(), 0);
    QCOMPARE(Input_Form->youken_in->text(), QString("two"));
}

void TestUSelect::doneBoxWritesTheMark()
{
    startListed(folder, start);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,1,0,2024/01/01"})));
    clickRow(Select_Form->Select_CB, 1, Qt::LeftButton, On::Box); // unchecked: done mark 0
    clickRow(Select_Form->Select_CB, 2, Qt::LeftButton, On::Box); // a deleted one is undeleted too
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",1,1,0,2024/01/01", "0,10", "one", "d1", H + ",2,0,0,2024/01/01", "0,12", "two",
                    H + ",3,1,0,2024/01/01", "0", "three", H + ",4,0,0,2024/01/01", "0,10,15", "four"}));
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] one", "two", "[x] <削除>three", "four"}));
    QCOMPARE(Rep_No, 3); // the click also chose the row

    // A mark that cannot be written is not shown: the box goes back.
    folder->write("Data1", {H + ",x,0,0", "0", "damaged", H + ",4,0,0,2024/01/01", "0,10,15", "four"});
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box);
    QCOMPARE(folder->boxes.errors.size(), 2); // the mark, then showing the row
    QCOMPARE(rows(Select_Form->Select_CB, true).value(3), QString("four"));
}

void TestUSelect::doneBoxOfARecordAnotherWriterRemoved()
{
    startListed(folder, start);
    // Another writer removes requirement 2 and adds 5 while the list shows it.
    folder->write("Data1", {H + ",1,0,0,2024/01/01", "0,10", "one", "d1", H + ",4,0,0,2024/01/01", "0,10,15", "four",
                            H + ",5,0,0,2024/01/02", "0", "five"});
    const QByteArray before = folder->read("Data1");
    for (bool tick : {true, false}) { // row 1 shows a tick, which a click takes off; row 2 none, which it puts on
        const int row = tick ? 1 : 2;
        clickRow(Select_Form->Select_CB, row, Qt::LeftButton, On::Box);
        QCOMPARE(logLines().value(0), RecordGone(tick ? 2 : 3));
        QCOMPARE(folder->read("Data1"), before);
    }
    // Each box went back to what it showed.
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"one", "[x] two", "<削除>three", "four"}));
    // A record still there gets its mark as before.
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box);
    QCOMPARE(folder->read("Data1"), QByteArray(before).replace(H.toLatin1() + ",4,0,0", H.toLatin1() + ",4,1,0"));
}

// Another writer sets the deleted mark of a listed requirement: a tick of its box would bring it back, so it
// is refused, names the requirement and puts the box back. Listed again, the user's own ticks go through.
void TestUSelect::doneBoxOverMarksChangedElsewhere()
{
    startListed(folder, start);
    QStringList theirs = fourRequirements;
    theirs[0] = H + ",1,0,1,2024/01/01";
    folder->write("Data1", theirs);
    const QByteArray before = folder->read("Data1");
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(logLines().value(0), RecordChanged(1));
    QCOMPARE(folder->read("Data1"), before);
    QCOMPARE(rows(Select_Form->Select_CB, true).value(0), QString("one"));

    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB, true).value(0), QString("<削除>one"));
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box); // ticked over what is shown: restored, done
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,1,0,2024/01/01"})));
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box); // and its own tick taken off again
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,0,0,2024/01/01"})));
}

// Another writer re-tags the requirement shown: a change of its title would write the old tag line back, so
// it is refused and the text stays in the fields. Shown again, a tick and then a change of it go through.
void TestUSelect::changeOverATagLineChangedElsewhere()
{
    startListed(folder, start);
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(check_str, QString("0,10"));
    QStringList theirs = fourRequirements;
    theirs[1] = "0,15";
    folder->write("Data1", theirs);
    const QByteArray before = folder->read("Data1");
    Input_Form->youken_in->setText("uno");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), RecordChanged(1));
    QCOMPARE(folder->read("Data1"), before);
    QCOMPARE(Input_Form->youken_in->text(), QString("uno"));

    clickRow(Select_Form->Select_CB, 0); // shown again, with the other writer's tag
    QCOMPARE(check_str, QString("0,15"));
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    Input_Form->youken_in->setText("uno");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を変更-1件目"));
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,1,0,2024/01/01", "0,15", "uno", "d1"})));
}

// Another writer ticks the requirement shown: deleting it would write its old marks back, so it is refused.
// The user's own delete and restore of a requirement whose box they ticked go through.
void TestUSelect::deleteOverMarksChangedElsewhere()
{
    startListed(folder, start);
    clickRow(Select_Form->Select_CB, 3);
    QStringList theirs = fourRequirements;
    theirs[10] = H + ",4,1,0,2024/01/01";
    folder->write("Data1", theirs);
    const QByteArray before = folder->read("Data1");
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), RecordChanged(4));
    QCOMPARE(folder->read("Data1"), before);

    clickRow(Select_Form->Select_CB, 0);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を削除>1件目"));
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を復活%1件目"));
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,0,0,2024/01/01"})));
}

// Another writer re-tags a listed requirement while the tag-update mode is on: a click on its row would write
// over that tag line, so it is refused. Other rows, and a second re-tag of the user's own, go through.
void TestUSelect::retagOverATagLineChangedElsewhere()
{
    startListed(folder, start);
    click(Select_Form->only_cb);
    checkItems({2});
    QStringList theirs = fourRequirements;
    theirs[5] = "0,10";
    folder->write("Data1", theirs);
    const QByteArray before = folder->read("Data1");
    clickRow(Select_Form->Select_CB, 1);
    QCOMPARE(logLines().value(0), RecordChanged(2));
    QCOMPARE(folder->read("Data1"), before);
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(logLines().value(0), QString("要件番号:1 管理項目変更"));
    checkItems({1});
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(logLines().value(0), QString("要件番号:1 管理項目変更"));
    theirs[1] = "0,12";
    QCOMPARE(folder->read("Data1"), cp932(theirs));
}

void TestUSelect::doneBoxRefusedWhileBrowsing()
{
    folder->write("Delete1", {H + ",9,1,0,2024/01/01", "0", "nine", H + ",8,0,0,2024/01/01", "0", "eight"});
    const QByteArray archive = folder->read("Delete1");
    startListed(folder, start);
    fromMenu(Main_Form->pop_del_show);
    click(Main_Form->Or_Select_btn);
    // Either box goes back to what it showed, as the archive keeps its marks.
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(logLines().value(0), QString("削除分閲覧中です!"));
    clickRow(Select_Form->Select_CB, 1, Qt::LeftButton, On::Box);
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] nine", "eight"}));
    QCOMPARE(folder->read("Delete1"), archive);
    QCOMPARE(Input_Form->youken_in->text(), QString("eight")); // shown all the same
}

void TestUSelect::tagUpdateMode()
{
    startListed(folder, start);
    const QByteArray before = folder->read("Data1");
    click(Select_Form->only_cb);
    QVERIFY(Select_Form->Timer1->Enabled());
    click(Select_Form->only_cb); // on and off without a click on a row writes nothing
    QCOMPARE(folder->read("Data1"), before);

    click(Select_Form->only_cb);
    checkItems({1, 2});
    QCOMPARE(check_str, QString("0,12,15"));
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(logLines().value(0), QString("要件番号:1 管理項目変更"));
    // The change is in the file at once, and only the tag line of that record changed.
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",1,0,0,2024/01/01", "0,12,15", "one", "d1", H + ",2,1,0,2024/01/01", "0,12", "two",
                    H + ",3,0,1,2024/01/01", "0", "three", H + ",4,0,0,2024/01/01", "0,10,15", "four"}));
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"one", "[x] two", "<削除>three", "four"}));
    QCOMPARE(Input_Form->youken_in->text(), QString()); // nothing shown
    // A number the file no longer has (another writer removed it): nothing changes, and the log says so.
    folder->write("Data1", {H + ",2,1,0,2024/01/01", "0,12", "two"});
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(logLines().value(0), RecordGone(1));
    QCOMPARE(folder->read("Data1"), cp932({H + ",2,1,0,2024/01/01", "0,12", "two"}));

    // Leaving the mode: the next tick stops the timer.
    click(Select_Form->only_cb);
    QVERIFY(QTest::qWaitFor([] { return !Select_Form->Timer1->Enabled(); }, 3000));
}

void TestUSelect::retagOfAHeaderOnTheLastLine()
{
    writeFile(data_file, "^!**)&#&-,1,0,0\r\n0\r\none\r\n^!**)&#&-,2,0,0");
    QCOMPARE(records::Retag(data_file, 2, "0,10", kugiri_len), records::Outcome::Written);
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0", "0", "one", H + ",2,0,0", "0,10"}));
    // Lines the change does not touch keep their bytes, line ends included.
    writeFile(data_file, "pre\n^!**)&#&-,1,0,0\r\n0\r\n\x82\xA0\r\n^!**)&#&-,2,0,0\r\n0\r\nt\r\n");
    QCOMPARE(records::Retag(data_file, 2, "0,12", kugiri_len), records::Outcome::Written);
    QCOMPARE(folder->read("Data1"),
             QByteArray("pre\r\n^!**)&#&-,1,0,0\r\n0\r\n\x82\xA0\r\n^!**)&#&-,2,0,0\r\n0,12\r\nt\r\n"));
}

// The tag-update mode beside every other writer: each change lands in the file, and no write undoes another.
void TestUSelect::retagSequencesLoseNothing()
{
    startListed(folder, start);
    click(Select_Form->only_cb);
    checkItems({2});
    clickRow(Select_Form->Select_CB, 0);                          // re-tag 1
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box); // done mark of 4, then its re-tag
    Rep_No = 3;
    Rep_ix = 2;
    Input_Form->youken_in->setText("three");
    click(Input_Form->clear_btn, Qt::RightButton); // restores 3
    Rep_No = 2;
    Rep_ix = 1;
    Input_Form->youken_in->setText("two changed");
    click(Input_Form->add_rep_btn, Qt::RightButton); // a store ends the mode and keeps the re-tags
    QVERIFY(!Select_Form->only_cb->isChecked());
    emit Select_Form->Timer1->tick(); // a tick of the timer writes nothing over them
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",1,0,0,2024/01/01", "0,15", "one", "d1", H + ",2,1,0,2024/01/01", "0,15", "two changed",
                    H + ",3,0,0,2024/01/01", "0", "three", H + ",4,1,0,2024/01/01", "0,15", "four"}));

    // In the mode, the archive command and the browse command: the archived records stay archived, and
    // later re-tags go to the file in use.
    click(Select_Form->only_cb);
    clickRow(Select_Form->Select_CB, 2); // re-tag 3
    fromMenu(Main_Form->pop_del_check);
    emit Select_Form->Timer1->tick();
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",1,0,0,2024/01/01", "0,15", "one", "d1", H + ",3,0,0,2024/01/01", "0,15", "three"}));
    QCOMPARE(folder->read("Delete1"),
             cp932({H + ",2,1,0,2024/01/01", "0,15", "two changed", H + ",4,1,0,2024/01/01", "0,15", "four"}));
    fromMenu(Main_Form->pop_del_show);
    emit Select_Form->Timer1->tick();
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",1,0,0,2024/01/01", "0,15", "one", "d1", H + ",3,0,0,2024/01/01", "0,15", "three"}));
}

void TestUSelect::doneThenArchiveThenBrowse()
{
    startListed(folder, start);
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box); // 4 done
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(logLines().value(0), QString("削除(分離)完了 2件"));
    QCOMPARE(folder->read("Delete1"),
             cp932({H + ",2,1,0,2024/01/01", "0,12", "two", H + ",4,1,0,2024/01/01", "0,10,15", "four"}));
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",1,0,0,2024/01/01", "0,10", "one", "d1", H + ",3,0,1,2024/01/01", "0", "three"}));
    fromMenu(Main_Form->pop_del_show);
    fromMenu(Main_Form->pop_check_off); // showing 4 had checked its items
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] two", "[x] four"}));
    clickRow(Select_Form->Select_CB, 1);
    QCOMPARE(Input_Form->youken_in->text(), QString("four"));
    QVERIFY(!Input_Form->youken_in->isEnabled());
}

namespace {

// A record whose title line is given as bytes: a character the code page has under two codes, written in
// the one that the encoder does not choose, and bytes that hold a word's code across two characters.
QByteArray rawRecord(int number, const QByteArray &title)
{
    return cp932({H + "," + QString::number(number) + ",0,0", "0"}) + title + "\r\n";
}

// The rows as the list shows them, "[x] " before done ones.
QStringList shown(const std::vector<ListedRow> &rows)
{
    QStringList out;
    for (const ListedRow &r : rows)
        out << (r.checked ? "[x] " : "") + r.text;
    return out;
}

} // namespace

// A data file saved as UTF-8 is listed as it reads, the user is told once, and nothing writes into it.
// A file that this program saved is not scanned again before the next write, unless another writer touched
// it since: an editor that saves it as UTF-8 right after a store, in place or by a rename, is still caught.
void TestUSelect::fileMadeUtf8AfterAStoreIsNeverWritten()
{
    Input_Form->youken_in->setText("one");
    click(Input_Form->add_rep_btn);
    const QByteArray utf8 = QString(H + ",1,0,0,2024/01/01\r\n0\r\n済んだ。\r\n").toUtf8();
    for (const bool byRename : {false, true}) {
        if (byRename) {
            writeFile(data_file + ".new", utf8 + "\r\n");
            QVERIFY(QFile::remove(data_file) && QFile::rename(data_file + ".new", data_file));
        } else {
            writeFile(data_file, utf8);
        }
        const QByteArray before = folder->read("Data1");
        folder->boxes.clear();
        Input_Form->youken_in->setText("two");
        click(Input_Form->add_rep_btn);
        QCOMPARE(folder->boxes.errors.size(), 1);
        QVERIFY2(folder->boxes.errors[0].contains("UTF-8"), qPrintable(folder->boxes.errors[0]));
        QCOMPARE(folder->read("Data1"), before);
    }
}

void TestUSelect::fileNotInTheCodePageSaysWhatItLooksLike_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("saved as UTF-8") << QString(H + ",1,0,0\r\n0\r\n済んだ。\r\n").toUtf8() << 3 << true;
    QTest::newRow("bytes that are neither")
        << QByteArray(H.toLatin1() + ",1,0,0\r\n0,1\r\n\x81\x7f\xa0\xfd\xfe\xff\r\n") << 3 << false;
}

// The message names the file and the line, and says "UTF-8" only of a file that is UTF-8.
void TestUSelect::fileNotInTheCodePageSaysWhatItLooksLike()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(bool, utf8);
    try {
        records::CheckCodePageText(bytes, data_file);
        QFAIL("no refusal");
    } catch (const os::FileError &e) {
        QVERIFY2(e.message().contains(QString("%1 行目").arg(line)), qPrintable(e.message()));
        QCOMPARE(e.message().contains("UTF-8"), utf8);
    }
}

void TestUSelect::fileNotInTheCodePageIsNeverWritten()
{
    const QByteArray utf8 =
        QString(H + ",1,0,0,2024/01/01\r\n0,10\r\n牛乳、二本\r\n" + H + ",2,1,0,2024/01/01\r\n0\r\n済んだ。\r\n")
            .toUtf8();
    folder->write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[Youken_No]", "2"});
    writeFile(data_file, utf8);
    const QByteArray settings = folder->read("Kanri1");
    delete start;
    start = new Startup(*folder, false);
    click(Main_Form->Or_Select_btn);
    QCOMPARE(Select_Form->Select_CB->Count(), 2); // listed as it reads
    QCOMPARE(folder->boxes.messages.size(), 1);
    const QString said = folder->boxes.messages[0];
    QVERIFY2(said.contains(QDir::toNativeSeparators(data_file)) && said.contains("UTF-8"), qPrintable(said));
    click(Main_Form->Or_Select_btn);
    QCOMPARE(folder->boxes.messages.size(), 1); // once in a run

    // Store, done mark, re-tag and archive are all refused.
    Input_Form->youken_in->setText("new");
    click(Input_Form->add_rep_btn);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(!Select_Form->Select_CB->Checked(0));
    click(Select_Form->only_cb);
    clickRow(Select_Form->Select_CB, 0);
    click(Select_Form->only_cb);
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(folder->boxes.errors.size(), 4);
    for (const QString &error : folder->boxes.errors)
        QVERIFY2(error.contains(QDir::toNativeSeparators(data_file)), qPrintable(error));
    QCOMPARE(folder->read("Data1"), utf8);
    QCOMPARE(folder->read("Kanri1"), settings); // no number handed out either
    QVERIFY(!QFile::exists(folder->path("Delete1")));

    // An archive that is not in the code page gets nothing added; the data file stays too.
    folder->write("Data1", {H + ",3,1,0,2024/01/01", "0", "done"});
    const QByteArray data = folder->read("Data1");
    writeFile(folder->path("Delete1"), utf8);
    QVERIFY_THROWS_EXCEPTION(os::FileError, records::Archive_Done(data_file, folder->path("Delete1"), kugiri_len));
    QCOMPARE(folder->read("Delete1"), utf8);
    QCOMPARE(folder->read("Data1"), data);
}

void TestUSelect::searchMatching_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // rows as listed, "[x] " for done ones
    const QStringList none;
    QTest::newRow("one word in a title") << "牛乳" << QStringList{"牛乳を買う"};
    QTest::newRow("letter case") << "REPORT" << QStringList{"Weekly report"};
    QTest::newRow("full-width letters find half-width") << "ＲＥＰＯＲＴ" << QStringList{"Weekly report"};
    QTest::newRow("half-width katakana find full-width") << "ｶﾞｲﾄﾞ" << QStringList{"ガイドを読む"};
    QTest::newRow("full-width katakana find half-width") << "メモ帳" << QStringList{"ﾒﾓ帳"};
    QTest::newRow("two words, both in one requirement") << "牛乳　二本" << QStringList{"牛乳を買う"};
    QTest::newRow("a pasted line end parts words") << "牛乳\n明日" << QStringList{"牛乳を買う"};
    QTest::newRow("two words in different requirements") << "牛乳 report" << none;
    QTest::newRow("a word only in a detail line") << "二本" << QStringList{"牛乳を買う"};
    QTest::newRow("a word split across two lines") << "本明" << none;
    QTest::newRow("done and deleted ones are found too") << "古い" << QStringList{"[x] 古い要件", "<削除>古いメモ"};
    QTest::newRow("header and tag lines are not searched") << "2024" << none;
    QTest::newRow("lines before the first header are not searched") << "前書き" << none;
    QTest::newRow("a character under either of its codes") << "∵" << QStringList{"理由∵甲", "理由∵乙"};
    QTest::newRow("a hiragana and a half-width sound mark") << "ぱん" << QStringList{"はﾟんを焼く"};
    QTest::newRow("a word's code across two characters") << "連" << QStringList{"連絡"};
    QTest::newRow("the characters that hold it") << "a" << QStringList{"汚A"};
    QTest::newRow("control characters, which are themselves in any code page")
        << QString::fromLatin1("y\x7F")
        << QStringList{QString::fromLatin1("xy\x7F"
                                           "w")};
    // What input methods give finds the form the code page stores it as.
    QTest::newRow("wave dash typed") << "時\u301C12" << QStringList{"10時～12時"};
    QTest::newRow("em dash typed") << "\u2014" << QStringList{"上―下"};
    QTest::newRow("double vertical line typed") << "\u2016" << QStringList{"左∥右"};
}

void TestUSelect::searchMatching()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    const QByteArray because = os::Encode("∵"), ren = os::Encode("連");
    QVERIFY(because != "\xFA\x5B" && ren == "\x98\x41");
    const QByteArray bytes =
        cp932({"前書き",
               H + ",1,0,0,2024/01/01",
               "0,10",
               "牛乳を買う",
               "二本",
               "明日",
               H + ",2,0,0",
               "0",
               "Weekly report",
               H + ",3,1,0,2024/01/02",
               "0,2024",
               "古い要件",
               H + ",4,0,1,2024/01/03",
               "0",
               "古いメモ",
               H + ",5,0,0",
               "0",
               "ガイドを読む",
               H + ",6,0,0",
               "0",
               "ﾒﾓ帳",
               H + ",7,0,0",
               "0",
               "理由∵甲"}) +
        rawRecord(8, cp932Text("理由") + "\xFA\x5B" + cp932Text("乙")) + rawRecord(9, cp932Text("はﾟんを焼く")) +
        rawRecord(10, "\x89\x98\x41") + rawRecord(11, cp932Text("連絡")) +
        rawRecord(12, "xy\x7F"
                      "w") +
        rawRecord(13, cp932Text("10時～12時")) + rawRecord(14, cp932Text("上―下")) + rawRecord(15, cp932Text("左∥右"));
    writeFile(data_file, bytes);
    std::vector<ListedRow> rows;
    SearchDataFile(data_file, kugiri_len, SearchWords(typed), rows);
    QCOMPARE(shown(rows), found);
}

void TestUSelect::searchAcrossPieceEnds()
{
    // The file is read 64 KiB at a time. A CR that ends the first piece, with its LF in the next, is a
    // line end like any other; before a separator it leaves the records in doubt, and the file is refused
    // as every reader refuses it, even when a header before it is damaged.
    const qsizetype piece = 64 * 1024;
    const QByteArray head = cp932({H + ",1,0,0", "0"});
    const QByteArray first = head + QByteArray(piece - 1 - head.size(), 'a'); // its CR is the piece's last byte
    const QByteArray second = cp932({H + ",2,0,0", "0", "牛乳"});
    std::vector<ListedRow> rows;
    writeFile(data_file, first + "\r\n" + second);
    SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows);
    SearchDataFile(data_file, kugiri_len, {"aaa"}, rows);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].entry[0], 2);
    QCOMPARE(rows[1].entry[0], 1);
    writeFile(data_file, first + "\r" + second);
    QVERIFY_THROWS_EXCEPTION(os::FileError, SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows));
    QByteArray damaged = first + "\r" + second;
    damaged.replace(H.toLatin1() + ",1,", H.toLatin1() + ",x,");
    writeFile(data_file, damaged);
    QVERIFY_THROWS_EXCEPTION(os::FileError, SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows));
    QCOMPARE(rows.size(), size_t(2));
}

void TestUSelect::searchReadsLinesAsEveryReader()
{
    // Lone CRs are dropped and CR alone ends lines, as every reader takes them; a file with a byte-order
    // mark is refused.
    std::vector<ListedRow> rows;
    writeFile(data_file, cp932Text(H + ",1,0,0\r\n0\r\n牛\r乳を買う\r\n" + H + ",2,0,0\r\n0\r\n牛の本\r\n"));
    SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows);
    QCOMPARE(shown(rows), QStringList{"牛乳を買う"});
    rows.clear();
    writeFile(data_file, cp932Text(H + ",1,0,0\r0\r牛乳\r" + H + ",2,0,0\r0\r本\r牛乳\r"));
    SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows);
    QCOMPARE(shown(rows), (QStringList{"牛乳", "本"}));
    rows.clear();
    writeFile(data_file, "\xEF\xBB\xBF" + cp932({H + ",1,0,0", "0", "牛乳"}));
    QVERIFY_THROWS_EXCEPTION(os::FileError, SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows));
    QVERIFY(rows.empty());
}

// A due stands at the row's right end, in short form with its weekday: red when it passed and the requirement is
// not done, bold when it is today; a date that does not read is named once in the log.
void TestUSelect::dueDatesAtTheRowsEnd()
{
    os::SetNowForTests(QDateTime(QDate(2024, 12, 18), QTime(10, 0)));
    const auto back = qScopeGuard([] { os::SetNowForTests(std::nullopt); });
    startListed(folder, start,
                {H + ",1,0,0,2024/01/01,2024/12/17", "0", "overdue", H + ",2,1,0,2024/01/01,2024/12/17", "0",
                 "done late", H + ",3,0,0,2024/01/01,2024/12/18 17:00", "0", "today",
                 H + ",4,0,0,2024/01/01,2025/01/06", "0", "next year", H + ",5,0,0,2024/01/01", "0", "undated",
                 H + ",6,0,0,2024/01/01,来週", "0", "bad"});
    const ui::CheckListBox *list = Select_Form->Select_CB;
    QStringList notes;
    for (int r = 0; r < list->Count(); ++r)
        notes << list->Note(r) + "/" + QString::number(int(list->NoteMark(r)));
    QCOMPARE(notes, (QStringList{"12/17(火)/1", "12/17(火)/0", "12/18(水) 17:00/2", "2025/01/06(月)/0", "/0", "/0"}));
    QCOMPARE(logLines().filter("来週").size(), 1);
    click(Main_Form->Or_Select_btn);
    QCOMPARE(logLines().filter("来週").size(), 1);
}

// Ticking a repeating requirement done stores its next occurrence in the same step; unticking stores nothing.
void TestUSelect::repeatingTickStoresTheNextOccurrence()
{
    os::SetNowForTests(QDateTime(QDate(2024, 12, 18), QTime(10, 0)));
    const auto back = qScopeGuard([] { os::SetNowForTests(std::nullopt); });
    const QStringList data{H + ",1,0,0,2024/01/01,2024/12/20 14:30,毎週,15,x",
                           "0,10",
                           "report",
                           "d1",
                           H + ",2,0,0,2024/01/01,2024/10/31,毎月",
                           "0",
                           "invoice"};
    startListed(folder, start, data);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",1,1,0,2024/01/01,2024/12/20 14:30,毎週,15,x", "0,10", "report", "d1",
                    H + ",2,0,0,2024/01/01,2024/10/31,毎月", "0", "invoice",
                    H + ",5,0,0,2024/12/18,2024/12/27 14:30,毎週,15,x", "0,10", "report", "d1"}));
    QCOMPARE(logLines().value(0), QString("要件 No:1 を完了にし、繰り返しの次の回を No:5 として登録しました "
                                          "(期限 2024/12/27 14:30)"));
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] report", "invoice", "report"}));
    // Overdue since October: one new requirement, at the first month end that is today or later.
    clickRow(Select_Form->Select_CB, 1, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").endsWith(cp932({H + ",6,0,0,2024/12/18,2024/12/31,毎月", "0", "invoice"})));
    // One undo takes back the tick and the new record together.
    Main_Form->pop_undoClick();
    QVERIFY(!folder->read("Data1").contains(",6,0,0"));
    QVERIFY(folder->read("Data1").contains(cp932({H + ",2,0,0,2024/01/01,2024/10/31,毎月"})));
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] report", "invoice", "report"}));
    // Unticking stores nothing.
    const int count = Select_Form->Select_CB->Count();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").startsWith(cp932Text(H + ",1,0,0,2024/01/01")));
    QCOMPARE(Select_Form->Select_CB->Count(), count);
    QVERIFY(!folder->read("Data1").contains(",7,0,0"));
}

// Issue 35, item 7: in the tag-update mode a row reached by the arrow keys, or shown again by an undo, never
// changes the checks the next click applies.
void TestUSelect::tagUpdateModeKeysLeaveTheChecks()
{
    startListed(folder, start);
    click(Select_Form->only_cb);
    checkItems({2});
    clickRow(Select_Form->Select_CB, 0); // requirement 1 gets item 15
    typeKey(Select_Form->Select_CB, Qt::Key_Down);
    typeKey(Select_Form->Select_CB, Qt::Key_Down);
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", "[x] C"}));
    QCOMPARE(check_str, QString("0,15"));
    Main_Form->pop_undoClick();
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", "[x] C"}));
    clickRow(Select_Form->Select_CB, 3);
    QVERIFY(folder->read("Data1").contains(cp932({H + ",4,0,0,2024/01/01", "0,15", "four"})));
}

namespace {

// The menu command of the item list whose caption is text, in a submenu too.
ui::MenuItem *menuItem(const QString &text)
{
    for (ui::MenuItem *item : Main_Form->PopupMenu1->findChildren<ui::MenuItem *>())
        if (item->action()->text() == text)
            return item;
    return nullptr;
}

} // namespace

// 期限一覧 follows 読み込み...; 並べ替え orders every listing from the next one on, kept in Velm.ini (0600).
void TestUSelect::datedListingAndSortOrderFromTheMenu()
{
    os::SetNowForTests(QDateTime(QDate(2024, 12, 18), QTime(10, 0)));
    const auto back = qScopeGuard([] { os::SetNowForTests(std::nullopt); });
    startListed(folder, start,
                {H + ",1,0,0,2024/03/01,2024/12/20", "0", "う", H + ",2,0,0,2024/01/01", "0", "あ",
                 H + ",3,0,0,2024/02/01,2024/12/01", "0", "い", H + ",4,1,0,2024/02/01,2024/12/02", "0", "え"});
    const QList<QAction *> actions = Main_Form->PopupMenu1->actions();
    QStringList captions;
    for (QAction *a : actions)
        captions << (a->menu() ? a->menu()->title() : a->text());
    QCOMPARE(captions.mid(captions.indexOf("読み込み...")),
             (QStringList{"読み込み...", "期限一覧", "並べ替え", "ログオン時に起動"}));
    fromMenu(menuItem("期限一覧"));
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"い", "う"}));
    fromMenu(menuItem("件名順"));
    QVERIFY(os::FileExists(folder->path("Velm.ini")));
#ifndef Q_OS_WIN // group and other permission bits are Unix's
    QCOMPARE(QFileInfo(folder->path("Velm.ini")).permissions() & 0x0077, QFileDevice::Permissions());
#endif
    QVERIFY(!folder->read("Kanri1").contains("Sort"));
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"あ", "い", "う", "え"}));
    fromMenu(menuItem("期限順"));
    fromMenu(menuItem("完了を後に"));
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"い", "う", "あ", "え"}));
    // The order is read again at the next start.
    delete start;
    start = new Startup(*folder, false);
    QCOMPARE(sort_order, (dates::SortOrder{dates::SortOrder::Due, true}));
}

QTEST_MAIN(TestUSelect)
#include "tst_USelect.moc"
