// The start: the windows as designed, what the settings file gives them (items, counter, font) and what is wrong
// with it, and the windows' places kept from one run to the next.
#include "Fixture.h"

#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Errors.h"
#include "os/Paths.h"
#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/Memo.h"

#include <QAccessible>
#include <QDir>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fixture;

namespace {

// Reads the position through Left() and Top(), so it compares directly with a "x,y" line of
// [Form_xy]. It is also used on windows that have been closed, where the last place is expected.
QPoint place(const ui::Form *f) { return {f->Left(), f->Top()}; }

} // namespace

// Qt Test runs the private slots in the order declared and feeds a test from the slot of the same
// name ending in _data. Each test makes its own Folder, puts Kanri1 into it if the case needs one,
// and only then constructs Startup, because the settings are read during the start. After that the
// windows are reached through globals such as Main_Form and Alog, so two Startup objects must not
// be alive together.
class TestUMain : public QObject {
    Q_OBJECT
private slots:
    void firstStartWithNoFiles();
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
};

// With no Kanri1 the start must fall back to defaults, show its windows at 0,0 and put up no box.
// An absent file is a normal state here, unlike the damaged files tested further down.
void TestUMain::firstStartWithNoFiles()
{
    // Folder comes before Startup in the tests because locals are destroyed in reverse order: the
    // program part ends while its folder and the recorded boxes still exist.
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
    // The three paths are set by the start even though none of the files exists yet.
    QCOMPARE(Kanri_file, folder.path("Kanri1"));
    QCOMPARE(data_file, folder.path("Data1"));
    QCOMPARE(delete_file, folder.path("Delete1"));
    // The casts give the braced list one element type; pointers to four different form classes
    // would not deduce.
    for (const ui::Form *f : {static_cast<ui::Form *>(Main_Form), static_cast<ui::Form *>(Alog),
                              static_cast<ui::Form *>(Input_Form), static_cast<ui::Form *>(Select_Form)})
        QCOMPARE(place(f), QPoint(0, 0));
    QVERIFY(Input_Form->isVisible());
    QVERIFY(Select_Form->isVisible());
    QVERIFY(!QFile::exists(folder.path("Kanri1"))); // reading creates nothing
    QVERIFY(folder.boxes.messages.isEmpty());
    QVERIFY(folder.boxes.errors.isEmpty());
    // Returning normally is the check. For a damaged item list this call throws os::Error, as
    // damagedItemSections shows, and nothing here would catch it.
    Kanri_CheckWritable();
}

// Pins captions, sizes, row heights and fonts, so a change in the layout code shows up as a failed
// number. The widths matter elsewhere too: windowsOffEveryScreenComeOntoIt computes with 233 and
// 388.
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

// Follows one settings file into the item list, the fonts and the log. The same face is written to
// the file and then expected in Font_name, in five widgets and in the log row.
void TestUMain::settingsLoaded()
{
    const QString face = presentFace();
    Folder folder;
    // The item numbers are not ascending, yet the rows are expected in the order of the names in
    // the file. A start that sorted by number would show 仕事, 買い物, 家庭 and fail.
    folder.write("Kanri1", {"[Font]", face, "Other", "[No]", "13", "99", "[Kanri]", "仕事", "家庭", "買い物",
                            "[Kanri_No]", "10", "12", "11"});
    Startup start(folder);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事", "家庭", "買い物"}));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!Main_Form->kanri_CB->Checked(i));
    QCOMPARE(Font_name, face); // only line 1
    for (QWidget *w : {static_cast<QWidget *>(Main_Form->kanri_CB), static_cast<QWidget *>(Main_Form->kanri_in),
                       static_cast<QWidget *>(Input_Form->youken_in), static_cast<QWidget *>(Input_Form->Memo1),
                       static_cast<QWidget *>(Select_Form->Select_CB)})
        QCOMPARE(w->font().family(), face);
    QCOMPARE(Input_Form->Label1->font().family(), QString("Meiryo UI")); // labels keep theirs
    QCOMPARE(Alog->Msg_LB->Count(), 1);
    // Only the end of the row is compared, since other text may stand before ":Font:" in the list
    // itself.
    QVERIFY(Alog->Msg_LB->Item(0).endsWith(":Font:" + face));
    QVERIFY(folder.boxes.messages.isEmpty());
}

void TestUMain::missingCounterIsNoDamage()
{
    // The counter is not observable until an item is added; here: no damage, items shown.
    Folder folder;
    // The file has no [No] section at all. That must be told apart from a [No] section with an
    // unreadable value, which damagedItemSections expects to be reported.
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "57"});
    Startup start(folder);
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"A"});
    QVERIFY(Kanri_damage.isEmpty());
}

// Each row streams its values in the order of the columns: file, shown, named. In every row only A
// is expected in the list, whether the fault lies in the counter, in the second number or in
// unequal section lengths.
void TestUMain::damagedItemSections_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("named"); // what the message names

    QTest::newRow("counter not a number") << QStringList{"[No]", "x1", "[Kanri]", "A", "[Kanri_No]", "10"}
                                          << QStringList{"A"} << "[No] の 1 行目: 'x1' は数値ではありません";
    // 2147483648 is one more than the largest signed 32-bit value, 2147483647. It consists of
    // digits only, so the message must say too large and not "not a number".
    QTest::newRow("counter too large") << QStringList{"[No]", "2147483648", "[Kanri]", "A", "[Kanri_No]", "10"}
                                       << QStringList{"A"} << "[No] の 1 行目: '2147483648' は大きすぎます";
    // Reading stops at the first bad number: A with 10 is shown, B fails on 1x, and C is left out
    // although its own number 12 is good.
    QTest::newRow("item number not a number") << QStringList{"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "1x", "12"}
                                              << QStringList{"A"} << "[Kanri_No] の 2 行目: '1x' は数値ではありません";
    QTest::newRow("item number too large")
        << QStringList{"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "99999999999", "12"} << QStringList{"A"}
        << "[Kanri_No] の 2 行目: '99999999999' は大きすぎます";
    // Names and numbers pair up by line, so with two names and one number only the first pair is
    // complete. The message gives both line counts, here 2 and 1.
    QTest::newRow("more names than numbers") << QStringList{"[Kanri]", "A", "B", "[Kanri_No]", "10"} << QStringList{"A"}
                                             << "[Kanri] (2 行) と [Kanri_No] (1 行)";
    QTest::newRow("more numbers than names") << QStringList{"[Kanri]", "A", "[Kanri_No]", "10", "11"}
                                             << QStringList{"A"} << "[Kanri] (1 行) と [Kanri_No] (2 行)";
}

// Damage in the item sections must be reported once, must block writing of the items, and must not
// stop the positions from being loaded or saved.
void TestUMain::damagedItemSections()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, shown);
    QFETCH(QString, named);
    Folder folder;
    // The position section goes last, so everything before its header is item data. The final
    // comparison relies on this when it cuts both versions of the file at "[Form_xy]".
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
            // Reached only if the call above returned without throwing.
            QFAIL("item list writable although damaged");
        } catch (const os::Error &e) {
            // The refusal carries the same text as the start-up message, so the user reads one
            // explanation in both places.
            QCOMPARE(e.message(), folder.boxes.messages[0]);
        }
        Main_Form->close();
    }
    // The close rewrites positions only; every item line stays.
    const QByteArray after = folder.read("Kanri1");
    QCOMPARE(after.left(after.indexOf("[Form_xy]")), before.left(before.indexOf("[Form_xy]")));
}

// The file column holds raw bytes, not lines, because the first case cannot be expressed as text.
void TestUMain::damagedSettingsFileSaidOnce_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("said"); // all in the one message
    QByteArray noise;
    // Repeatable noise: the bytes begin 77, 14, 207. As 193 is odd, any 256 steps in a row give
    // every byte value once, so the 512 bytes hold each value twice, line ends and zero included.
    for (int i = 0; i < 512; ++i)
        noise += char((i * 193 + 77) % 256);
    QTest::newRow("random bytes") << noise << QStringList{"読めないバイト"};
    QTest::newRow("text without any section header")
        << QByteArray("just some text\r\nmore\r\n") << QStringList{"見出しの行"};
    // The faults are in two unrelated sections, and both must be named in a single message.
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
    // Tries to add an item after the damage was reported. The file must keep its exact bytes, and
    // the refusal arrives as an error box, counted apart from the start-up message.
    Main_Form->kanri_in->setText("new");
    click(Main_Form->kanri_btn);
    QCOMPARE(folder.read("Kanri1"), file);
    QCOMPARE(folder.boxes.errors.size(), 1);
}

// Negative coordinates are valid, and a window may lie partly outside as long as enough of its
// title bar can be reached. For the main window, 233 wide, x = -193 leaves 40 pixels to the right
// of the left edge, so it stays where it is.
void TestUMain::positions_data()
{
    QTest::addColumn<QStringList>("section");
    QTest::addColumn<QList<QPoint>>("places"); // main, log, input, selection

    QTest::newRow("four lines") << QStringList{"120,-8", "600,0", "240,10", "-300,40"}
                                << QList<QPoint>{{120, -8}, {600, 0}, {240, 10}, {-300, 40}};
    // A title bar with a handle's width on the screen keeps its place exactly.
    QTest::newRow("title bars just on the screen") << QStringList{"-193,-10", "760,300", "0,590", "-100,0"}
                                                   << QList<QPoint>{{-193, -10}, {760, 300}, {0, 590}, {-100, 0}};
    // Each field is read on its own: "100" has no second field and gives 100,0; "abc,20" keeps its
    // good half and gives 0,20; "," gives 0,0.
    QTest::newRow("missing and bad fields read as 0")
        << QStringList{"100", "abc,20", ",", "7,x"} << QList<QPoint>{{100, 0}, {0, 20}, {0, 0}, {7, 0}};
    QTest::newRow("lines after the fourth ignored")
        << QStringList{"1,2", "3,4", "5,6", "7,8", "bad", "9,9"} << QList<QPoint>{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    // A header with no lines is accepted and means 0,0 for all four windows. A section with only
    // some of the lines is an error instead, see shortPositionSectionStopsCreation.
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

// With two of the four lines present, the step that places the windows breaks off with one error,
// while the start as a whole carries on.
void TestUMain::shortPositionSectionStopsCreation()
{
    Folder folder;
    folder.write("Kanri1", {"[Form_xy]", "50,60", "70,80"});
    Startup start(folder);
    QCOMPARE(folder.boxes.errors.size(), 1);
    QVERIFY(folder.boxes.errors[0].contains("(2)"));
    // The lines that were there have already been stored in form_xy when the error comes, the main
    // window's 50 and the log's 80 among them.
    QCOMPARE(form_xy[main_xy][xa], 50);
    QCOMPARE(form_xy[alog_xy][ya], 80);
    // The stored main position is not applied, since the error comes before that move. The log
    // window still goes to 70,80, which shows that it is placed separately from the stored values.
    QCOMPARE(place(Main_Form), QPoint(0, 0)); // not moved
    QCOMPARE(place(Alog), QPoint(70, 80));
    QCOMPARE(place(Input_Form), QPoint(0, 0));
    QVERIFY(Select_Form->isVisible()); // start-up goes on with the next window
}

// A folder named Kanri1 is said to be one at start-up, not taken for a first start without settings.
void TestUMain::folderInPlaceOfTheSettingsFile()
{
    Folder folder;
    // Must exist before Startup is constructed, as the start is what tries to read it.
    QDir().mkdir(folder.path("Kanri1"));
    Startup start(folder);
    // The number of boxes is left open, but each of them must say that it is a folder and give the
    // path.
    QVERIFY(!folder.boxes.errors.isEmpty());
    for (const QString &error : folder.boxes.errors)
        QVERIFY2(error.contains("フォルダ") && error.contains(QDir::toNativeSeparators(folder.path("Kanri1"))),
                 qPrintable(error));
}

// Round trip of the positions: move, close, compare the file, start again. The inner block ends
// the first Startup before the second one takes over the same global windows.
void TestUMain::closeSavesPositionsAndNextStartRestoresThem()
{
    Folder folder;
    {
        Startup start(folder);
        Main_Form->move(30, 40);
        Alog->move(640, 40);
        Input_Form->move(300, 5);
        Select_Form->move(-300, 300);
        // The selection window is closed before the main one, so its position is saved while it is
        // hidden.
        Select_Form->close(); // hidden windows report their last place
        QVERIFY(!Select_Form->isVisible());
        Main_Form->close();
        QVERIFY(folder.boxes.errors.isEmpty());
    }
    // The file did not exist before, so it now holds this section and nothing else, in the order
    // main, log, input, selection. The comparison is byte for byte, line ends included.
    QCOMPARE(folder.read("Kanri1"), cp932({"[Form_xy]", "30,40", "640,40", "300,5", "-300,300"}));
    Startup again(folder);
    QCOMPARE(place(Main_Form), QPoint(30, 40));
    QCOMPARE(place(Alog), QPoint(640, 40));
    QCOMPARE(place(Input_Form), QPoint(300, 5));
    QCOMPARE(place(Select_Form), QPoint(-300, 300));
    // Only the place is remembered, not that the window was closed.
    QVERIFY(Select_Form->isVisible());
}

// Places saved at a smaller scale or on a bigger screen: each window comes whole onto the screen.
void TestUMain::windowsOffEveryScreenComeOntoIt()
{
    Folder folder;
    folder.write("Kanri1", {"[Form_xy]", "1100,40", "2000,900", "420,2000", "-900,-900"});
    Startup start(folder);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The expected places below are worked out from a screen that starts at 0,0; with another
    // origin they would be wrong.
    QCOMPARE(screen.topLeft(), QPoint(0, 0));
    // The whole frame of each window must lie inside, not just its title bar as in the positions
    // test.
    for (const ui::Form *f : {static_cast<ui::Form *>(Main_Form), static_cast<ui::Form *>(Alog),
                              static_cast<ui::Form *>(Input_Form), static_cast<ui::Form *>(Select_Form)})
        QVERIFY2(screen.contains(QRect(place(f), f->size())),
                 qPrintable(QString("%1 at %2,%3").arg(f->windowTitle()).arg(f->Left()).arg(f->Top())));
    // Only x changes, and y stays 40. On a screen 800 wide the result is 800 - 233 = 567. The case
    // presumes a screen so narrow that x = 1100 is off it.
    QCOMPARE(place(Main_Form), QPoint(screen.width() - 233, 40)); // only as far as needed
    QCOMPARE(place(Select_Form), QPoint(0, 0));
    // 420 + 388 = 808, so on a screen 800 wide the window also has to move left, to 412, besides
    // coming up from y = 2000.
    QCOMPARE(Input_Form->Left(), screen.width() - 388); // as much of it as fits
    QVERIFY(folder.boxes.errors.isEmpty());
}

// What a screen reader finds: windows, named fields and lists, and nothing that the user cannot see.
void TestUMain::screenReaderNames()
{
    Folder folder;
    Startup start(folder);
    // Qt keeps these interfaces in its own cache, so the pointers are not deleted here.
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
        // child() and indexOfChild() must be exact inverses, otherwise a screen reader loses its
        // position while stepping through the window. No listed child may report itself invisible.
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
    // -1 means not a child. The label is asked for directly, because a count of 2 alone would not
    // show which controls were left out.
    QCOMPARE(log->indexOfChild(QAccessible::queryAccessibleInterface(Alog->log_count_lbl)), -1);
}

// The save on close may touch nothing but the position section. That includes the line "note",
// which stands before any header, and an item section that does not match its numbers.
void TestUMain::closeKeepsTheRestOfTheFile()
{
    Folder folder;
    folder.write("Kanri1", {"note", "[Kanri]", "仕事", "[Form_xy]", "1,1", "2,2", "3,3", "4,4", "[Kanri_No]", "10"});
    {
        Startup start(folder);
        Main_Form->close();
    }
    // The section is rewritten where it stood, between [Kanri] and [Kanri_No], and is not moved to
    // the end. Nothing was moved on the screen, so the whole file comes out as it went in.
    QCOMPARE(folder.read("Kanri1"),
             cp932({"note", "[Kanri]", "仕事", "[Form_xy]", "1,1", "2,2", "3,3", "4,4", "[Kanri_No]", "10"}));

    // Written into the file as another writer left it after the start: their sections stay.
    {
        Startup start(folder);
        // Changes the file behind the running program. The close must therefore read it again and
        // merge into that, since writing back what the start had read would lose the other
        // writer's sections.
        folder.write("Kanri1", theirs);
        Main_Form->close();
    }
    // If the file no longer has a position section, one is added at the end. Its values come from
    // the windows, which still stand where the first version of the file put them.
    QCOMPARE(folder.read("Kanri1"), cp932(theirs + QStringList{"[Form_xy]", "1,1", "2,2", "3,3", "4,4"}));
}

// When the settings file cannot be decoded, saving the positions must fail with one error and
// leave every byte alone, even though the windows have moved.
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
    // The log is given 10,10 and is later moved to 200,200, so a repeat of the start-up placement
    // would be visible.
    folder.write("Kanri1", {"[Font]", "IPAGothic", "[Form_xy]", "0,0", "10,10", "0,0", "0,0"});
    Startup start(folder);
    QCOMPARE(Alog->Msg_LB->Count(), 1);
    Alog->move(200, 200);
    Alog->close();
    // Puts a different font on the list, so that the later check can only pass if activation sets
    // the one from the settings again.
    Main_Form->kanri_CB->setFont(QFont("Tahoma"));
    // The main window has to lose the activation first, or activating it would change nothing and
    // its handler would not run. Both waits are needed because the window system delivers
    // activation later.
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
    const QString face = presentFace();
    Folder data;
    data.write("Kanri1", {"[Font]", face});
    // A folder that does not exist cannot be written to, which stands for the write-protected one.
    // Both overrides must be set before Startup, because the file paths are chosen during the
    // start.
    os::SetExecDirForTests(data.path("no/such/folder"));
    os::SetUserDataDirForTests(data.path(""));
    Startup start(data);
    // Taken back as soon as the start is over, so that it does not reach beyond this test. The
    // paths checked next were fixed during the start.
    os::SetUserDataDirForTests(QString());
    QCOMPARE(Kanri_file, data.path("Kanri1"));
    QCOMPARE(data_file, data.path("Data1"));
    QCOMPARE(delete_file, data.path("Delete1"));
    // The storage line must come before the font line. cleanPath drops the trailing separator that
    // path("") may carry, so the text has to show the folder without it.
    QCOMPARE(logLines(), (QStringList{"ファイルの保存先(ユーザーのデータフォルダ):" +
                                          QDir::toNativeSeparators(QDir::cleanPath(data.path(""))),
                                      "Font:" + face}));
    Main_Form->kanri_in->setText("仕事");
    click(Main_Form->kanri_btn);
    // The first item gets number 10 and the counter moves on to 11. The new sections follow the
    // existing [Font] section, which is kept.
    QCOMPARE(data.read("Kanri1"), cp932({"[Font]", face, "[Kanri]", "仕事", "[Kanri_No]", "10", "[No]", "11"}));
}

// Supplies main() with an application object and runs the class. The .moc include after it is
// needed because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestUMain)
#include "tst_UMain.moc"
