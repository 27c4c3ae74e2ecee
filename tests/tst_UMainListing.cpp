// The listings the main window asks for (一覧or, 一覧and, one item, 検索...) and the menu's commands on the data
// files (チェッククリア, 済分削除, 削除分閲覧).
#include "Fixture.h"

#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Memo.h"
#include "ui/PopupMenu.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <QTimer>

using namespace fixture;

// Checks what ends up in Select_CB when the main window lists by its buttons, by a single item or
// by a search, and what the menu commands do to the data files. Marks in kanri_CB feed check_str
// and kensaku_tbl, which the two listing buttons filter by, while a click on a row lists that item
// alone and a search ignores the marks. The browse command points data_file at Delete1, and
// listings and searches then read from there. Many tests share the items and records of
// writeRequirements, so changing those shifts the expected rows throughout.
class TestUMainListing : public QObject {
    Q_OBJECT
private slots:
    void tagLineAndSearchTable();
    void checkOnData();

    void listButtons();
    void listingOneItem();
    void rightClickOpensMenuAndLists();
    void menuKeysOpenTheMenuAtTheSelectedRow();
    void tagUpdateModeClickDoesNotList();
    void checkClear();
    void archiveCommand();
    void archiveWhileBrowsingIsRefused();
    void browseCommand();
    void dialogKeyReleaseDoesNotList();

    void searchCommand();
    void searchFromEveryWindow();
    void searchRefusals_data();
    void searchRefusals();
    void searchWhileBrowsing();
    void searchDialogKeysActOnce();
};

void TestUMainListing::tagLineAndSearchTable()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15"});
    Startup start(folder);
    // check_str keeps a leading 0 before the checked numbers, whereas the search table holds the
    // numbers alone, counted from 1. Checking A and C gives 0,10,15 and the entries 10 and 15.
    // With nothing checked one entry remains, and it is 0.
    clickRow(Main_Form->kanri_CB, 0, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 2, Qt::LeftButton, On::Box);
    QCOMPARE(check_str, QString("0,10,15"));
    QCOMPARE(kensaku_tbl_last, 2);
    QCOMPARE(QList<int>({kensaku_tbl[1], kensaku_tbl[2]}), QList<int>({10, 15}));
    clickRow(Main_Form->kanri_CB, 0, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 2, Qt::LeftButton, On::Box);
    QCOMPARE(check_str, QString("0"));
    QCOMPARE(kensaku_tbl_last, 1);
    QCOMPARE(kensaku_tbl[1], 0);
    // After listing item 12 alone, it is the fallback entry while nothing is checked.
    clickRow(Main_Form->kanri_CB, 1);
    QCOMPARE(check_0, 12);
    // Checking and unchecking B rebuilds the table with nothing checked. Its one entry is now
    // check_0, that is 12, where it was 0 before the item was listed.
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box);
    QCOMPARE(check_str, QString("0"));
    QCOMPARE(kensaku_tbl_last, 1);
    QCOMPARE(kensaku_tbl[1], 12);
}

void TestUMainListing::checkOnData()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15"});
    Startup start(folder);
    // A is checked beforehand to show that check_on_data replaces the marks and does not add to
    // them. Of 0,12,99 only 12 belongs to an item, so check_str is built again as 0,12 and the
    // unknown 99 is dropped.
    Main_Form->kanri_CB->SetChecked(0, true);
    Main_Form->check_on_data("0,12,99");
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B", "C"}));
    QCOMPARE(check_str, QString("0,12"));
    // Every field is read, however many, and a field that is no number names no item.
    QString many = "0";
    // Forty numbers without an item stand before the 15, so C gets its mark only if the line is
    // read to its last field.
    for (int i = 100; i < 140; ++i)
        many += "," + QString::number(i);
    Main_Form->check_on_data(many + ",x,15");
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", "[x] C"}));
    QCOMPARE(check_str, QString("0,15"));
}

namespace {

// Each record is a header, a tag line with the item numbers, the text and then any detail lines.
// The header carries the record number, the done flag, the deleted flag and the date. Record 1
// belongs to A, 2 to A and B, 3 to B and 4 to no item; 2 is done and 3 is deleted. The tests'
// expected rows follow from this spread.
void writeRequirements(Folder &folder)
{
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15", "[Youken_No]", "4"});
    folder.write("Data1", {H + ",1,0,0,2024/01/01", "0,10", "one", H + ",2,1,0,2024/01/01", "0,10,12", "two", "detail",
                           H + ",3,0,1,2024/01/01", "0,12", "three", H + ",4,0,0,2024/01/01", "0", "four"});
}

} // namespace

void TestUMainListing::listButtons()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    ui::CheckListBox *list = Select_Form->Select_CB;
    // The check box and Rep_No start from values a listing has to reset, so the comparisons after
    // the click cannot pass by chance.
    Select_Form->only_cb->setChecked(true);
    Rep_No = 3;
    // With nothing checked neither button filters by item, so even record 4, which has none, is
    // listed.
    click(Main_Form->Or_Select_btn);
    QVERIFY(!Select_Form->only_cb->isChecked());
    QCOMPARE(rows(list, true), (QStringList{"one", "[x] two", "<削除>three", "four"}));
    // Black goes with a listing by the buttons; the listing of a single item is shown in blue.
    QCOMPARE(list->TextColor(), QColor(Qt::black));
    QCOMPARE(Rep_No, 0);
    // The right button leaves out only the done record 2. Record 3 is deleted but not done, so it
    // stays, with its prefix.
    click(Main_Form->And_Select_btn, Qt::RightButton); // without the done ones
    QCOMPARE(rows(list), (QStringList{"one", "<削除>three", "four"}));
    QVERIFY(And_flag && off_flag);

    // With 10 and 12 checked, the and listing keeps only record 2, which has both, and the left
    // button lets the done one in again. The or listing takes 1, 2 and 3 and leaves out 4.
    clickRow(Main_Form->kanri_CB, 0, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box);
    click(Main_Form->And_Select_btn);
    QCOMPARE(rows(list), QStringList{"two"});
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(list), (QStringList{"one", "two", "<削除>three"}));
    // A listing by the buttons is of no single item, so check_0 holds 0 and not an item number.
    QCOMPARE(check_0, 0);
}

void TestUMainListing::listingOneItem()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    // Text is put into the input window first, because listing an item must empty both fields.
    Input_Form->youken_in->setText("typed");
    Input_Form->Memo1->setPlainText("details");
    clickRow(Main_Form->kanri_CB, 1);
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"two", "<削除>three"}));
    QCOMPARE(Select_Form->Select_CB->TextColor(), QColor(Qt::blue));
    QCOMPARE(Main_Form->kanri_in->text(), QString("B"));
    QCOMPARE(Input_Form->youken_in->text(), QString());
    QCOMPARE(Input_Form->Memo1->toPlainText(), QString());
    QCOMPARE(check_0, 12);
    QCOMPARE(check_str, QString("0")); // the checks are not touched

    // A click on a check box toggles it and does not list.
    Select_Form->Select_Clear();
    clickRow(Main_Form->kanri_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
    QCOMPARE(check_str, QString("0,10"));
    // A key lists the selected row.
    typeKey(Main_Form->kanri_CB, Qt::Key_Up);
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), 0);
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"one", "two"}));
}

void TestUMainListing::rightClickOpensMenuAndLists()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    // The click lands in the middle of the list, and the menu must open at that very point, in
    // screen coordinates.
    click(Main_Form->kanri_CB->viewport(), Qt::RightButton); // no row selected: only the menu
    QVERIFY(Main_Form->PopupMenu1->isVisible());
    const QPoint at = Main_Form->kanri_CB->viewport()->mapToGlobal(Main_Form->kanri_CB->viewport()->rect().center());
    QCOMPARE(Main_Form->PopupMenu1->pos(), at);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
    // Hidden again so that the next visibility check proves a new opening and not the old menu.
    Main_Form->PopupMenu1->hide();
    Main_Form->kanri_CB->SetItemIndex(2);
    // The click is on A, yet the item listed is the selected C: check_0 becomes 15 and not 10.
    clickRow(Main_Form->kanri_CB, 0, Qt::RightButton); // a right click does not change the selected row
    QVERIFY(Main_Form->PopupMenu1->isVisible());
    Main_Form->PopupMenu1->hide();
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), 2);
    QCOMPARE(check_0, 15);
}

void TestUMainListing::menuKeysOpenTheMenuAtTheSelectedRow()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    ui::CheckListBox *list = Main_Form->kanri_CB;
    // Both the Menu key and Shift+F10 have to open the menu, and neither may list the selected
    // row.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        list->SetItemIndex(1);
        list->setFocus();
        QTest::keyPress(list, key, modifiers);
        // The release is sent to the list although the menu is open by then, so the empty count
        // below covers both halves of the key.
        QTest::keyRelease(list, key, modifiers);
        QVERIFY(Main_Form->PopupMenu1->isVisible());
        // Without a pointer position the menu is placed by the row: its corner goes to the bottom
        // left of row 1, which leaves the row itself visible.
        const QRect row = list->visualRect(list->model()->index(1, 0));
        QCOMPARE(Main_Form->PopupMenu1->pos(), list->viewport()->mapToGlobal(row.bottomLeft()));
        QCOMPARE(Select_Form->Select_CB->Count(), 0); // the key lists nothing
        Main_Form->PopupMenu1->hide();
    }
    // F10 alone is no menu key.
    typeKey(list, Qt::Key_F10);
    QVERIFY(!Main_Form->PopupMenu1->isVisible());
    // Its commands are reached with the keyboard too.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Menu);
    QTRY_VERIFY(Main_Form->PopupMenu1->isVisible());
    for (int i = 0; i < 2; ++i) // Font, then チェッククリア
        QTest::keyClick(Main_Form->PopupMenu1, Qt::Key_Down);
    // The mark is set while the menu is open. Only the command chosen with Return can clear it
    // again, which shows that the keys reached the right entry.
    list->SetChecked(0, true);
    QTest::keyClick(Main_Form->PopupMenu1, Qt::Key_Return);
    QTRY_VERIFY(!list->Checked(0));
}

// While only_cb is checked a click on a row selects it without listing. The Down key then moves
// from the clicked A to B and lists B, so the selection did follow the click.
void TestUMainListing::tagUpdateModeClickDoesNotList()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    Select_Form->only_cb->setChecked(true);
    clickRow(Main_Form->kanri_CB, 0);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
    typeKey(Main_Form->kanri_CB, Qt::Key_Down); // a key lists all the same
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"two", "<削除>three"}));
}

void TestUMainListing::checkClear()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    clickRow(Main_Form->kanri_CB, 0, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 2, Qt::LeftButton, On::Box);
    // The command has to reset more than the visible marks: check_str and the table are compared
    // too, since a stale number there would still filter listings and tag new records.
    fromMenu(Main_Form->pop_check_off);
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", "C"}));
    QCOMPARE(check_str, QString("0")); // a store now carries no item
    QCOMPARE(kensaku_tbl_last, 1);
}

void TestUMainListing::archiveCommand()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    click(Main_Form->Or_Select_btn);
    // Answering no must leave everything alone: no Delete1 appears and the four rows stay.
    folder.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(folder.boxes.confirms, QStringList{"削除(分離)していいですか"});
    QVERIFY(!QFile::exists(folder.path("Delete1")));
    QCOMPARE(Select_Form->Select_CB->Count(), 4);

    folder.boxes.confirmAnswer = true;
    fromMenu(Main_Form->pop_del_check);
    // Only the done record 2 moves, along with its detail line. Record 3 has the deleted flag but
    // is not done, so it stays in Data1; the done flag alone decides.
    QCOMPARE(folder.read("Delete1"), cp932({H + ",2,1,0,2024/01/01", "0,10,12", "two", "detail"}));
    QCOMPARE(folder.read("Data1"), cp932({H + ",1,0,0,2024/01/01", "0,10", "one", H + ",3,0,1,2024/01/01", "0,12",
                                          "three", H + ",4,0,0,2024/01/01", "0", "four"}));
    QCOMPARE(logLines().value(0), QString("削除(分離)完了 1件"));
    // The rows were read from Data1 as it was before the split, so the list is emptied and not
    // left showing a record that has moved.
    QCOMPARE(Select_Form->Select_CB->Count(), 0);

    // Nothing done: the archive stays, the log says 0.
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(logLines().value(0), QString("削除(分離)完了 0件"));
    QCOMPARE(folder.read("Delete1"), cp932({H + ",2,1,0,2024/01/01", "0,10,12", "two", "detail"}));
}

void TestUMainListing::archiveWhileBrowsingIsRefused()
{
    Folder folder;
    writeRequirements(folder);
    // Record 9 is done, so an archive run on data_file, which is Delete1 while browsing, would
    // pick it. The bytes compared at the end show that it was left alone.
    folder.write("Delete1", {H + ",9,1,0,2023/01/01", "0", "nine"});
    Startup start(folder);
    fromMenu(Main_Form->pop_del_show);
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(folder.boxes.messages, QStringList{"削除分を閲覧中は分離できません。追加変更したい場合は再起動する事"});
    QCOMPARE(folder.boxes.confirms, QStringList{"削除分を閲覧しますか"}); // refused before it asks
    QCOMPARE(folder.read("Delete1"), cp932({H + ",9,1,0,2023/01/01", "0", "nine"}));
}

void TestUMainListing::browseCommand()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    // The question comes before the look for the file. Without Delete1 the command ends in a
    // message, and neither data_file nor eturan_flag may have changed.
    fromMenu(Main_Form->pop_del_show);
    QCOMPARE(folder.boxes.confirms, QStringList{"削除分を閲覧しますか"});
    QCOMPARE(folder.boxes.messages, QStringList{"削除分が存在しません"});
    QCOMPARE(data_file, folder.path("Data1"));
    QVERIFY(!eturan_flag);

    // Delete1 appears while the program is running, so the command has to look for it anew each
    // time.
    folder.write("Delete1", {H + ",9,1,0,2023/01/01", "0", "nine"});
    folder.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_del_show);
    QVERIFY(!eturan_flag);
    folder.boxes.confirmAnswer = true;
    fromMenu(Main_Form->pop_del_show);
    QVERIFY(eturan_flag);
    QCOMPARE(data_file, folder.path("Delete1"));
    QCOMPARE(logLines().value(0), QString("閲覧のみ可能　追加変更したい場合は再起動する事"));
    // Browsing is for reading only, hence both input fields are disabled.
    QVERIFY(!Input_Form->youken_in->isEnabled());
    QVERIFY(!Input_Form->Memo1->isEnabled());
    // The same button now reads from Delete1: record 9 is listed, and none of the four in Data1.
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB, true), QStringList{"[x] nine"});
}

void TestUMainListing::dialogKeyReleaseDoesNotList()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    Main_Form->kanri_CB->SetItemIndex(0);
    Main_Form->kanri_CB->setFocus();
    // The key that confirmed a dialog is released over the list: its press never reached the list.
    QTest::keyRelease(Main_Form->kanri_CB, Qt::Key_Return);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
    // With its press the same key does list: A has the two records one and two. This shows that
    // the empty list above is due to the missing press.
    QTest::keyPress(Main_Form->kanri_CB, Qt::Key_Return);
    QTest::keyRelease(Main_Form->kanri_CB, Qt::Key_Return);
    QCOMPARE(Select_Form->Select_CB->Count(), 2);
}

namespace {

// Collects the settings and both data files by name, so that one comparison shows whether any of
// them changed.
QMap<QString, QByteArray> allFiles(Folder &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        files[name] = folder.read(name);
    return files;
}

} // namespace

void TestUMainListing::searchCommand()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    // Taken after Startup, so that only writes made by the searches themselves can show up in the
    // final comparison.
    const auto before = allFiles(folder);
    QStringList commands;
    for (const QAction *a : Main_Form->PopupMenu1->actions())
        commands << a->text();
    // The commands that take changes back follow the search, the commands to other programs' files follow
    // them, and the due dates' commands follow those.
    QCOMPARE(commands, (QStringList{"Font", "チェッククリア", "済分削除", "削除分閲覧", "検索...", "元に戻す",
                                    "やり直し", "バックアップから復元...", "書き出し...", "印刷...", "読み込み...",
                                    "期限一覧", "並べ替え", "ログオン時に起動"}));
    Select_Form->only_cb->setChecked(true);
    // Checks B, number 12. Record 1 is tagged with 10 alone, so finding it below proves that the
    // search does not go by the marks.
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box); // checks narrow nothing

    // Full-width capitals find the plain small one: the search ignores case and width, unlike the
    // comparison of item names. The log line repeats the words as typed.
    folder.boxes.askAnswer = "ＯＮＥ";
    fromMenu(Main_Form->pop_search);
    // Records the text the question was opened with: empty for the first search, the previous
    // words after that.
    QCOMPARE(folder.boxes.asked, QStringList{""});
    QCOMPARE(rows(Select_Form->Select_CB), QStringList{"one"});
    QCOMPARE(logLines().value(0), QString("検索:ＯＮＥ 1件"));
    QVERIFY(!Select_Form->only_cb->isChecked());
    QCOMPARE(Rep_No, 0);
    clickRow(Select_Form->Select_CB, 0); // a found row opens with a click
    QCOMPARE(Input_Form->youken_in->text(), QString("one"));
    QCOMPARE(Rep_No, 1);

    folder.boxes.askAnswer = "t"; // two, three: a deleted one keeps its prefix, a done one its mark
    fromMenu(Main_Form->pop_search);
    QCOMPARE(folder.boxes.asked.last(), QString("ＯＮＥ")); // the last search of the run
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] two", "<削除>three"}));
    QCOMPARE(logLines().value(0), QString("検索:t 2件"));
    // An answer without a value stands for cancel, which is not the same as an empty text: no
    // message appears and the two rows found before stay.
    folder.boxes.askAnswer.reset(); // cancelled: nothing happens
    fromMenu(Main_Form->pop_search);
    QCOMPARE(rows(Select_Form->Select_CB).size(), 2);
    QCOMPARE(allFiles(folder), before); // a search writes nothing
}

void TestUMainListing::searchFromEveryWindow()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    folder.boxes.askAnswer = "four";
    // The list type is spelled out because the four windows have different classes, and a plain
    // braced list of their pointers would not compile.
    for (ui::Form *w : std::initializer_list<ui::Form *>{Main_Form, Alog, Input_Form, Select_Form}) {
        // Emptied before each round so that the row found belongs to this window's key and not to
        // the round before.
        Select_Form->Select_Clear();
        w->activateWindow();
        // Shortcuts go to the active window, so the key waits until this one has become active.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(rows(Select_Form->Select_CB), QStringList{"four"});
    }
    // One question for each window, so no key press opened the search twice.
    QCOMPARE(folder.boxes.asked.size(), 4);
}

// Blanks of both widths count as no words at all. The euro sign is not in the code page of the
// files, so no record could contain it, and the message names the character.
void TestUMainListing::searchRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing but spaces") << " 　 " << "検索する言葉を入力してください";
    QTest::newRow("a character no file can hold") << "one €" << "ファイルに保存できない文字は検索できません:€";
}

void TestUMainListing::searchRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    // The list is filled first, so that a refusal which emptied it would be noticed.
    click(Main_Form->Or_Select_btn);
    folder.boxes.askAnswer = typed;
    Main_Form->pop_searchClick();
    QCOMPARE(folder.boxes.messages, QStringList{message});
    QCOMPARE(Select_Form->Select_CB->Count(), 4); // the list stays
}

void TestUMainListing::searchWhileBrowsing()
{
    Folder folder;
    writeRequirements(folder);
    folder.write("Delete1", {H + ",9,1,0,2023/01/01", "0", "one archived"});
    Startup start(folder);
    fromMenu(Main_Form->pop_del_show);
    // The word also matches record 1 in Data1, so finding only the archived record shows that the
    // search reads the file being browsed.
    folder.boxes.askAnswer = "one";
    Main_Form->pop_searchClick();
    QCOMPARE(rows(Select_Form->Select_CB, true), QStringList{"[x] one archived"});
}

// The real dialog, confirmed with the Return key: the release of that key reaches the list under the
// dialog, which must not list its selected item over the search result.
void TestUMainListing::searchDialogKeysActOnce()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    // Messages and errors are still recorded. The places left empty let the real dialogs open,
    // which this test needs for the search question.
    ui::SetDialogHooksForTests({[&](const QString &t) { folder.boxes.messages << t; },
                                {},
                                [&](const QString &t) { folder.boxes.errors << t; },
                                {}});
    Main_Form->kanri_CB->SetItemIndex(0);
    Main_Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Main_Form));
    Main_Form->kanri_CB->setFocus();
    QVERIFY(Main_Form->kanri_CB->hasFocus());
    bool typed = false;
    // Has to be queued before the key is sent: the dialog runs its own event loop inside that
    // call, and only a timer gets to act while it is open.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        // Leaving early keeps typed at false, so a missing dialog shows up as a failure below.
        if (!dialog || !QTest::qWaitForWindowActive(dialog))
            return;
        auto *field = dialog->findChild<QLineEdit *>();
        field->setText("four");
        // Only the press is sent, and it is enough to confirm the dialog. The release follows by
        // hand once the dialog has closed, as it would with a real key.
        QTest::keyPress(field, Qt::Key_Return);
        typed = true;
    });
    QTest::keyClick(Main_Form->kanri_CB, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(typed);
    // The release goes to whatever has the focus now and then to the list itself, so the list gets
    // it in any case. If it acted on it, the selected A would put one and two in place of four.
    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : Main_Form->kanri_CB, Qt::Key_Return);
    QTest::keyRelease(Main_Form->kanri_CB, Qt::Key_Return);
    QCOMPARE(rows(Select_Form->Select_CB), QStringList{"four"});
    QCOMPARE(logLines().value(0), QString("検索:four 1件"));
    QVERIFY(folder.boxes.errors.isEmpty());
}

QTEST_MAIN(TestUMainListing)
#include "tst_UMainListing.moc"
