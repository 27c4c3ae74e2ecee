// The management item commands: add, rename, delete and restore, move, and their refusals.
#include "Fixture.h"

#include "UMain.h"
#include "USelect.h"

#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Label.h"

#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fixture;

// Drives the item commands through the main window's own widgets and compares the rows of
// kanri_CB, the bytes of Kanri1 and the box or log line that answers. Kanri1 pairs the names under
// [Kanri] with the numbers under [Kanri_No] by position, and [No] holds the next number to hand
// out. A test that needs its own Kanri1 writes it before Startup is constructed on the Folder. A
// refused command must leave both the file and the list as they were, so the refusal tests keep a
// copy of the bytes from before.
class TestUMainItems : public QObject {
    Q_OBJECT
private slots:
    void firstItemOnAnEmptyList();
    void addAndRenameRefusals_data();
    void addAndRenameRefusals();
    void renameKeepsCheckSelectionAndNumber();
    void itemNamesTakeTheStoredForms();
    void deleteAndRestore();
    void move_data();
    void move();
    void damagedSettingsRefuseItemWrites();
    void fullListRefusesAdd();
    void counterAtTheLargestNumberRefusesAdd();
};

void TestUMainItems::firstItemOnAnEmptyList()
{
    // No Kanri1 is written here, so the first add has to create the whole file: the first item
    // gets 10 and [No] becomes 11.
    Folder folder;
    Startup start(folder);
    // A listing row and its table entry are planted so that the checks below can see the add empty
    // both.
    Select_Form->Select_CB->Add("stale");
    select_tbl.push_back({1, 0, 0});
    select_tbl_last = 1;
    addItem("仕事");
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "仕事", "[Kanri_No]", "10", "[No]", "11"}));
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"仕事"});
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), 0);
    QCOMPARE(Main_Form->kanri_in->text(), QString("仕事")); // the field keeps its text
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
    QCOMPARE(select_tbl_last, 0);
    // Names are compared whole and exactly: 仕事X only begins like an existing name. The five adds
    // use up 10 to 14, which leaves [No] at 15.
    addItem("仕事X");
    addItem("ｓ");
    addItem("S");
    addItem("s"); // differs from "S" only in case, from "ｓ" only in width: accepted
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事", "仕事X", "ｓ", "S", "s"}));
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "仕事", "仕事X", "ｓ", "S", "s", "[Kanri_No]", "10", "11", "12",
                                           "13", "14", "[No]", "15"}));
    QVERIFY(folder.boxes.messages.isEmpty());
}

// The button picks the command, left for add and right for rename; selected is the row set before
// the press, -1 for none. Each case breaks one rule only, so its message is certain to come from
// that rule.
void TestUMainItems::addAndRenameRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("message");
    QTest::newRow("add with an empty field") << "" << int(Qt::LeftButton) << -1 << "管理項目が入力されていない";
    QTest::newRow("rename with an empty field") << "" << int(Qt::RightButton) << 0 << "管理項目が入力されていない";
    QTest::newRow("add of a name the list has") << "B" << int(Qt::LeftButton) << -1 << "同じ管理項目が存在します";
    // The item itself counts as a holder of its name: row 0 is A, and renaming it to A is refused
    // as a duplicate.
    QTest::newRow("rename to its own name") << "A" << int(Qt::RightButton) << 0 << "同じ管理項目が存在します";
    QTest::newRow("rename without a selected row") << "Z" << int(Qt::RightButton) << -1 << "管理項目が選択されていない";
    QTest::newRow("name that reads as a section header")
        << "[Kanri]" << int(Qt::LeftButton) << -1
        << "管理項目の先頭に \"[\" は使えません (設定ファイルの見出しと区別できなくなります)";
    // The opening bracket alone is enough for the refusal; no closing one is needed.
    QTest::newRow("rename to a section header")
        << "[x" << int(Qt::RightButton) << 1
        << "管理項目の先頭に \"[\" は使えません (設定ファイルの見出しと区別できなくなります)";
}

void TestUMainItems::addAndRenameRefusals()
{
    QFETCH(QString, name);
    QFETCH(int, button);
    QFETCH(int, selected);
    QFETCH(QString, message);
    Folder folder;
    folder.write("Kanri1", items5());
    // Read before Startup, so the comparison at the end covers the start of the program as well as
    // the refused command.
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    Main_Form->kanri_CB->SetItemIndex(selected);
    addItem(name, Qt::MouseButton(button));
    QCOMPARE(folder.boxes.messages, QStringList{message});
    QCOMPARE(folder.read("Kanri1"), before);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "C", "D", "E"}));
}

// Row 1 is both checked and selected, and both must survive the new text. Its number 11 keeps its
// place and [No] stays at 15. Data records name items by number, so a rename that changed the
// number would cut the item off from its records.
void TestUMainItems::renameKeepsCheckSelectionAndNumber()
{
    Folder folder;
    folder.write("Kanri1", items5());
    Startup start(folder);
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->kanri_CB->SetItemIndex(1);
    addItem("び", Qt::RightButton);
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] び", "C", "D", "E"}));
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), 1);
    QCOMPARE(folder.read("Kanri1"),
             cp932({"[Kanri]", "A", "び", "C", "D", "E", "[Kanri_No]", "10", "11", "12", "13", "14", "[No]", "15"}));
}

// A name typed with a character that the code page holds under another code point is the name as stored:
// shown so, and the same name as one typed in the stored form.
void TestUMainItems::itemNamesTakeTheStoredForms()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "10時～12時", "[Kanri_No]", "10", "[No]", "11"});
    Startup start(folder);
    // U+301C, the wave dash, is stored in the code page as the character that reads back as ～, so
    // this is the name item 10 already has.
    addItem("10時\u301C12時");
    QCOMPARE(folder.boxes.messages, QStringList{"同じ管理項目が存在します"});
    // U+2212, the minus sign, comes back as the full-width －, and the row shows that form at once.
    // The item gets 11, since the refused add before it used up no number.
    addItem("A\u2212B");
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"10時～12時", "A－B"}));
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "10時～12時", "A－B", "[Kanri_No]", "10", "11", "[No]", "12"}));
}

void TestUMainItems::deleteAndRestore()
{
    Folder folder;
    folder.write("Kanri1", items5());
    Startup start(folder);
    // Moving the pointer over the button brings up its hint, which names the right button only
    // while a deleted item can be restored.
    auto hint = [] {
        moveOver(Main_Form->del_btn, {3, 3});
        return Main_Form->msg_lbl->text();
    };
    // Both refusals go to the log and not to a box, which is why the message list can still be
    // empty at the end. value(0) gives an empty string if nothing was logged, so the comparison
    // fails cleanly.
    click(Main_Form->del_btn); // nothing selected
    QCOMPARE(logLines().value(0), QString("削除する項目を選択してください"));
    click(Main_Form->del_btn, Qt::RightButton); // nothing remembered
    QCOMPARE(logLines().value(0), QString("削除復活するものがありません"));
    QCOMPARE(folder.read("Kanri1"), cp932(items5()));

    // Row 2 is C with number 12. Name and number must leave their sections together, or the items
    // after it would pair with the wrong numbers. [No] stays at 15, so 12 is not handed out again.
    Main_Form->kanri_CB->SetItemIndex(2);
    click(Main_Form->del_btn);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "D", "E"}));
    QCOMPARE(folder.read("Kanri1"),
             cp932({"[Kanri]", "A", "B", "D", "E", "[Kanri_No]", "10", "11", "13", "14", "[No]", "15"}));
    QCOMPARE(delZ_No, 12);
    // No row is selected after a delete: a second press at once is refused and the first item stays
    // restorable.
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), -1);
    QCOMPARE(Main_Form->msg_lbl->text(), QString("削除する項目を選択　 右ボタン→削除復活")); // the pointer not moved
    QCOMPARE(hint(), QString("削除する項目を選択　 右ボタン→削除復活"));
    click(Main_Form->del_btn);
    QCOMPARE(logLines().value(0), QString("削除する項目を選択してください"));
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "D", "E"}));
    QCOMPARE(delZ_No, 12);

    // The restore appends both name and number, so 12 now stands after 14: the numbers in
    // [Kanri_No] need not ascend.
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "D", "E", "C"})); // last, with its old number
    QCOMPARE(folder.read("Kanri1"),
             cp932({"[Kanri]", "A", "B", "D", "E", "C", "[Kanri_No]", "10", "11", "13", "14", "12", "[No]", "15"}));
    QCOMPARE(hint(), QString("削除する項目を選択　"));
    // The restore used up what was remembered, so a second one finds nothing and cannot add C
    // twice.
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("削除復活するものがありません"));

    // Two deletes, one restore: only the second comes back.
    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn);
    // The selection has to be set again because the delete before it cleared it. From A, B, D, E,
    // C the two deletes take A and then B, and the restore appends B; A is gone for good.
    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn);
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"D", "E", "C", "B"}));
    QVERIFY(folder.boxes.messages.isEmpty());
}

// The checked row moves to just before the selected one, in either direction: with D checked and B
// selected the result is A, D, B, C, and with A checked and C selected it is B, A, C, D. A list
// with a single entry in the last column marks a refusal, so a case that succeeds must have more
// than one name.
void TestUMainItems::move_data()
{
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("after"); // names, or the log line of a refusal
    QTest::newRow("D checked, B selected") << QList<int>{3} << 1 << QStringList{"A", "D", "B", "C"};
    QTest::newRow("A checked, C selected") << QList<int>{0} << 2 << QStringList{"B", "A", "C", "D"};
    QTest::newRow("no row selected") << QList<int>{0} << -1 << QStringList{"選択されていない"};
    QTest::newRow("two rows checked") << QList<int>{0, 2} << 1 << QStringList{"複数チェックされている"};
    QTest::newRow("no row checked") << QList<int>{} << 1 << QStringList{"checkされていない"};
    QTest::newRow("the checked row selected") << QList<int>{2} << 2 << QStringList{"同一行である"};
}

void TestUMainItems::move()
{
    QFETCH(QList<int>, checked);
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "D", "[Kanri_No]", "10", "11", "12", "13", "[No]", "14"});
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    // The marks are made by clicks on the boxes so that check_str follows them as in use. The
    // selected row is set afterwards, so the clicks have no say in it.
    for (int row : checked)
        clickRow(Main_Form->kanri_CB, row, Qt::LeftButton, On::Box);
    Main_Form->kanri_CB->SetItemIndex(selected);
    const QString tagsBefore = check_str;
    click(Main_Form->Ido_btn);
    // A refusal must keep the marks as well: check_str is still what the clicks made it.
    if (after.size() == 1) {
        QCOMPARE(logLines().value(0), after[0]);
        QCOMPARE(folder.read("Kanri1"), before);
        QCOMPARE(check_str, tagsBefore);
        return;
    }
    QCOMPARE(rows(Main_Form->kanri_CB, true), after); // nothing checked afterwards
    // The fixture numbers A to D from 10 to 13, so the expected number follows from the letter. A,
    // D, B, C must give 10, 13, 11, 12, which shows that each number travels with its name.
    QStringList numbers;
    for (const QString &name : after)
        numbers << QString::number(10 + name[0].unicode() - 'A');
    QCOMPARE(folder.read("Kanri1"),
             cp932(QStringList{"[Kanri]"} + after + QStringList{"[Kanri_No]"} + numbers + QStringList{"[No]", "14"}));
    QCOMPARE(check_str, QString("0")); // the tag line follows the marks at once
}

void TestUMainItems::damagedSettingsRefuseItemWrites()
{
    Folder folder;
    // The second number is no number, so the list shows only A although the file names B too.
    // Writing that short list back would lose B, hence each of the three commands has to refuse.
    folder.write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "x", "[No]", "12"});
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    // Drops whatever the start itself reported, so that the three errors counted below belong to
    // the three commands.
    folder.boxes.clear();
    addItem("C");
    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn);
    addItem("Z", Qt::RightButton);
    QCOMPARE(folder.boxes.errors.size(), 3);
    QVERIFY(folder.boxes.errors[0].contains("[Kanri_No] の 2 行目"));
    QCOMPARE(folder.read("Kanri1"), before);
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"A"});
}

void TestUMainItems::fullListRefusesAdd()
{
    Folder folder;
    QStringList names{"[Kanri]"}, numbers{"[Kanri_No]"};
    // Fills the list to its limit of 1001 with the numbers 10 to 1010, which makes 1011 the next
    // one.
    for (int i = 0; i < 1001; ++i)
        names << QString("item %1").arg(i), numbers << QString::number(10 + i);
    folder.write("Kanri1", names + numbers + QStringList{"[No]", "1011"});
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    addItem("one more");
    QCOMPARE(folder.boxes.messages, QStringList{"管理項目は 1001 個までです。使わない項目を削除してください"});
    QCOMPARE(folder.read("Kanri1"), before);
    // Every item checked: the tables have room for all of them.
    for (int i = 0; i < 1001; ++i)
        Main_Form->kanri_CB->SetChecked(i, true);
    // The marks were set from code and not by clicks, so the table and the tag line are rebuilt by
    // hand. Entries count from 1, so the last is kensaku_tbl[1001] with 10 + 1000 = 1010.
    // check_str starts with 0 and then has one comma before each of the 1001 numbers.
    Main_Form->Check_tbl_Set();
    QCOMPARE(kensaku_tbl_last, 1001);
    QCOMPARE(kensaku_tbl[1001], 1010);
    QCOMPARE(check_str.count(','), 1001);
}

void TestUMainItems::counterAtTheLargestNumberRefusesAdd()
{
    Folder folder;
    // The counter stands at the largest 32-bit int. Handing that number out would need a next one
    // that an int cannot hold, so the add is refused while the list still has room.
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "2147483646", "[No]", "2147483647"});
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    addItem("B");
    // The count is checked first because the next line indexes the message.
    QCOMPARE(folder.boxes.messages.size(), 1);
    QVERIFY2(folder.boxes.messages[0].contains("上限の 2147483647"), qPrintable(folder.boxes.messages[0]));
    QCOMPARE(folder.read("Kanri1"), before);
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"A"});
    // A restore hands out no number: it still works.
    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn);
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"A"});
}

QTEST_MAIN(TestUMainItems)
#include "tst_UMainItems.moc"
