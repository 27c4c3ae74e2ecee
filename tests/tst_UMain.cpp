#include "Fixture.h"

#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Errors.h"
#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/Memo.h"

#include <QTest>

using namespace fixture;

namespace {

QStringList rows(const ui::ListBox *list)
{
    QStringList r;
    for (int i = 0; i < list->Count(); ++i)
        r << list->Item(i);
    return r;
}

QPoint place(const ui::Form *f) { return {f->Left(), f->Top()}; }

} // namespace

class TestUMain : public QObject {
    Q_OBJECT
private slots:
    void firstStartWithNoFiles();
    void windowsAndControlsAsDesigned();
    void settingsLoaded();
    void missingCounterIsNoDamage();
    void damagedItemSections_data();
    void damagedItemSections();
    void positions_data();
    void positions();
    void shortPositionSectionStopsCreation();
    void closeSavesPositionsAndNextStartRestoresThem();
    void closeKeepsTheRestOfTheFile();
    void failedPositionSaveLeavesTheFile();
    void laterActivationOnlyAppliesTheFont();
    void hints();
    void buttonsIgnoreTheKeyboard();
};

void TestUMain::firstStartWithNoFiles()
{
    Folder folder;
    Startup start(folder);
    QCOMPARE(Main_Form->kanri_CB->Count(), 0);
    QVERIFY(Alog->isVisible());
    QCOMPARE(Alog->Msg_LB->Count(), 0); // no "Font:" line without a font
    QCOMPARE(Font_name, QString());
    QCOMPARE(check_str, QString("0"));
    QCOMPARE(kugiri_len, 9);
    QCOMPARE(Kanri_file, folder.path("Kanri1"));
    QCOMPARE(data_file, folder.path("Data1"));
    QCOMPARE(delete_file, folder.path("Delete1"));
    for (const ui::Form *f : {static_cast<ui::Form *>(Main_Form), static_cast<ui::Form *>(Alog),
                              static_cast<ui::Form *>(Input_Form), static_cast<ui::Form *>(Select_Form)})
        QCOMPARE(place(f), QPoint(0, 0));
    QVERIFY(Input_Form->isVisible());
    QVERIFY(Select_Form->isVisible());
    QVERIFY(!QFile::exists(folder.path("Kanri1"))); // reading creates nothing
    QVERIFY(folder.boxes.messages.isEmpty());
    QVERIFY(folder.boxes.errors.isEmpty());
    Kanri_CheckWritable();
}

void TestUMain::windowsAndControlsAsDesigned()
{
    Folder folder;
    Startup start(folder);
    QCOMPARE(Main_Form->windowTitle(), QString("Velm 管理"));
    QCOMPARE(Alog->windowTitle(), QString("Message LOG"));
    QCOMPARE(Input_Form->windowTitle(), QString("要件入力"));
    QCOMPARE(Select_Form->windowTitle(), QString("選択項目"));
    QCOMPARE(Main_Form->size(), QSize(233, 493));
    QCOMPARE(Alog->size(), QSize(505, 132));
    QCOMPARE(Input_Form->size(), QSize(388, 268));
    QCOMPARE(Select_Form->size(), QSize(393, 494));
    QCOMPARE(Main_Form->kanri_CB->geometry(), QRect(7, 39, 217, 369));
    QCOMPARE(Main_Form->kanri_CB->RowHeight(), 14);
    QCOMPARE(Select_Form->Select_CB->RowHeight(), 13);
    QCOMPARE(Main_Form->Or_Select_btn->text(), QString("一覧or"));
    QCOMPARE(Main_Form->And_Select_btn->text(), QString("一覧and"));
    QCOMPARE(Main_Form->msg_lbl->text(), QString(">Message"));
    QCOMPARE(Main_Form->kanri_CB->font().family(), QString("Meiryo UI"));
    QCOMPARE(Main_Form->msg_lbl->font().family(), QString("Tahoma"));
    QCOMPARE(Input_Form->Memo1->toPlainText(), QString()); // the design text is gone
    QCOMPARE(Input_Form->msg_lbl->text(), QString(">Message"));
    QCOMPARE(Select_Form->msg_lbl->text(), QString(">Message"));
}

void TestUMain::settingsLoaded()
{
    Folder folder;
    folder.write("Kanri1", {"[Font]", "IPAGothic", "Other", "[No]", "13", "99", "[Kanri]", "仕事", "家庭", "買い物",
                            "[Kanri_No]", "10", "12", "11"});
    Startup start(folder);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事", "家庭", "買い物"}));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!Main_Form->kanri_CB->Checked(i));
    QCOMPARE(Font_name, QString("IPAGothic")); // only line 1
    for (QWidget *w : {static_cast<QWidget *>(Main_Form->kanri_CB), static_cast<QWidget *>(Main_Form->kanri_in),
                       static_cast<QWidget *>(Input_Form->youken_in), static_cast<QWidget *>(Input_Form->Memo1),
                       static_cast<QWidget *>(Select_Form->Select_CB)})
        QCOMPARE(w->font().family(), QString("IPAGothic"));
    QCOMPARE(Input_Form->Label1->font().family(), QString("Meiryo UI")); // labels keep theirs
    QCOMPARE(Alog->Msg_LB->Count(), 1);
    QVERIFY(Alog->Msg_LB->Item(0).endsWith(":Font:IPAGothic"));
    QVERIFY(folder.boxes.messages.isEmpty());
}

void TestUMain::missingCounterIsNoDamage()
{
    // The counter is not observable until an item is added; here: no damage, items shown.
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "57"});
    Startup start(folder);
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"A"});
    QVERIFY(Kanri_damage.isEmpty());
}

void TestUMain::damagedItemSections_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("named"); // what the message names

    QTest::newRow("counter not a number") << QStringList{"[No]", "x1", "[Kanri]", "A", "[Kanri_No]", "10"}
                                          << QStringList{"A"} << "[No] の 1 行目";
    QTest::newRow("item number not a number")
        << QStringList{"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "1x", "12"} << QStringList{"A"}
        << "[Kanri_No] の 2 行目";
    QTest::newRow("more names than numbers") << QStringList{"[Kanri]", "A", "B", "[Kanri_No]", "10"}
                                             << QStringList{"A"} << "[Kanri] (2 行) と [Kanri_No] (1 行)";
    QTest::newRow("more numbers than names") << QStringList{"[Kanri]", "A", "[Kanri_No]", "10", "11"}
                                             << QStringList{"A"} << "[Kanri] (1 行) と [Kanri_No] (2 行)";
}

void TestUMain::damagedItemSections()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, shown);
    QFETCH(QString, named);
    Folder folder;
    file << "[Form_xy]" << "5,6" << "0,0" << "0,0" << "0,0";
    folder.write("Kanri1", file);
    const QByteArray before = folder.read("Kanri1");
    {
        Startup start(folder);
        QCOMPARE(rows(Main_Form->kanri_CB), shown);
        QCOMPARE(place(Main_Form), QPoint(5, 6)); // the rest of the start-up still happens
        QCOMPARE(folder.boxes.messages.size(), 1);
        QVERIFY2(folder.boxes.messages[0].contains(named), qPrintable(folder.boxes.messages[0]));
        QVERIFY(folder.boxes.messages[0].contains(folder.path("Kanri1")));
        try {
            Kanri_CheckWritable();
            QFAIL("item list writable although damaged");
        } catch (const os::Error &e) {
            QCOMPARE(e.message(), folder.boxes.messages[0]);
        }
        Main_Form->close();
    }
    // The close rewrites positions only; every item line stays.
    const QByteArray after = folder.read("Kanri1");
    QCOMPARE(after.left(after.indexOf("[Form_xy]")), before.left(before.indexOf("[Form_xy]")));
}

void TestUMain::positions_data()
{
    QTest::addColumn<QStringList>("section");
    QTest::addColumn<QList<QPoint>>("places"); // main, log, input, selection

    QTest::newRow("four lines") << QStringList{"120,-8", "600,0", "240,10", "-640,40"}
                                << QList<QPoint>{{120, -8}, {600, 0}, {240, 10}, {-640, 40}};
    QTest::newRow("missing and bad fields read as 0") << QStringList{"100", "abc,20", ",", "7,x"}
                                                      << QList<QPoint>{{100, 0}, {0, 20}, {0, 0}, {7, 0}};
    QTest::newRow("lines after the fourth ignored") << QStringList{"1,2", "3,4", "5,6", "7,8", "bad", "9,9"}
                                                    << QList<QPoint>{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    QTest::newRow("no lines: all at 0") << QStringList{} << QList<QPoint>{{0, 0}, {0, 0}, {0, 0}, {0, 0}};
}

void TestUMain::positions()
{
    QFETCH(QStringList, section);
    QFETCH(QList<QPoint>, places);
    Folder folder;
    folder.write("Kanri1", QStringList{"[Form_xy]"} + section);
    Startup start(folder);
    QCOMPARE(place(Main_Form), places[0]);
    QCOMPARE(place(Alog), places[1]);
    QCOMPARE(place(Input_Form), places[2]);
    QCOMPARE(place(Select_Form), places[3]);
    QVERIFY(folder.boxes.errors.isEmpty());
}

void TestUMain::shortPositionSectionStopsCreation()
{
    Folder folder;
    folder.write("Kanri1", {"[Form_xy]", "50,60", "70,80"});
    Startup start(folder);
    QCOMPARE(folder.boxes.errors.size(), 1);
    QVERIFY(folder.boxes.errors[0].contains("(2)"));
    QCOMPARE(form_xy[main_xy][xa], 50);
    QCOMPARE(form_xy[alog_xy][ya], 80);
    QCOMPARE(place(Main_Form), QPoint(0, 0)); // not moved
    QCOMPARE(place(Alog), QPoint(70, 80));
    QCOMPARE(place(Input_Form), QPoint(0, 0));
    QVERIFY(Select_Form->isVisible()); // start-up goes on with the next window
}

void TestUMain::closeSavesPositionsAndNextStartRestoresThem()
{
    Folder folder;
    {
        Startup start(folder);
        Main_Form->move(30, 40);
        Alog->move(640, 40);
        Input_Form->move(300, 5);
        Select_Form->move(-640, 300);
        Select_Form->close(); // hidden windows report their last place
        QVERIFY(!Select_Form->isVisible());
        Main_Form->close();
        QVERIFY(folder.boxes.errors.isEmpty());
    }
    QCOMPARE(folder.read("Kanri1"), cp932({"[Form_xy]", "30,40", "640,40", "300,5", "-640,300"}));
    Startup again(folder);
    QCOMPARE(place(Main_Form), QPoint(30, 40));
    QCOMPARE(place(Alog), QPoint(640, 40));
    QCOMPARE(place(Input_Form), QPoint(300, 5));
    QCOMPARE(place(Select_Form), QPoint(-640, 300));
    QVERIFY(Select_Form->isVisible());
}

void TestUMain::closeKeepsTheRestOfTheFile()
{
    Folder folder;
    folder.write("Kanri1", {"note", "[Kanri]", "仕事", "[Form_xy]", "1,1", "2,2", "3,3", "4,4", "[Kanri_No]", "10"});
    {
        Startup start(folder);
        Main_Form->close();
    }
    QCOMPARE(folder.read("Kanri1"),
             cp932({"note", "[Kanri]", "仕事", "[Form_xy]", "1,1", "2,2", "3,3", "4,4", "[Kanri_No]", "10"}));
}

void TestUMain::failedPositionSaveLeavesTheFile()
{
    Folder folder;
    const QByteArray garbage("[Kanri]\r\n\x80\xFF\r\n[Kanri_No]\r\n10\r\n", 27);
    writeFile(folder.path("Kanri1"), garbage);
    {
        Startup start(folder);
        Main_Form->move(9, 9);
        Main_Form->close();
        QCOMPARE(folder.boxes.errors.size(), 1);
    }
    QCOMPARE(folder.read("Kanri1"), garbage);
}

void TestUMain::laterActivationOnlyAppliesTheFont()
{
    Folder folder;
    folder.write("Kanri1", {"[Font]", "IPAGothic", "[Form_xy]", "0,0", "10,10", "0,0", "0,0"});
    Startup start(folder);
    QCOMPARE(Alog->Msg_LB->Count(), 1);
    Alog->move(200, 200);
    Alog->close();
    Main_Form->kanri_CB->setFont(QFont("Tahoma"));
    Input_Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Input_Form));
    Main_Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Main_Form));
    QCOMPARE(Main_Form->kanri_CB->font().family(), QString("IPAGothic"));
    QCOMPARE(Alog->Msg_LB->Count(), 1); // nothing logged again
    QVERIFY(!Alog->isVisible());        // not shown again
    QCOMPARE(place(Alog), QPoint(200, 200));
}

void TestUMain::hints()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10"});
    Startup start(folder);
    auto hintAfterMoveOver = [](QWidget *w) {
        moveOver(w, {3, 3});
        return Main_Form->msg_lbl->text();
    };
    QCOMPARE(hintAfterMoveOver(Main_Form->Label1), QString(">Message")); // labels leave it
    QCOMPARE(hintAfterMoveOver(Main_Form->kanri_btn), QString("右ボタン→変更"));
    QCOMPARE(hintAfterMoveOver(Main_Form->Ido_btn), QString("checkした物を選択された物の前に移動"));
    QCOMPARE(hintAfterMoveOver(Main_Form->Or_Select_btn), QString("右ボタン→check非表示"));
    QCOMPARE(hintAfterMoveOver(Main_Form->And_Select_btn), QString("右ボタン→check非表示"));
    QCOMPARE(hintAfterMoveOver(Main_Form->kanri_CB->viewport()), QString("右ボタン→Menu"));
    QCOMPARE(hintAfterMoveOver(Main_Form->del_btn), QString("削除する項目を選択　"));
    Main_Form->kanri_CB->SetItemIndex(0);
    delZ_No = 12;
    QCOMPARE(hintAfterMoveOver(Main_Form->del_btn), QString("選択されている項目を削除 右ボタン→削除復活"));
    QCOMPARE(hintAfterMoveOver(Main_Form->kanri_in), QString("選択されている項目を削除 右ボタン→削除復活"));
    moveOver(Main_Form, {200, 480}); // the bare window
    QCOMPARE(Main_Form->msg_lbl->text(), QString());

    moveOver(Input_Form, {200, 250});
    QCOMPARE(Input_Form->msg_lbl->text(), QString());
    moveOver(Select_Form, {300, 480});
    QCOMPARE(Select_Form->msg_lbl->text(), QString());
}

void TestUMain::buttonsIgnoreTheKeyboard()
{
    Folder folder;
    Startup start(folder);
    int ups = 0;
    QObject::connect(Main_Form->kanri_btn, &ui::Button::mouseUp, [&] { ++ups; });
    QObject::connect(Main_Form->kanri_btn, &QPushButton::clicked, [&] { ++ups; });
    Main_Form->kanri_btn->setFocus();
    QTest::keyClick(Main_Form->kanri_btn, Qt::Key_Space);
    QTest::keyClick(Main_Form->kanri_btn, Qt::Key_Return);
    QCOMPARE(ups, 0);
    QTest::mouseClick(Main_Form->kanri_btn, Qt::RightButton);
    QCOMPARE(ups, 1); // a release of any button
}

QTEST_MAIN(TestUMain)
#include "tst_UMain.moc"
