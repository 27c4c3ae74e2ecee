// What the rows do: a row chosen, the done box and the tag-update mode, each beside other writers.
#include "Fixture.h"

#include "DataFileRecords.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/PopupMenu.h"
#include "ui/Timer.h"

#include <QApplication>
#include <QTest>

using namespace fixture;

class TestUSelectMarks : public QObject, private PerTest {
    Q_OBJECT
private slots:
    void init() { begin(true); }
    void cleanup() { end(); }

    void choosingARowShowsIt();
    void arrowKeysMoveThroughAFreshListing();
    void doneBoxWritesTheMark();
    void doneBoxRefusedWhileBrowsing();
    void doneBoxOfARecordAnotherWriterRemoved();
    void doneBoxOfANumberHeldTwice();
    void doneBoxOverMarksChangedElsewhere();
    void changeOverATagLineChangedElsewhere();
    void deleteOverMarksChangedElsewhere();
    void retagOverATagLineChangedElsewhere();
    void tagUpdateMode();
    void retagOfAHeaderOnTheLastLine();
    void retagSequencesLoseNothing();
    void doneThenArchiveThenBrowse();
};

void TestUSelectMarks::choosingARowShowsIt()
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
void TestUSelectMarks::arrowKeysMoveThroughAFreshListing()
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

void TestUSelectMarks::doneBoxWritesTheMark()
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

// A number that two records hold (another program wrote them): a tick sets the marks of the first, as every step
// on a number does, even where the listing showed only the second.
void TestUSelectMarks::doneBoxOfANumberHeldTwice()
{
    startListed(folder, start,
                {H + ",3,0,0,2024/01/01", "0,15", "first three", H + ",3,0,0,2024/01/01", "0,10", "second three",
                 H + ",4,0,0,2024/01/01", "0,10", "four"});
    checkItems({0});
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"second three", "four"}));
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(folder->read("Data1"), cp932({H + ",3,1,0,2024/01/01", "0,15", "first three", H + ",3,0,0,2024/01/01",
                                           "0,10", "second three", H + ",4,0,0,2024/01/01", "0,10", "four"}));
}

void TestUSelectMarks::doneBoxOfARecordAnotherWriterRemoved()
{
    startListed(folder, start);
    // Another writer removes requirement 2 and adds 5 while the list shows it.
    folder->write("Data1", {H + ",1,0,0,2024/01/01", "0,10", "one", "d1", H + ",4,0,0,2024/01/01", "0,10,15", "four",
                            H + ",5,0,0,2024/01/02", "0", "five"});
    const QByteArray before = folder->read("Data1");
    for (bool tick : {true, false}) { // row 1 shows a tick, which a click takes off; row 2 none, which it puts on
        const int row = tick ? 1 : 2;
        clickRow(Select_Form->Select_CB, row, Qt::LeftButton, On::Box);
        QCOMPARE(logLines().value(0), requirements::RecordGone(tick ? 2 : 3, data_file));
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
void TestUSelectMarks::doneBoxOverMarksChangedElsewhere()
{
    startListed(folder, start);
    QStringList theirs = fourRequirements;
    theirs[0] = H + ",1,0,1,2024/01/01";
    folder->write("Data1", theirs);
    const QByteArray before = folder->read("Data1");
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(logLines().value(0), requirements::RecordChanged(1));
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
void TestUSelectMarks::changeOverATagLineChangedElsewhere()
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
    QCOMPARE(logLines().value(0), requirements::RecordChanged(1));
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
void TestUSelectMarks::deleteOverMarksChangedElsewhere()
{
    startListed(folder, start);
    clickRow(Select_Form->Select_CB, 3);
    QStringList theirs = fourRequirements;
    theirs[10] = H + ",4,1,0,2024/01/01";
    folder->write("Data1", theirs);
    const QByteArray before = folder->read("Data1");
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), requirements::RecordChanged(4));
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
void TestUSelectMarks::retagOverATagLineChangedElsewhere()
{
    startListed(folder, start);
    click(Select_Form->only_cb);
    checkItems({2});
    QStringList theirs = fourRequirements;
    theirs[5] = "0,10";
    folder->write("Data1", theirs);
    const QByteArray before = folder->read("Data1");
    clickRow(Select_Form->Select_CB, 1);
    QCOMPARE(logLines().value(0), requirements::RecordChanged(2));
    QCOMPARE(folder->read("Data1"), before);
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(logLines().value(0), QString("要件番号:1 管理項目変更"));
    checkItems({1});
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(logLines().value(0), QString("要件番号:1 管理項目変更"));
    theirs[1] = "0,12";
    QCOMPARE(folder->read("Data1"), cp932(theirs));
}

void TestUSelectMarks::doneBoxRefusedWhileBrowsing()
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

void TestUSelectMarks::tagUpdateMode()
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
    QCOMPARE(logLines().value(0), requirements::RecordGone(1, data_file));
    QCOMPARE(folder->read("Data1"), cp932({H + ",2,1,0,2024/01/01", "0,12", "two"}));

    // Leaving the mode: the next tick stops the timer.
    click(Select_Form->only_cb);
    QVERIFY(QTest::qWaitFor([] { return !Select_Form->Timer1->Enabled(); }, 3000));
}

void TestUSelectMarks::retagOfAHeaderOnTheLastLine()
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
void TestUSelectMarks::retagSequencesLoseNothing()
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

void TestUSelectMarks::doneThenArchiveThenBrowse()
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

QTEST_MAIN(TestUSelectMarks)
#include "tst_USelectMarks.moc"
