#include "Fixture.h"
#include "FolderClaim.h"

#include "SettingsWatch.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/Paths.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/PopupMenu.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace fixture;

namespace {

QPoint place(const ui::Form *f) { return {f->Left(), f->Top()}; }

// The settings file as another program left it: item "beta" added with number 13, and a requirement stored.
const QStringList theirs{"[Kanri]", "A",  "B",  "C",    "beta", "[Kanri_No]",  "10",
                         "11",      "12", "13", "[No]", "14",   "[Youken_No]", "5"};

} // namespace

class TestUMain : public QObject {
    Q_OBJECT
private slots:
    void firstStartWithNoFiles();
    void firstStartSaysNothingOfAMissingSettingsFile();
    void firstItemOfAFirstStartMakesNoEmptyBackup();
    void windowsAndControlsAsDesigned();
    void settingsLoaded();
    void missingCounterIsNoDamage();
    void damagedItemSections_data();
    void damagedItemSections();
    void damagedSettingsFileSaidOnce_data();
    void damagedSettingsFileSaidOnce();
    void positions_data();
    void positions();
    void shortPositionSectionStopsCreation();
    void folderInPlaceOfTheSettingsFile();
    void closeSavesPositionsAndNextStartRestoresThem();
    void windowsOffEveryScreenComeOntoIt();
    void screenReaderNames();
    void closeKeepsTheRestOfTheFile();
    void failedPositionSaveLeavesTheFile();
    void laterActivationOnlyAppliesTheFont();
    void filesInTheUserDataFolder();
    void hints();
    void buttonsIgnoreTheKeyboard();

    void firstItemOnAnEmptyList();
    void addAndRenameRefusals_data();
    void addAndRenameRefusals();
    void renameKeepsCheckSelectionAndNumber();
    void itemNamesTakeTheStoredForms();
    void deleteAndRestore();
    void move_data();
    void move();
    void damagedSettingsRefuseItemWrites();
    void itemCommandOnSectionsAnotherWriterChanged_data();
    void itemCommandOnSectionsAnotherWriterChanged();
    void outsideChangeReloadsTheList();
    void oneProgramPerFolder();
#ifndef Q_OS_WIN // links, owners and modes as Unix has them
    void runtimeFilesAreNotReachedThroughLinks();
    void runtimeFolderThatCannotBeUsed();
#endif
    void folderThatCannotBeLocked();
    void fullListRefusesAdd();
    void counterAtTheLargestNumberRefusesAdd();
    void noTwoItemsShareANumber();
    void settingsFileGoneForAMomentKeepsTheMarks();
#ifndef Q_OS_WIN // files with several names are written in place on Unix only
    void interruptedWriteFinishedAtStart();
#endif
    void itemCommandOnAGoneSettingsFile_data();
    void itemCommandOnAGoneSettingsFile();
    void fontCommand();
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

    void closedWindowsComeBackWhenSomethingShowsInThem();
    void listsGrowWithTheirWindows_data();
    void listsGrowWithTheirWindows();
    void tabFollowsReadingOrder();
    void fontSizeKeptWhenNotTheDesignedOne();
    void fontSizeRead_data();
    void fontSizeRead();
};

void TestUMain::firstStartWithNoFiles()
{
    Folder folder;
    Startup start(folder);
    QCOMPARE(Main_Form->kanri_CB->Count(), 0);
    QVERIFY(Alog->isVisible());
    // Where to begin, and no "Font:" line without a font. (With a settings file, as in settingsLoaded, only
    // the "Font:" line.)
    QCOMPARE(logLines(), QStringList{"はじめに: 管理項目名を入れて「追加/変更」で追加。右ボタンで離すと2番目の動作"});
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
    QCOMPARE(Input_Form->size(), QSize(388, 324)); // 268 as designed, and the band of the date fields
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
                                          << QStringList{"A"} << "[No] の 1 行目: 'x1' は数値ではありません";
    QTest::newRow("counter too large") << QStringList{"[No]", "2147483648", "[Kanri]", "A", "[Kanri_No]", "10"}
                                       << QStringList{"A"} << "[No] の 1 行目: '2147483648' は大きすぎます";
    QTest::newRow("item number not a number") << QStringList{"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "1x", "12"}
                                              << QStringList{"A"} << "[Kanri_No] の 2 行目: '1x' は数値ではありません";
    QTest::newRow("item number too large")
        << QStringList{"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "99999999999", "12"} << QStringList{"A"}
        << "[Kanri_No] の 2 行目: '99999999999' は大きすぎます";
    QTest::newRow("more names than numbers") << QStringList{"[Kanri]", "A", "B", "[Kanri_No]", "10"} << QStringList{"A"}
                                             << "[Kanri] (2 行) と [Kanri_No] (1 行)";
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
        QVERIFY(folder.boxes.messages[0].contains(QDir::toNativeSeparators(folder.path("Kanri1"))));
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

void TestUMain::damagedSettingsFileSaidOnce_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("said"); // all in the one message
    QByteArray noise;
    for (int i = 0; i < 512; ++i)
        noise += char((i * 193 + 77) % 256);
    QTest::newRow("random bytes") << noise << QStringList{"読めないバイト"};
    QTest::newRow("text without any section header")
        << QByteArray("just some text\r\nmore\r\n") << QStringList{"見出しの行"};
    QTest::newRow("two damaged sections")
        << cp932({"[No]", "x1", "[Kanri]", "A", "[Kanri_No]", "10", "[Youken_No]", "x7"})
        << QStringList{"[No] の 1 行目", "[Youken_No]"};
}

// Whatever is wrong with the settings file is said in one message at start-up, naming the file, and the
// items are not written until it is mended.
void TestUMain::damagedSettingsFileSaidOnce()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, said);
    Folder folder;
    writeFile(folder.path("Kanri1"), file);
    Startup start(folder);
    QCOMPARE(folder.boxes.messages.size(), 1);
    const QString message = folder.boxes.messages[0];
    QVERIFY2(message.contains(QDir::toNativeSeparators(folder.path("Kanri1"))), qPrintable(message));
    for (const QString &part : said)
        QVERIFY2(message.contains(part), qPrintable(message));
    Main_Form->kanri_in->setText("new");
    click(Main_Form->kanri_btn);
    QCOMPARE(folder.read("Kanri1"), file);
    QCOMPARE(folder.boxes.errors.size(), 1);
}

void TestUMain::positions_data()
{
    QTest::addColumn<QStringList>("section");
    QTest::addColumn<QList<QPoint>>("places"); // main, log, input, selection

    QTest::newRow("four lines") << QStringList{"120,-8", "600,0", "240,10", "-300,40"}
                                << QList<QPoint>{{120, -8}, {600, 0}, {240, 10}, {-300, 40}};
    // A title bar with a handle's width on the screen keeps its place exactly.
    QTest::newRow("title bars just on the screen") << QStringList{"-193,-10", "760,300", "0,590", "-100,0"}
                                                   << QList<QPoint>{{-193, -10}, {760, 300}, {0, 590}, {-100, 0}};
    QTest::newRow("missing and bad fields read as 0")
        << QStringList{"100", "abc,20", ",", "7,x"} << QList<QPoint>{{100, 0}, {0, 20}, {0, 0}, {7, 0}};
    QTest::newRow("lines after the fourth ignored")
        << QStringList{"1,2", "3,4", "5,6", "7,8", "bad", "9,9"} << QList<QPoint>{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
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

// A folder named Kanri1 is said to be one at start-up, not taken for a first start without settings.
void TestUMain::folderInPlaceOfTheSettingsFile()
{
    Folder folder;
    QDir().mkdir(folder.path("Kanri1"));
    Startup start(folder);
    QVERIFY(!folder.boxes.errors.isEmpty());
    for (const QString &error : folder.boxes.errors)
        QVERIFY2(error.contains("フォルダ") && error.contains(QDir::toNativeSeparators(folder.path("Kanri1"))),
                 qPrintable(error));
}

void TestUMain::closeSavesPositionsAndNextStartRestoresThem()
{
    Folder folder;
    {
        Startup start(folder);
        Main_Form->move(30, 40);
        Alog->move(640, 40);
        Input_Form->move(300, 5);
        Select_Form->move(-300, 300);
        Select_Form->close(); // hidden windows report their last place
        QVERIFY(!Select_Form->isVisible());
        Main_Form->close();
        QVERIFY(folder.boxes.errors.isEmpty());
    }
    QCOMPARE(folder.read("Kanri1"), cp932({"[Form_xy]", "30,40", "640,40", "300,5", "-300,300"}));
    Startup again(folder);
    QCOMPARE(place(Main_Form), QPoint(30, 40));
    QCOMPARE(place(Alog), QPoint(640, 40));
    QCOMPARE(place(Input_Form), QPoint(300, 5));
    QCOMPARE(place(Select_Form), QPoint(-300, 300));
    QVERIFY(Select_Form->isVisible());
}

// Places saved at a smaller scale or on a bigger screen: each window comes whole onto the screen.
void TestUMain::windowsOffEveryScreenComeOntoIt()
{
    Folder folder;
    folder.write("Kanri1", {"[Form_xy]", "1100,40", "2000,900", "420,2000", "-900,-900"});
    Startup start(folder);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(screen.topLeft(), QPoint(0, 0));
    for (const ui::Form *f : {static_cast<ui::Form *>(Main_Form), static_cast<ui::Form *>(Alog),
                              static_cast<ui::Form *>(Input_Form), static_cast<ui::Form *>(Select_Form)})
        QVERIFY2(screen.contains(QRect(place(f), f->size())),
                 qPrintable(QString("%1 at %2,%3").arg(f->windowTitle()).arg(f->Left()).arg(f->Top())));
    QCOMPARE(place(Main_Form), QPoint(screen.width() - 233, 40)); // only as far as needed
    QCOMPARE(place(Select_Form), QPoint(0, 0));
    QCOMPARE(Input_Form->Left(), screen.width() - 388); // as much of it as fits
    QVERIFY(folder.boxes.errors.isEmpty());
}

// What a screen reader finds: windows, named fields and lists, and nothing that the user cannot see.
void TestUMain::screenReaderNames()
{
    Folder folder;
    Startup start(folder);
    const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(name(Main_Form->kanri_CB), QString("管理項目"));
    QCOMPARE(name(Main_Form->kanri_in), QString("管理項目名"));
    QCOMPARE(name(Input_Form->youken_in), QString("要件"));
    QCOMPARE(name(Input_Form->Memo1), QString("詳細"));
    QCOMPARE(name(Select_Form->Select_CB), QString("選択項目"));
    QCOMPARE(name(Alog->Msg_LB), QString("メッセージ ログ"));
    for (ui::Form *f : {static_cast<ui::Form *>(Main_Form), static_cast<ui::Form *>(Alog),
                        static_cast<ui::Form *>(Input_Form), static_cast<ui::Form *>(Select_Form)}) {
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(f);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), f->windowTitle());
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *child = window->child(i);
            QVERIFY(child);
            QCOMPARE(window->indexOfChild(child), i);
            QVERIFY2(!child->state().invisible, qPrintable(f->windowTitle() + ": " + child->text(QAccessible::Name)));
        }
    }
    // The log's hidden count label is not among its children.
    QAccessibleInterface *log = QAccessible::queryAccessibleInterface(Alog);
    QCOMPARE(log->childCount(), 2);
    QCOMPARE(log->indexOfChild(QAccessible::queryAccessibleInterface(Alog->log_count_lbl)), -1);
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

    // Written into the file as another writer left it after the start: their sections stay.
    {
        Startup start(folder);
        folder.write("Kanri1", theirs);
        Main_Form->close();
    }
    QCOMPARE(folder.read("Kanri1"), cp932(theirs + QStringList{"[Form_xy]", "1,1", "2,2", "3,3", "4,4"}));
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

// An executable's folder that the program may not write, as an installed program's: the files are read and
// written in the user's data folder, and the log says so once the font is logged.
void TestUMain::filesInTheUserDataFolder()
{
    Folder data;
    data.write("Kanri1", {"[Font]", "IPAGothic"});
    os::SetExecDirForTests(data.path("no/such/folder"));
    os::SetUserDataDirForTests(data.path(""));
    Startup start(data);
    os::SetUserDataDirForTests(QString());
    QCOMPARE(Kanri_file, data.path("Kanri1"));
    QCOMPARE(data_file, data.path("Data1"));
    QCOMPARE(delete_file, data.path("Delete1"));
    QCOMPARE(logLines(), (QStringList{"ファイルの保存先(ユーザーのデータフォルダ):" +
                                          QDir::toNativeSeparators(QDir::cleanPath(data.path(""))),
                                      "Font:IPAGothic"}));
    Main_Form->kanri_in->setText("仕事");
    click(Main_Form->kanri_btn);
    QCOMPARE(data.read("Kanri1"), cp932({"[Font]", "IPAGothic", "[Kanri]", "仕事", "[Kanri_No]", "10", "[No]", "11"}));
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

namespace {

// Types a name into the edit field and releases a mouse button over "追加/変更".
void addItem(const QString &name, Qt::MouseButton button = Qt::LeftButton)
{
    Main_Form->kanri_in->setText(name);
    click(Main_Form->kanri_btn, button);
}

QStringList items5()
{
    return {"[Kanri]", "A", "B", "C", "D", "E", "[Kanri_No]", "10", "11", "12", "13", "14", "[No]", "15"};
}

} // namespace

void TestUMain::firstItemOnAnEmptyList()
{
    Folder folder;
    Startup start(folder);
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
    addItem("仕事X");
    addItem("ｓ");
    addItem("S");
    addItem("s"); // differs from "S" only in case, from "ｓ" only in width: accepted
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事", "仕事X", "ｓ", "S", "s"}));
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "仕事", "仕事X", "ｓ", "S", "s", "[Kanri_No]", "10", "11", "12",
                                           "13", "14", "[No]", "15"}));
    QVERIFY(folder.boxes.messages.isEmpty());
}

void TestUMain::addAndRenameRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("message");
    QTest::newRow("add with an empty field") << "" << int(Qt::LeftButton) << -1 << "管理項目が入力されていない";
    QTest::newRow("rename with an empty field") << "" << int(Qt::RightButton) << 0 << "管理項目が入力されていない";
    QTest::newRow("add of a name the list has") << "B" << int(Qt::LeftButton) << -1 << "同じ管理項目が存在します";
    QTest::newRow("rename to its own name") << "A" << int(Qt::RightButton) << 0 << "同じ管理項目が存在します";
    QTest::newRow("rename without a selected row") << "Z" << int(Qt::RightButton) << -1 << "管理項目が選択されていない";
    QTest::newRow("name that reads as a section header")
        << "[Kanri]" << int(Qt::LeftButton) << -1
        << "管理項目の先頭に \"[\" は使えません (設定ファイルの見出しと区別できなくなります)";
    QTest::newRow("rename to a section header")
        << "[x" << int(Qt::RightButton) << 1
        << "管理項目の先頭に \"[\" は使えません (設定ファイルの見出しと区別できなくなります)";
}

void TestUMain::addAndRenameRefusals()
{
    QFETCH(QString, name);
    QFETCH(int, button);
    QFETCH(int, selected);
    QFETCH(QString, message);
    Folder folder;
    folder.write("Kanri1", items5());
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    Main_Form->kanri_CB->SetItemIndex(selected);
    addItem(name, Qt::MouseButton(button));
    QCOMPARE(folder.boxes.messages, QStringList{message});
    QCOMPARE(folder.read("Kanri1"), before);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "C", "D", "E"}));
}

void TestUMain::renameKeepsCheckSelectionAndNumber()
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
void TestUMain::itemNamesTakeTheStoredForms()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "10時～12時", "[Kanri_No]", "10", "[No]", "11"});
    Startup start(folder);
    addItem("10時\u301C12時");
    QCOMPARE(folder.boxes.messages, QStringList{"同じ管理項目が存在します"});
    addItem("A\u2212B");
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"10時～12時", "A－B"}));
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "10時～12時", "A－B", "[Kanri_No]", "10", "11", "[No]", "12"}));
}

void TestUMain::deleteAndRestore()
{
    Folder folder;
    folder.write("Kanri1", items5());
    Startup start(folder);
    auto hint = [] {
        moveOver(Main_Form->del_btn, {3, 3});
        return Main_Form->msg_lbl->text();
    };
    click(Main_Form->del_btn); // nothing selected
    QCOMPARE(logLines().value(0), QString("削除する項目を選択してください"));
    click(Main_Form->del_btn, Qt::RightButton); // nothing remembered
    QCOMPARE(logLines().value(0), QString("削除復活するものがありません"));
    QCOMPARE(folder.read("Kanri1"), cp932(items5()));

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

    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "D", "E", "C"})); // last, with its old number
    QCOMPARE(folder.read("Kanri1"),
             cp932({"[Kanri]", "A", "B", "D", "E", "C", "[Kanri_No]", "10", "11", "13", "14", "12", "[No]", "15"}));
    QCOMPARE(hint(), QString("削除する項目を選択　"));
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("削除復活するものがありません"));

    // Two deletes, one restore: only the second comes back.
    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn);
    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn);
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"D", "E", "C", "B"}));
    QVERIFY(folder.boxes.messages.isEmpty());
}

void TestUMain::move_data()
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

void TestUMain::move()
{
    QFETCH(QList<int>, checked);
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "D", "[Kanri_No]", "10", "11", "12", "13", "[No]", "14"});
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    for (int row : checked)
        clickRow(Main_Form->kanri_CB, row, Qt::LeftButton, On::Box);
    Main_Form->kanri_CB->SetItemIndex(selected);
    const QString tagsBefore = check_str;
    click(Main_Form->Ido_btn);
    if (after.size() == 1) {
        QCOMPARE(logLines().value(0), after[0]);
        QCOMPARE(folder.read("Kanri1"), before);
        QCOMPARE(check_str, tagsBefore);
        return;
    }
    QCOMPARE(rows(Main_Form->kanri_CB, true), after); // nothing checked afterwards
    QStringList numbers;
    for (const QString &name : after)
        numbers << QString::number(10 + name[0].unicode() - 'A');
    QCOMPARE(folder.read("Kanri1"),
             cp932(QStringList{"[Kanri]"} + after + QStringList{"[Kanri_No]"} + numbers + QStringList{"[No]", "14"}));
    QCOMPARE(check_str, QString("0")); // the tag line follows the marks at once
}

void TestUMain::damagedSettingsRefuseItemWrites()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "x", "[No]", "12"});
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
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

void TestUMain::fullListRefusesAdd()
{
    Folder folder;
    QStringList names{"[Kanri]"}, numbers{"[Kanri_No]"};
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
    Main_Form->Check_tbl_Set();
    QCOMPARE(kensaku_tbl_last, 1001);
    QCOMPARE(kensaku_tbl[1001], 1010);
    QCOMPARE(check_str.count(','), 1001);
}

void TestUMain::counterAtTheLargestNumberRefusesAdd()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "2147483646", "[No]", "2147483647"});
    const QByteArray before = folder.read("Kanri1");
    Startup start(folder);
    addItem("B");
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

void TestUMain::fontCommand()
{
    Folder folder;
    folder.write("Kanri1", {"[Form_xy]", "1,2", "3,4", "5,6", "7,8"});
    {
        Startup start(folder);
        ui::FontDialog::SetHookForTests([](const QFont &) { return std::nullopt; }); // cancelled
        fromMenu(Main_Form->pop_Font);
        QCOMPARE(folder.read("Kanri1"), cp932({"[Form_xy]", "1,2", "3,4", "5,6", "7,8"}));
        ui::FontDialog::SetHookForTests([](const QFont &) { return std::optional<QFont>(QFont("IPAGothic", 20)); });
        fromMenu(Main_Form->pop_Font);
        ui::FontDialog::SetHookForTests({});
        for (QWidget *w :
             std::initializer_list<QWidget *>{Main_Form->kanri_in, Main_Form->kanri_CB, Input_Form->youken_in,
                                              Input_Form->Memo1, Select_Form->Select_CB})
            QCOMPARE(w->font().family(), QString("IPAGothic"));
        QVERIFY(Main_Form->kanri_btn->font().family() != "IPAGothic");
        QCOMPARE(Main_Form->kanri_CB->font().pixelSize(), 11); // only the face is taken
        QCOMPARE(Font_name, QString("IPAGothic"));
        QCOMPARE(folder.read("Kanri1"), cp932({"[Form_xy]", "1,2", "3,4", "5,6", "7,8", "[Font]", "IPAGothic"}));
    }
    Startup again(folder);
    QCOMPARE(logLines().value(0), QString("Font:IPAGothic"));
    QCOMPARE(Input_Form->Memo1->font().family(), QString("IPAGothic"));
}

void TestUMain::tagLineAndSearchTable()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15"});
    Startup start(folder);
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
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box);
    QCOMPARE(check_str, QString("0"));
    QCOMPARE(kensaku_tbl_last, 1);
    QCOMPARE(kensaku_tbl[1], 12);
}

void TestUMain::checkOnData()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15"});
    Startup start(folder);
    Main_Form->kanri_CB->SetChecked(0, true);
    Main_Form->check_on_data("0,12,99");
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B", "C"}));
    QCOMPARE(check_str, QString("0,12"));
    // Every field is read, however many, and a field that is no number names no item.
    QString many = "0";
    for (int i = 100; i < 140; ++i)
        many += "," + QString::number(i);
    Main_Form->check_on_data(many + ",x,15");
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", "[x] C"}));
    QCOMPARE(check_str, QString("0,15"));
}

namespace {

void writeRequirements(Folder &folder)
{
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15", "[Youken_No]", "4"});
    folder.write("Data1", {H + ",1,0,0,2024/01/01", "0,10", "one", H + ",2,1,0,2024/01/01", "0,10,12", "two", "detail",
                           H + ",3,0,1,2024/01/01", "0,12", "three", H + ",4,0,0,2024/01/01", "0", "four"});
}

} // namespace

void TestUMain::listButtons()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    ui::CheckListBox *list = Select_Form->Select_CB;
    Select_Form->only_cb->setChecked(true);
    Rep_No = 3;
    click(Main_Form->Or_Select_btn);
    QVERIFY(!Select_Form->only_cb->isChecked());
    QCOMPARE(rows(list, true), (QStringList{"one", "[x] two", "<削除>three", "four"}));
    QCOMPARE(list->TextColor(), QColor(Qt::black));
    QCOMPARE(Rep_No, 0);
    click(Main_Form->And_Select_btn, Qt::RightButton); // without the done ones
    QCOMPARE(rows(list), (QStringList{"one", "<削除>three", "four"}));
    QVERIFY(And_flag && off_flag);

    clickRow(Main_Form->kanri_CB, 0, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box);
    click(Main_Form->And_Select_btn);
    QCOMPARE(rows(list), QStringList{"two"});
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(list), (QStringList{"one", "two", "<削除>three"}));
    QCOMPARE(check_0, 0);
}

void TestUMain::listingOneItem()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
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

void TestUMain::rightClickOpensMenuAndLists()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    click(Main_Form->kanri_CB->viewport(), Qt::RightButton); // no row selected: only the menu
    QVERIFY(Main_Form->PopupMenu1->isVisible());
    const QPoint at = Main_Form->kanri_CB->viewport()->mapToGlobal(Main_Form->kanri_CB->viewport()->rect().center());
    QCOMPARE(Main_Form->PopupMenu1->pos(), at);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
    Main_Form->PopupMenu1->hide();
    Main_Form->kanri_CB->SetItemIndex(2);
    clickRow(Main_Form->kanri_CB, 0, Qt::RightButton); // a right click does not change the selected row
    QVERIFY(Main_Form->PopupMenu1->isVisible());
    Main_Form->PopupMenu1->hide();
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), 2);
    QCOMPARE(check_0, 15);
}

void TestUMain::menuKeysOpenTheMenuAtTheSelectedRow()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    ui::CheckListBox *list = Main_Form->kanri_CB;
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        list->SetItemIndex(1);
        list->setFocus();
        QTest::keyPress(list, key, modifiers);
        QTest::keyRelease(list, key, modifiers);
        QVERIFY(Main_Form->PopupMenu1->isVisible());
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
    list->SetChecked(0, true);
    QTest::keyClick(Main_Form->PopupMenu1, Qt::Key_Return);
    QTRY_VERIFY(!list->Checked(0));
}

void TestUMain::tagUpdateModeClickDoesNotList()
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

void TestUMain::checkClear()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    clickRow(Main_Form->kanri_CB, 0, Qt::LeftButton, On::Box);
    clickRow(Main_Form->kanri_CB, 2, Qt::LeftButton, On::Box);
    fromMenu(Main_Form->pop_check_off);
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", "C"}));
    QCOMPARE(check_str, QString("0")); // a store now carries no item
    QCOMPARE(kensaku_tbl_last, 1);
}

void TestUMain::archiveCommand()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    click(Main_Form->Or_Select_btn);
    folder.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(folder.boxes.confirms, QStringList{"削除(分離)していいですか"});
    QVERIFY(!QFile::exists(folder.path("Delete1")));
    QCOMPARE(Select_Form->Select_CB->Count(), 4);

    folder.boxes.confirmAnswer = true;
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(folder.read("Delete1"), cp932({H + ",2,1,0,2024/01/01", "0,10,12", "two", "detail"}));
    QCOMPARE(folder.read("Data1"), cp932({H + ",1,0,0,2024/01/01", "0,10", "one", H + ",3,0,1,2024/01/01", "0,12",
                                          "three", H + ",4,0,0,2024/01/01", "0", "four"}));
    QCOMPARE(logLines().value(0), QString("削除(分離)完了 1件"));
    QCOMPARE(Select_Form->Select_CB->Count(), 0);

    // Nothing done: the archive stays, the log says 0.
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(logLines().value(0), QString("削除(分離)完了 0件"));
    QCOMPARE(folder.read("Delete1"), cp932({H + ",2,1,0,2024/01/01", "0,10,12", "two", "detail"}));
}

void TestUMain::archiveWhileBrowsingIsRefused()
{
    Folder folder;
    writeRequirements(folder);
    folder.write("Delete1", {H + ",9,1,0,2023/01/01", "0", "nine"});
    Startup start(folder);
    fromMenu(Main_Form->pop_del_show);
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(folder.boxes.messages, QStringList{"削除分を閲覧中は分離できません。追加変更したい場合は再起動する事"});
    QCOMPARE(folder.boxes.confirms, QStringList{"削除分を閲覧しますか"}); // refused before it asks
    QCOMPARE(folder.read("Delete1"), cp932({H + ",9,1,0,2023/01/01", "0", "nine"}));
}

void TestUMain::browseCommand()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    fromMenu(Main_Form->pop_del_show);
    QCOMPARE(folder.boxes.confirms, QStringList{"削除分を閲覧しますか"});
    QCOMPARE(folder.boxes.messages, QStringList{"削除分が存在しません"});
    QCOMPARE(data_file, folder.path("Data1"));
    QVERIFY(!eturan_flag);

    folder.write("Delete1", {H + ",9,1,0,2023/01/01", "0", "nine"});
    folder.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_del_show);
    QVERIFY(!eturan_flag);
    folder.boxes.confirmAnswer = true;
    fromMenu(Main_Form->pop_del_show);
    QVERIFY(eturan_flag);
    QCOMPARE(data_file, folder.path("Delete1"));
    QCOMPARE(logLines().value(0), QString("閲覧のみ可能　追加変更したい場合は再起動する事"));
    QVERIFY(!Input_Form->youken_in->isEnabled());
    QVERIFY(!Input_Form->Memo1->isEnabled());
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB, true), QStringList{"[x] nine"});
}

void TestUMain::dialogKeyReleaseDoesNotList()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    Main_Form->kanri_CB->SetItemIndex(0);
    Main_Form->kanri_CB->setFocus();
    // The key that confirmed a dialog is released over the list: its press never reached the list.
    QTest::keyRelease(Main_Form->kanri_CB, Qt::Key_Return);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
    QTest::keyPress(Main_Form->kanri_CB, Qt::Key_Return);
    QTest::keyRelease(Main_Form->kanri_CB, Qt::Key_Return);
    QCOMPARE(Select_Form->Select_CB->Count(), 2);
}

namespace {

QMap<QString, QByteArray> allFiles(Folder &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        files[name] = folder.read(name);
    return files;
}

} // namespace

void TestUMain::searchCommand()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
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
    clickRow(Main_Form->kanri_CB, 1, Qt::LeftButton, On::Box); // checks narrow nothing

    folder.boxes.askAnswer = "ＯＮＥ";
    fromMenu(Main_Form->pop_search);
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
    folder.boxes.askAnswer.reset(); // cancelled: nothing happens
    fromMenu(Main_Form->pop_search);
    QCOMPARE(rows(Select_Form->Select_CB).size(), 2);
    QCOMPARE(allFiles(folder), before); // a search writes nothing
}

void TestUMain::searchFromEveryWindow()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    folder.boxes.askAnswer = "four";
    for (ui::Form *w : std::initializer_list<ui::Form *>{Main_Form, Alog, Input_Form, Select_Form}) {
        Select_Form->Select_Clear();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(rows(Select_Form->Select_CB), QStringList{"four"});
    }
    QCOMPARE(folder.boxes.asked.size(), 4);
}

void TestUMain::searchRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing but spaces") << " 　 " << "検索する言葉を入力してください";
    QTest::newRow("a character no file can hold") << "one €" << "ファイルに保存できない文字は検索できません:€";
}

void TestUMain::searchRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
    click(Main_Form->Or_Select_btn);
    folder.boxes.askAnswer = typed;
    Main_Form->pop_searchClick();
    QCOMPARE(folder.boxes.messages, QStringList{message});
    QCOMPARE(Select_Form->Select_CB->Count(), 4); // the list stays
}

void TestUMain::searchWhileBrowsing()
{
    Folder folder;
    writeRequirements(folder);
    folder.write("Delete1", {H + ",9,1,0,2023/01/01", "0", "one archived"});
    Startup start(folder);
    fromMenu(Main_Form->pop_del_show);
    folder.boxes.askAnswer = "one";
    Main_Form->pop_searchClick();
    QCOMPARE(rows(Select_Form->Select_CB, true), QStringList{"[x] one archived"});
}

// The real dialog, confirmed with the Return key: the release of that key reaches the list under the
// dialog, which must not list its selected item over the search result.
void TestUMain::searchDialogKeysActOnce()
{
    Folder folder;
    writeRequirements(folder);
    Startup start(folder);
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
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog || !QTest::qWaitForWindowActive(dialog))
            return;
        auto *field = dialog->findChild<QLineEdit *>();
        field->setText("four");
        QTest::keyPress(field, Qt::Key_Return);
        typed = true;
    });
    QTest::keyClick(Main_Form->kanri_CB, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(typed);
    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : Main_Form->kanri_CB, Qt::Key_Return);
    QTest::keyRelease(Main_Form->kanri_CB, Qt::Key_Return);
    QCOMPARE(rows(Select_Form->Select_CB), QStringList{"four"});
    QCOMPARE(logLines().value(0), QString("検索:four 1件"));
    QVERIFY(folder.boxes.errors.isEmpty());
}

namespace {

const QString reloaded =
    "管理項目が他のプログラムで変更されていたため読み直しました。表示された一覧でもう一度操作してください";

// A file replaced the way careful writers save: a new file renamed over the old one.
void replaceFile(const Folder &folder, const QString &name, const QStringList &lines)
{
    writeFile(folder.path(name + ".new"), cp932(lines));
    std::error_code failed; // a rename over the old file, on Windows too
    std::filesystem::rename(QFile::encodeName(folder.path(name + ".new")).toStdString(),
                            QFile::encodeName(folder.path(name)).toStdString(), failed);
    QVERIFY2(!failed, failed.message().c_str());
}

} // namespace

void TestUMain::itemCommandOnSectionsAnotherWriterChanged_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("after"); // once the command is given again on the list read anew

    QTest::newRow("add") << "add" << QStringList{"[Kanri]", "A",  "B",  "C",  "beta", "alpha", "[Kanri_No]",  "10",
                                                 "11",      "12", "13", "14", "[No]", "15",    "[Youken_No]", "5"};
    QTest::newRow("rename") << "rename" << QStringList{"[Kanri]", "A",  "alpha", "C",    "beta", "[Kanri_No]",  "10",
                                                       "11",      "12", "13",    "[No]", "14",   "[Youken_No]", "5"};
    QTest::newRow("delete") << "delete" << QStringList{"[Kanri]", "A",  "C",    "beta", "[Kanri_No]",  "10",
                                                       "12",      "13", "[No]", "14",   "[Youken_No]", "5"};
    QTest::newRow("move") << "move" << QStringList{"[Kanri]", "C",  "A",  "B",    "beta", "[Kanri_No]",  "12",
                                                   "10",      "11", "13", "[No]", "14",   "[Youken_No]", "5"};
}

void TestUMain::itemCommandOnSectionsAnotherWriterChanged()
{
    QFETCH(QString, command);
    QFETCH(QStringList, after);
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "11", "12", "[No]", "13"});
    Startup start(folder);
    Main_Form->kanri_in->setText("alpha");
    Main_Form->kanri_CB->SetItemIndex(command == "move" ? 0 : 1);
    if (command == "move")
        Main_Form->kanri_CB->SetChecked(2, true);
    auto give = [&] {
        if (command == "add")
            click(Main_Form->kanri_btn);
        else if (command == "rename")
            click(Main_Form->kanri_btn, Qt::RightButton);
        else if (command == "delete")
            click(Main_Form->del_btn);
        else
            click(Main_Form->Ido_btn);
    };

    folder.write("Kanri1", theirs);
    give();
    // Not applied to the stale list: the file is the other program's, the list is read again.
    QCOMPARE(folder.read("Kanri1"), cp932(theirs));
    QCOMPARE(logLines().value(0), reloaded);
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", command == "move" ? "[x] C" : "C", "beta"}));
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), command == "move" ? 0 : 1);

    give();
    QCOMPARE(folder.read("Kanri1"), cp932(after));
    QVERIFY(folder.boxes.messages.isEmpty());
}

void TestUMain::outsideChangeReloadsTheList()
{
    Folder folder;
    folder.write("Kanri1", items5());
    Startup start(folder);
    Main_Form->kanri_CB->SetChecked(0, true);
    Main_Form->kanri_CB->SetChecked(2, true);
    Main_Form->Check_tbl_Set();
    Main_Form->kanri_CB->SetItemIndex(3);
    const QString line = "管理項目が他のプログラムで変更されたため読み直しました";

    // A deleted, B renamed, F added, by a writer that replaces the file: marks and selection follow the numbers.
    replaceFile(folder, "Kanri1",
                {"[Kanri]", "B2", "C", "D", "E", "F", "[Kanri_No]", "11", "12", "13", "14", "15", "[No]", "16"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"B2", "[x] C", "D", "E", "F"}));
    QCOMPARE(logLines().value(0), line);
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), 2);
    QCOMPARE(check_str, QString("0,12"));
    // The replaced file is watched again: a second change, written in place this time, is seen too.
    folder.write("Kanri1", {"[Kanri]", "C", "G", "[Kanri_No]", "12", "16", "[No]", "17"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"[x] C", "G"}));
    QCOMPARE(logLines().value(1), line);
    // The list read anew is the one commands work on.
    Main_Form->kanri_in->setText("H");
    click(Main_Form->kanri_btn);
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "C", "G", "H", "[Kanri_No]", "12", "16", "17", "[No]", "18"}));
}

void TestUMain::oneProgramPerFolder()
{
    // The request files go into a runtime folder of the test's own (on Windows: the temporary folder's).
    Folder runtime, one, two, otherRuntime, otherTemp;
    const Environment environment({"XDG_RUNTIME_DIR", "TMPDIR"});
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
#ifdef Q_OS_WIN
    const QString sameFolder = one.path("") + "/./"; // another spelling of the same folder
    const QString sameFolderShown = QDir::toNativeSeparators(QDir::cleanPath(one.path("")));
#else
    QVERIFY(QFile::link(one.path(""), two.path("link")));
    const QString sameFolder = two.path("link") + "/";
    const QString sameFolderShown = QDir::toNativeSeparators(QDir::cleanPath(two.path("link")));
#endif

    auto first = std::make_unique<FolderClaim>(one.path(""));
    QCOMPARE(first->take(), FolderClaim::Result::Taken);
    QCOMPARE(first->problem(), QString());
    QVERIFY(QDir(one.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()); // nothing in the folder
    // The same folder however it is reached: in use, and the holder is asked for its window.
    FolderClaim second(sameFolder);
    QCOMPARE(second.take(), FolderClaim::Result::InUse);
    QVERIFY2(second.message().contains(sameFolderShown), qPrintable(second.message()));
    QSignalSpy raise(first.get(), &FolderClaim::raiseRequested);
    second.askHolderToRaise();
    QVERIFY(raise.wait(5000));
    // Whatever the environment of the start: another runtime folder, or none and another temporary folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path("")));
    FolderClaim otherSession(one.path(""));
    QCOMPARE(otherSession.take(), FolderClaim::Result::InUse);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(otherTemp.path("")));
    FolderClaim noSession(sameFolder);
    QCOMPARE(noSession.take(), FolderClaim::Result::InUse);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
    // Another folder runs side by side.
    FolderClaim other(two.path(""));
    QCOMPARE(other.take(), FolderClaim::Result::Taken);
    // Released at the end, the folder is free for the next start.
    first.reset();
    FolderClaim next(one.path(""));
    QCOMPARE(next.take(), FolderClaim::Result::Taken);

    // A holder started without a runtime folder keeps its request file in Velm's own folder in the temporary
    // folder; a start with a runtime folder finds it there.
    Folder three;
    qunsetenv("XDG_RUNTIME_DIR");
    FolderClaim holder(three.path(""));
    QCOMPARE(holder.take(), FolderClaim::Result::Taken);
    QSignalSpy holderRaise(&holder, &FolderClaim::raiseRequested);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path("")));
    FolderClaim withSession(three.path(""));
    QCOMPARE(withSession.take(), FolderClaim::Result::InUse);
    withSession.askHolderToRaise();
    QVERIFY(holderRaise.wait(5000));
}

#ifndef Q_OS_WIN
namespace {

// The names in a folder, links and files alike.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// A link planted where the request file goes is never followed: not by the holder that makes the file, not by
// a second start that writes the request. A file of another user there does not stop the start.
void TestUMain::runtimeFilesAreNotReachedThroughLinks()
{
    Folder runtime, data, victim;
    const Environment environment({"XDG_RUNTIME_DIR"});
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
    victim.write("Data1", {"^!**)&#&-,1,0,0,2024/01/01", "0", "title"});
    const QByteArray victimBytes = victim.read("Data1");
    QString request;
    {
        FolderClaim probe(data.path(""));
        QCOMPARE(probe.take(), FolderClaim::Result::Taken);
        QCOMPARE(entries(runtime.path("")).size(), 1);
        request = runtime.path(entries(runtime.path("")).first());
    }
    QVERIFY(entries(runtime.path("")).isEmpty()); // removed at the end

    // Planted before the start.
    QVERIFY(QFile::link(victim.path("Data1"), request));
    auto first = std::make_unique<FolderClaim>(data.path(""));
    QCOMPARE(first->take(), FolderClaim::Result::Taken);
    QCOMPARE(victim.read("Data1"), victimBytes);
    QVERIFY(!QFileInfo(request).isSymLink());
    QSignalSpy raise(first.get(), &FolderClaim::raiseRequested);
    FolderClaim second(data.path(""));
    QCOMPARE(second.take(), FolderClaim::Result::InUse);
    second.askHolderToRaise();
    QVERIFY(raise.wait(5000));
    QCOMPARE(victim.read("Data1"), victimBytes);

    // Planted while it runs: a second start writes nothing through it.
    QVERIFY(QFile::remove(request));
    QVERIFY(QFile::link(victim.path("Data1"), request));
    second.askHolderToRaise();
    QCOMPARE(victim.read("Data1"), victimBytes);
    // The holder puts its own file back, and watches that, not what the link led to.
    QTRY_VERIFY(QFileInfo(request).isFile() && !QFileInfo(request).isSymLink());
    QCOMPARE(victim.read("Data1"), victimBytes);

    // A file of another user (as root only: a test may give its own files to nobody).
    if (::geteuid() != 0)
        return;
    first.reset();
    writeFile(request, "theirs\n");
    QCOMPARE(::chown(QFile::encodeName(request).constData(), 65534, 65534), 0);
    FolderClaim again(data.path(""));
    QCOMPARE(again.take(), FolderClaim::Result::Taken);
    QCOMPARE(QFileInfo(request).ownerId(), uint(::geteuid()));
    QCOMPARE(QFileInfo(request).size(), 0);
}

// A runtime folder that cannot hold the request file is named in what the log will say, and Velm starts all
// the same: the folder is claimed by its lock, not by a file there.
void TestUMain::runtimeFolderThatCannotBeUsed()
{
    Folder temp, data;
    const Environment environment({"XDG_RUNTIME_DIR", "TMPDIR"});
    // Open to others, and Velm's own folder in the temporary folder made open by someone else first.
    QVERIFY(QDir().mkdir(temp.path("shared")));
    QCOMPARE(::chmod(QFile::encodeName(temp.path("shared")).constData(), 0755), 0);
    const QString own = temp.path("velm-") + QString::number(::geteuid());
    QVERIFY(QDir().mkdir(own));
    QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temp.path("shared")));
    qputenv("TMPDIR", QFile::encodeName(temp.path("")));
    {
        FolderClaim claim(data.path(""));
        QCOMPARE(claim.take(), FolderClaim::Result::Taken);
        for (const QString &part : {temp.path("shared"), own, QString("前面に出ません")})
            QVERIFY2(claim.problem().contains(part), qPrintable(claim.problem()));
        QVERIFY(entries(temp.path("shared")).isEmpty());
        QVERIFY(entries(own).isEmpty());
        // A second start is still refused; its request goes nowhere.
        FolderClaim second(data.path(""));
        QCOMPARE(second.take(), FolderClaim::Result::InUse);
        second.askHolderToRaise();
        QVERIFY(entries(own).isEmpty());
    }
    // A runtime folder on a read-only file system: the request file cannot be made, and the log will say why.
    MOUNT_TMPFS(tmpfs, temp, "ro", "ro,mode=0700,size=64k");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmpfs.path()));
    FolderClaim claim(data.path(""));
    QCOMPARE(claim.take(), FolderClaim::Result::Taken);
    QVERIFY2(claim.problem().contains(QDir::toNativeSeparators(tmpfs.path())), qPrintable(claim.problem()));
    QVERIFY2(claim.problem().contains("読み取り専用"), qPrintable(claim.problem()));
}
#endif

// A folder that cannot be locked (here: it is gone) stops the start, and the message names it.
void TestUMain::folderThatCannotBeLocked()
{
    Folder data;
    FolderClaim claim(data.path("gone"));
    QCOMPARE(claim.take(), FolderClaim::Result::Failed);
    QVERIFY2(claim.message().contains(QDir::toNativeSeparators(data.path("gone"))), qPrintable(claim.message()));
}

// A counter that another writer left behind the numbers in use, and a deleted item's number given to another
// item meanwhile: an add takes a number above them, and the restore is refused.
void TestUMain::noTwoItemsShareANumber()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "12", "[No]", "12"});
    Startup start(folder);
    addItem("C");
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "13", "[No]", "14"}));

    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn); // A, number 10
    replaceFile(folder, "Kanri1", {"[Kanri]", "B", "C", "gamma", "[Kanri_No]", "12", "13", "10", "[No]", "14"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB), (QStringList{"B", "C", "gamma"}));
    const QByteArray before = folder.read("Kanri1");
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(folder.boxes.messages.size(), 1);
    QVERIFY2(folder.boxes.messages[0].contains("gamma"), qPrintable(folder.boxes.messages[0]));
    QCOMPARE(folder.read("Kanri1"), before);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"B", "C", "gamma"}));
}

// A sync tool that removes the settings file and writes it anew: the list and its marks stay meanwhile.
void TestUMain::settingsFileGoneForAMomentKeepsTheMarks()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "11", "[No]", "12"});
    Startup start(folder);
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    QVERIFY(QFile::remove(folder.path("Kanri1")));
    QTRY_VERIFY(logLines().value(0).contains("がありません。管理項目は今の一覧のままです"));
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B"}));
    replaceFile(folder, "Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "11", "12", "[No]", "13"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B", "C"}));
    QCOMPARE(check_str, QString("0,11"));
}

#ifndef Q_OS_WIN
// A start after a crash in the middle of an in-place write finishes it before the files are read, and says so
// once, naming the file.
void TestUMain::interruptedWriteFinishedAtStart()
{
    Folder folder;
    const QStringList saved{"^!**)&#&-,1,0,0,2024/01/01", "0,10", "the saved title",
                            "^!**)&#&-,2,0,0,2024/01/02", "0",    "second"};
    const QStringList old{"^!**)&#&-,1,0,0,2024/01/01", "0", "old title", "old details", "more old details",
                          "^!**)&#&-,2,0,0,2024/01/02", "0", "second",    "old tail"};
    const QByteArray whole = cp932(saved);
    writeFile(folder.path("Data1"), whole.left(30) + cp932(old).mid(30));
    writeFile(os::InPlaceCopyPath(folder.path("Data1")), os::InPlaceCopyBytes(folder.path("Data1"), whole));
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[No]", "11"});
    {
        Startup start(folder);
        QCOMPARE(folder.read("Data1"), whole);
        QCOMPARE(folder.boxes.messages.size(), 1);
        QVERIFY2(folder.boxes.messages[0].contains(QDir::toNativeSeparators(folder.path("Data1"))),
                 qPrintable(folder.boxes.messages[0]));
        clickRow(Main_Form->kanri_CB, 0);
        QCOMPARE(rows(Select_Form->Select_CB), QStringList{"the saved title"});
    }
    QVERIFY(!QFile::exists(os::InPlaceCopyPath(folder.path("Data1"))));
    folder.boxes.clear();
    Startup again(folder);
    QVERIFY(folder.boxes.messages.isEmpty());
}
#endif

void TestUMain::itemCommandOnAGoneSettingsFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("written"); // the file written anew without the item list, or gone
    for (const char *command : {"add", "rename", "delete", "restore", "move"}) {
        QTest::addRow("%s on a removed file", command) << command << false;
        QTest::addRow("%s on a file without the list", command) << command << true;
    }
}

// The settings file is gone, or written anew with a counter alone, when an item command is given: the command
// is refused, the list and its marks stay, and a store is tagged with the checked items.
void TestUMain::itemCommandOnAGoneSettingsFile()
{
    QFETCH(QString, command);
    QFETCH(bool, written);
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "D", "[Kanri_No]", "10", "11", "12", "13", "[No]", "14"});
    Startup start(folder);
    if (command == "restore") {
        Main_Form->kanri_CB->SetItemIndex(3);
        click(Main_Form->del_btn);
    }
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    Main_Form->kanri_CB->SetItemIndex(command == "move" ? 0 : 2);
    Main_Form->kanri_in->setText("alpha");
    const QStringList shown = rows(Main_Form->kanri_CB, true);
    QVERIFY(QFile::remove(folder.path("Kanri1")));
    if (written)
        folder.write("Kanri1", {"[Youken_No]", "5"});
    const QByteArray file = written ? folder.read("Kanri1") : QByteArray();

    if (command == "add")
        click(Main_Form->kanri_btn);
    else if (command == "rename")
        click(Main_Form->kanri_btn, Qt::RightButton);
    else if (command == "delete")
        click(Main_Form->del_btn);
    else if (command == "restore")
        click(Main_Form->del_btn, Qt::RightButton);
    else
        click(Main_Form->Ido_btn);
    QCOMPARE(folder.boxes.messages.size(), 1);
    QVERIFY2(folder.boxes.messages[0].contains(QDir::toNativeSeparators(folder.path("Kanri1"))) &&
                 folder.boxes.messages[0].contains("管理項目の追加・変更・削除・移動はできません"),
             qPrintable(folder.boxes.messages[0]));
    QCOMPARE(logLines().value(0), folder.boxes.messages[0]);
    QCOMPARE(rows(Main_Form->kanri_CB, true), shown);
    QCOMPARE(check_str, QString("0,11"));
    QCOMPARE(written ? folder.read("Kanri1") : QByteArray(), file);
    QCOMPARE(QFile::exists(folder.path("Kanri1")), written);

    // A store: the requirement has the checked item. The counter it saves writes a settings file without the
    // list; seen by the watch, that file leaves the list and its marks as they are.
    const auto kept = [] {
        return logLines().filter("に管理項目の一覧がありません。管理項目は今の一覧のままです").size();
    };
    const int keptBefore = kept();
    Input_Form->youken_in->setText("stored");
    click(Input_Form->add_rep_btn);
    QVERIFY2(folder.read("Data1").contains("\r\n0,11\r\nstored\r\n"), folder.read("Data1").constData());
    QTRY_VERIFY(kept() > keptBefore);
    QCOMPARE(rows(Main_Form->kanri_CB, true), shown);
    QCOMPARE(check_str, QString("0,11"));
}

// A window the user closed comes back at its place when something is shown in it; closing still only hides.
void TestUMain::closedWindowsComeBackWhenSomethingShowsInThem()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[Form_xy]", "0,0", "300,10", "20,30", "40,50"});
    folder.write("Data1", {"^!**)&#&-,1,0,0,2024/06/10", "0,10", "title", "detail"});
    Startup start(folder);
    for (ui::Form *f : std::initializer_list<ui::Form *>{Alog, Input_Form, Select_Form})
        f->close();
    QVERIFY(!Alog->isVisible() && !Input_Form->isVisible() && !Select_Form->isVisible());

    clickRow(Main_Form->kanri_CB, 0); // lists item A's requirements
    QVERIFY(Select_Form->isVisible());
    QCOMPARE(place(Select_Form), QPoint(40, 50));
    QVERIFY(!Input_Form->isVisible());

    clickRow(Select_Form->Select_CB, 0); // shows the requirement
    QVERIFY(Input_Form->isVisible());
    QCOMPARE(place(Input_Form), QPoint(20, 30));
    QCOMPARE(Input_Form->youken_in->text(), QString("title"));

    QVERIFY(!Alog->isVisible());
    Alog->msglb_log("line");
    QVERIFY(Alog->isVisible());
    QCOMPARE(place(Alog), QPoint(300, 10));
}

void TestUMain::listsGrowWithTheirWindows_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main") << "main";
    QTest::newRow("log") << "log";
    QTest::newRow("input") << "input";
    QTest::newRow("selection") << "selection";
}

// At the design size every control is where it is designed; a bigger window gives the room to its list (or
// details area), and what lies below moves down with the bottom edge.
void TestUMain::listsGrowWithTheirWindows()
{
    QFETCH(QString, window);
    Folder folder;
    Startup start(folder);
    ui::Form *form = nullptr;
    QWidget *grows = nullptr;
    QList<QWidget *> below, stay;
    if (window == "main") {
        form = Main_Form;
        grows = Main_Form->kanri_CB;
        below = {Main_Form->kanri_in, Main_Form->kanri_btn, Main_Form->del_btn, Main_Form->Ido_btn, Main_Form->msg_lbl};
        stay = {Main_Form->Label1, Main_Form->Or_Select_btn, Main_Form->And_Select_btn};
    } else if (window == "log") {
        form = Alog;
        grows = Alog->Msg_LB;
        below = {Alog->msg1};
    } else if (window == "input") {
        form = Input_Form;
        grows = Input_Form->Memo1;
        below = {Input_Form->msg_lbl};
        stay = {Input_Form->Label1, Input_Form->Label2, Input_Form->add_rep_btn, Input_Form->clear_btn};
    } else {
        form = Select_Form;
        grows = Select_Form->Select_CB;
        below = {Select_Form->only_cb, Select_Form->msg_lbl};
    }
    const QSize design = form->size();
    QCOMPARE(form->minimumSize(), design);
    QHash<QWidget *, QRect> at;
    for (QWidget *w : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        at[w] = w->geometry();
    const QRect list = grows->geometry();
    form->resize(design + QSize(40, 60));
    QCOMPARE(grows->geometry(), list.adjusted(0, 0, 40, 60));
    for (QWidget *w : below)
        QCOMPARE(w->geometry(), at[w].translated(0, 60));
    for (QWidget *w : stay)
        QCOMPARE(w->geometry(), at[w]);
    form->resize(design);
    for (QWidget *w : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QCOMPARE(w->geometry(), at[w]);
    if (window == "main")
        QCOMPARE(list, QRect(7, 39, 217, 369));
}

void TestUMain::tabFollowsReadingOrder()
{
    Folder folder;
    Startup start(folder);
    const auto chain = [](QWidget *first, int count) {
        QList<QWidget *> order{first};
        for (QWidget *w = first->nextInFocusChain(); w != first && order.size() < count; w = w->nextInFocusChain())
            if (w->isVisibleTo(first->window()) && (w->focusPolicy() & Qt::TabFocus))
                order << w;
        return order;
    };
    QCOMPARE(chain(Main_Form->Or_Select_btn, 8),
             (QList<QWidget *>{Main_Form->Or_Select_btn, Main_Form->And_Select_btn, Main_Form->kanri_CB,
                               Main_Form->kanri_in, Main_Form->kanri_btn, Main_Form->del_btn, Main_Form->Ido_btn}));
    QCOMPARE(chain(Input_Form->clear_btn, 4), (QList<QWidget *>{Input_Form->clear_btn, Input_Form->add_rep_btn,
                                                                Input_Form->youken_in, Input_Form->Memo1}));
    QCOMPARE(chain(Select_Form->Select_CB, 3), (QList<QWidget *>{Select_Form->Select_CB, Select_Form->only_cb}));
    // Each window starts with its list or field.
    QCOMPARE(Main_Form->focusWidget(), Main_Form->kanri_CB);
    QCOMPARE(Input_Form->focusWidget(), Input_Form->youken_in);
}

// The size chosen with the font is kept as line 2 of "Font", only when it is not the designed 11 pixels, and
// every window's text controls take it, with rows tall enough for it.
void TestUMain::fontSizeKeptWhenNotTheDesignedOne()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10"});
    const auto chooseFont = [](int pixels) {
        ui::FontDialog::SetHookForTests([pixels](const QFont &) {
            QFont font("IPAGothic");
            font.setPixelSize(pixels);
            return std::optional<QFont>(font);
        });
        fromMenu(Main_Form->pop_Font);
        ui::FontDialog::SetHookForTests({});
    };
    {
        Startup start(folder);
        chooseFont(14);
        QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "A", "[Kanri_No]", "10", "[Font]", "IPAGothic", "14"}));
        for (QWidget *w : std::initializer_list<QWidget *>{Main_Form->kanri_CB, Input_Form->Memo1,
                                                           Select_Form->Select_CB, Alog->Msg_LB})
            QCOMPARE(w->font().pixelSize(), 14);
        QCOMPARE(Main_Form->kanri_CB->RowHeight(), 18);                // 14 at 11 pixels
        QCOMPARE(Select_Form->Select_CB->RowHeight(), 17);             // 13 at 11 pixels
        QCOMPARE(Main_Form->kanri_btn->font().pixelSize(), 11);        // buttons and labels keep theirs
        QCOMPARE(Alog->Msg_LB->font().family(), QString("Meiryo UI")); // the log keeps its face
        QVERIFY(Input_Form->youken_in->font().pixelSize() >= 11);
        QVERIFY(Main_Form->kanri_in->font().pixelSize() >= 11);
    }
    {
        Startup again(folder);
        QCOMPARE(Font_size, 14);
        QCOMPARE(Main_Form->kanri_CB->font().pixelSize(), 14);
        QCOMPARE(Main_Form->kanri_CB->RowHeight(), 18);
        chooseFont(11); // back to the design size: the file as it was before sizes were kept
        QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "A", "[Kanri_No]", "10", "[Font]", "IPAGothic"}));
        QCOMPARE(Main_Form->kanri_CB->RowHeight(), 14);
        QCOMPARE(Select_Form->Select_CB->font().pixelSize(), 11);
    }
}

void TestUMain::fontSizeRead_data()
{
    QTest::addColumn<QStringList>("section");
    QTest::addColumn<int>("pixels");
    QTest::newRow("face only") << QStringList{"IPAGothic"} << 11;
    QTest::newRow("size") << QStringList{"IPAGothic", "16"} << 16;
    QTest::newRow("not a number") << QStringList{"IPAGothic", "Other"} << 11;
    QTest::newRow("too big") << QStringList{"IPAGothic", "200"} << 11;
    QTest::newRow("too small") << QStringList{"IPAGothic", "2"} << 11;
}

void TestUMain::fontSizeRead()
{
    QFETCH(QStringList, section);
    QFETCH(int, pixels);
    Folder folder;
    folder.write("Kanri1", QStringList{"[Font]"} + section);
    Startup start(folder);
    QCOMPARE(Font_name, QString("IPAGothic"));
    for (QWidget *w : std::initializer_list<QWidget *>{Main_Form->kanri_CB, Input_Form->Memo1, Select_Form->Select_CB})
        QCOMPARE(w->font().pixelSize(), pixels);
    QCOMPARE(logLines(), QStringList{"Font:IPAGothic"}); // a file was there: no first-start line
}

// Before the first item there is no settings file to lose: files appearing in the folder on a first start are
// no reason to say that it is missing.
void TestUMain::firstStartSaysNothingOfAMissingSettingsFile()
{
    Folder folder;
    Startup start(folder);
    auto *watch = Main_Form->findChild<FileWatch *>();
    QVERIFY(watch);
    QSignalSpy seen(watch, &FileWatch::changed); // connected after the window: it has handled the change then
    writeFile(folder.path("other.txt"), "x");
    QVERIFY(seen.wait());
    QVERIFY2(logLines().filter("がありません。").isEmpty(), qPrintable(logLines().join('\n')));
    // An item added by hand is read in; the line comes only for a file gone from under a list of items.
    replaceFile(folder, "Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[No]", "11"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB), QStringList{"A"});
    QVERIFY(QFile::remove(folder.path("Kanri1")));
    QTRY_COMPARE(logLines().filter("がありません。").size(), 1);
    writeFile(folder.path("another.txt"), "y");
    QVERIFY(seen.wait());
    QCOMPARE(logLines().filter("がありません。").size(), 1);
}

// The day's backup keeps the files as they were before the first change: a folder without any has nothing to
// keep, and no empty backup is made.
void TestUMain::firstItemOfAFirstStartMakesNoEmptyBackup()
{
    Folder folder;
    Startup start(folder);
    Main_Form->kanri_in->setText("alpha");
    click(Main_Form->kanri_btn);
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"alpha"});
    QVERIFY(!QFileInfo::exists(folder.path("Velm-backup")));
    QVERIFY2(logLines().filter("バックアップ").isEmpty(), qPrintable(logLines().join('\n')));
    // Once there are files, the next day's first change keeps them.
    const auto realClock = qScopeGuard([] { os::SetNowForTests(std::nullopt); });
    os::SetNowForTests(os::Now().addDays(1));
    Main_Form->kanri_in->setText("beta");
    click(Main_Form->kanri_btn);
    QCOMPARE(readFile(folder.path("Velm-backup/" + os::Now().date().toString(Qt::ISODate) + "/Kanri1")),
             cp932({"[Kanri]", "alpha", "[Kanri_No]", "10", "[No]", "11"}));
}

QTEST_MAIN(TestUMain)
#include "tst_UMain.moc"
