// Dues at the rows' end, a repeating requirement's next occurrence, the dated listing and the sort order.
#include "Fixture.h"

#include "Requirements.h"
#include "UMain.h"
#include "USelect.h"

#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/PopupMenu.h"

#include "os/Clock.h"

#include <QFileInfo>
#include <QTest>

using namespace fixture;

class TestUSelectDates : public QObject, private PerTest {
    Q_OBJECT
private slots:
    void init() { begin(true); }
    void cleanup() { end(); }

    void dueDatesAtTheRowsEnd();
    void repeatingTickStoresTheNextOccurrence();
    void repeatingTickWithoutANumber_data();
    void repeatingTickWithoutANumber();
    void repeatingTickMovesNoRow_data();
    void repeatingTickMovesNoRow();
    void tagUpdateModeKeysLeaveTheChecks();
    void datedListingAndSortOrderFromTheMenu();
};

// A due stands at the row's right end, in short form with its weekday: red when it passed and the requirement is
// not done, bold when it is today; a date that does not read is named once in the log.
void TestUSelectDates::dueDatesAtTheRowsEnd()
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
void TestUSelectDates::repeatingTickStoresTheNextOccurrence()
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
    // Another program appends a requirement with a higher number after the listing: the next occurrence is
    // numbered above it, not by what the listing saw of the file.
    const QByteArray appended = folder->read("Data1") + cp932({H + ",50,0,0,2024/12/18", "0", "elsewhere"});
    writeFile(data_file, appended);
    // Overdue since October: one new requirement, at the first month end that is today or later.
    clickRow(Select_Form->Select_CB, 1, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").endsWith(cp932({H + ",51,0,0,2024/12/18,2024/12/31,毎月", "0", "invoice"})));
    // One undo takes back the tick and the new record together.
    Main_Form->pop_undoClick();
    QVERIFY(!folder->read("Data1").contains(",51,0,0"));
    QVERIFY(folder->read("Data1").contains(cp932({H + ",2,0,0,2024/01/01,2024/10/31,毎月"})));
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] report", "invoice", "report", "elsewhere"}));
    // Unticking stores nothing.
    const int count = Select_Form->Select_CB->Count();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").startsWith(cp932Text(H + ",1,0,0,2024/01/01")));
    QCOMPARE(Select_Form->Select_CB->Count(), count);
    QVERIFY(!folder->read("Data1").contains(",52,0,0"));
}

void TestUSelectDates::repeatingTickWithoutANumber_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<QString>("error");
    QTest::newRow("a damaged counter") << "x" << "2" << "[Youken_No]";
    QTest::newRow("every number taken") << "4" << "2147483647" << "上限";
}

// The tick stands when its next occurrence cannot be numbered: the box stays ticked and the error says why.
void TestUSelectDates::repeatingTickWithoutANumber()
{
    QFETCH(QString, counter);
    QFETCH(QString, highest);
    QFETCH(QString, error);
    const QStringList data{H + ",1,0,0,2024/01/01,2024/12/20,毎週", "0,10", "weekly",
                           H + "," + highest + ",0,0,2024/01/01",   "0,10", "other"};
    startListed(folder, start, data);
    folder->write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15", "[Youken_No]", counter});
    requirements::Open(Kanri_file, delete_file, kugiri_len);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(folder->read("Data1"), cp932(QStringList{H + ",1,1,0,2024/01/01,2024/12/20,毎週"} + data.mid(1)));
    QVERIFY(Select_Form->Select_CB->Checked(0));
    QCOMPARE(folder->boxes.errors.size(), 1);
    QVERIFY2(folder->boxes.errors[0].contains(error), qPrintable(folder->boxes.errors[0]));
}

void TestUSelectDates::repeatingTickMovesNoRow_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("ticked"); // the rows once "b weekly" is ticked: its next occurrence is No:5
    QTest::newRow("by the marks, done ones left out, by title")
        << "marks" << QStringList{"a plain #2", "b weekly #1", "c dated #3"}
        << QStringList{"a plain #2", "[x] b weekly #1", "c dated #3", "b weekly #5"};
    QTest::newRow("dated, the next one beyond the week")
        << "dated" << QStringList{"c dated #3", "b weekly #1"} << QStringList{"c dated #3", "[x] b weekly #1"};
    QTest::newRow("by words") << "words" << QStringList{"b weekly #1"} << QStringList{"[x] b weekly #1", "b weekly #5"};
}

// A tick moves no row until the next listing, in any order: the ticked row stays where it is (a listing that leaves
// out done ones too), and the next occurrence is added at the end when the listing takes it.
void TestUSelectDates::repeatingTickMovesNoRow()
{
    QFETCH(QString, listing);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, ticked);
    os::SetNowForTests(QDateTime(QDate(2024, 12, 18), QTime(10, 0)));
    const auto back = qScopeGuard([] { os::SetNowForTests(std::nullopt); });
    startListed(folder, start,
                {H + ",1,0,0,2024/01/01,2024/12/20,毎週", "0,10", "b weekly", H + ",2,0,0,2024/01/01", "0,10",
                 "a plain", H + ",3,0,0,2024/01/01,2024/12/19", "0,10", "c dated"});
    sort_order = {dates::SortOrder::Title, false};
    if (listing == "marks")
        click(Main_Form->Or_Select_btn, Qt::RightButton);
    else if (listing == "dated")
        fromMenu(menuItem("期限一覧"));
    else
        Select_Form->data_Search(data_file, {"weekly"});
    const auto shown = [] {
        QStringList r;
        for (int i = 0; i < Select_Form->Select_CB->Count(); ++i)
            r << QString("%1%2 #%3")
                     .arg(Select_Form->Select_CB->Checked(i) ? "[x] " : "", Select_Form->Select_CB->Item(i))
                     .arg(select_tbl[i + 1][0]);
        return r;
    };
    QCOMPARE(shown(), listed);
    clickRow(Select_Form->Select_CB, int(listed.indexOf("b weekly #1")), Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").endsWith(cp932({H + ",5,0,0,2024/12/18,2024/12/27,毎週", "0,10", "b weekly"})));
    QCOMPARE(shown(), ticked);
}

// In the tag-update mode a row reached by the arrow keys, or shown again by an undo, never
// changes the checks the next click applies.
void TestUSelectDates::tagUpdateModeKeysLeaveTheChecks()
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

// 期限一覧 follows 読み込み...; 並べ替え orders every listing from the next one on, kept in Velm.ini (0600).
void TestUSelectDates::datedListingAndSortOrderFromTheMenu()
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

QTEST_MAIN(TestUSelectDates)
#include "tst_USelectDates.moc"
