// The settings file's section reader and writer, and the log window.
#include "Fixture.h"

#include "UAlog.h"
#include "UAlogCatalog.h"
#include "UAlogIni.h"
#include "UInput.h"
#include "UMain.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "ui/Label.h"
#include "ui/ListBox.h"

#include <QScrollBar>
#include <QTest>
#include <functional>

using namespace fixture;

// Runs ini_get and ini_put over tables of file contents, one file and one section a row, and then
// works the log window as a user would. The iniPut rows fix the exact bytes left on disk and read
// the section back with ini_get, so the two must agree on what a header is. The window tests make
// a Folder, then a Startup on it, and reach the window through Alog. The test clock is shared
// state: logLines sets it before its first line and gives it back at the end.
class TestUAlog : public QObject {
    Q_OBJECT
private slots:
    void iniGet_data();
    void iniGet();
    void iniGetOnMissingFileAddsNothing();
    void iniPut_data();
    void iniPut();
    void iniPutRefusesWhatItCannotKeep();
    void logLines();
    void longLineScrollsUnderShorterOnes();
    void longLineShowsWholeAsItsTooltip();
    void logWindowActivationSetsRowLimit();
    void hintLabelEmptiedByMovingOverTheWindow();
};

void TestUAlog::iniGet_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("lines");

    const QByteArray items = cp932({"[Kanri]", "Work", "", "Home", "[No]", "12"});
    QTest::newRow("section with an empty line") << items << "Kanri" << QStringList{"Work", "", "Home"};
    QTest::newRow("last section") << items << "No" << QStringList{"12"};
    QTest::newRow("absent section") << items << "Font" << QStringList{};
    // Another section in between lets the second [A] count as well; in the next row the same
    // header follows directly and ends the reading instead.
    QTest::newRow("repeated section read in file order")
        << cp932({"[A]", "a1", "[B]", "b1", "[A]", "a2"}) << "A" << QStringList{"a1", "a2"};
    QTest::newRow("same header twice in a row stops the reading")
        << cp932({"[A]", "a1", "[A]", "a2"}) << "A" << QStringList{"a1"};
    QTest::newRow("last line without line end") << QByteArray("[A]\r\na1\r\na2") << "A" << QStringList{"a1", "a2"};
    QTest::newRow("lines before the first header") << cp932({"x", "[A]", "a1"}) << "A" << QStringList{"a1"};
    QTest::newRow("LF-only file") << QByteArray("[A]\na1\n[B]\nb1\n") << "A" << QStringList{"a1"};
    // The name is what remains after the first and the last character are cut, whatever the last
    // one is: "[Fonts" gives "Font", "[Fon" gives "Fo", and "[" gives an empty name.
    QTest::newRow("header named by first and last character cut")
        << cp932({"[Fonts", "Meiryo"}) << "Font" << QStringList{"Meiryo"};
    QTest::newRow("header one character short") << cp932({"[Fon", "x"}) << "Fo" << QStringList{"x"};
    QTest::newRow("bare bracket names the empty section") << cp932({"[", "x"}) << "" << QStringList{"x"};
    QTest::newRow("leading blank is not a header")
        << cp932({"[A]", " [Font]", "a"}) << "A" << QStringList{" [Font]", "a"};
    QTest::newRow("case matters") << cp932({"[font]", "x"}) << "Font" << QStringList{};
    // Cutting the last character removes the blank, not the bracket, so the name is "Font]".
    QTest::newRow("trailing blank makes another name") << cp932({"[Font] ", "x"}) << "Font" << QStringList{};
    QTest::newRow("bare header") << cp932({"[A]", "[B]", "b"}) << "A" << QStringList{};
    // The mark makes the file read as UTF-8 and must not become part of the first line, or [A]
    // would not be seen as a header.
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[A]\r\n\xE4\xBB\x95\r\n") << "A" << QStringList{"仕"};
    // The length 7 is given because the first byte is zero: without it the array would end there
    // and test an empty file.
    QTest::newRow("binary garbage") << QByteArray("\x00\x81\xFF[\r\n\x80", 7) << "A" << QStringList{};
}

void TestUAlog::iniGet()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QStringList, lines);
    Folder folder;
    writeFile(folder.path("Kanri1"), file);
    // ini_get adds to the list it is given; an entry placed there first shows that the list is not
    // cleared.
    QStringList got{"kept"};
    ini_get(section, folder.path("Kanri1"), got);
    QCOMPARE(got, QStringList{"kept"} + lines);
}

void TestUAlog::iniGetOnMissingFileAddsNothing()
{
    Folder folder;
    QStringList got;
    ini_get("A", folder.path("Kanri1"), got);
    QVERIFY(got.isEmpty());
    QVERIFY(!QFile::exists(folder.path("Kanri1")));
}

void TestUAlog::iniPut_data()
{
    QTest::addColumn<QByteArray>("before"); // "<missing>" for no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("after");

    const QByteArray ab = cp932({"[A]", "a1", "a2", "[B]", "b1"});
    QTest::newRow("replace a section") << ab << "A" << QStringList{"z1", "z2"}
                                       << QStringList{"[A]", "z1", "z2", "[B]", "b1"};
    QTest::newRow("append an absent section")
        << ab << "C" << QStringList{"z1", "z2"} << QStringList{"[A]", "a1", "a2", "[B]", "b1", "[C]", "z1", "z2"};
    QTest::newRow("empty list leaves a bare header") << ab << "A" << QStringList{} << QStringList{"[A]", "[B]", "b1"};
    // Each [A] gets the whole new list, so reading the section back gives z1 twice.
    QTest::newRow("every occurrence replaced")
        << cp932({"[A]", "a1", "[B]", "b1", "[A]", "a2"}) << "A" << QStringList{"z1"}
        << QStringList{"[A]", "z1", "[B]", "b1", "[A]", "z1"};
    QTest::newRow("lines before the first header kept")
        << cp932({"x", "[A]", "a1"}) << "A" << QStringList{"z1"} << QStringList{"x", "[A]", "z1"};
    QTest::newRow("missing file created")
        << QByteArray("<missing>") << "Form_xy" << QStringList{"0,0", "1,2"} << QStringList{"[Form_xy]", "0,0", "1,2"};
    QTest::newRow("empty file") << QByteArray() << "No" << QStringList{"11"} << QStringList{"[No]", "11"};
    // Without a line end added after b1, the new header would run on as "b1[A]" and be lost.
    QTest::newRow("last line without end gets CR LF")
        << QByteArray("[B]\r\nb1") << "A" << QStringList{"a"} << QStringList{"[B]", "b1", "[A]", "a"};
    QTest::newRow("LF-only file written back with CR LF")
        << QByteArray("[A]\na1\n[B]\nb1\n") << "B" << QStringList{"b2"} << QStringList{"[A]", "a1", "[B]", "b2"};
    QTest::newRow("CR-only file keeps its sections")
        << QByteArray("[A]\ra1\r[B]\rb1\r") << "B" << QStringList{"b2"} << QStringList{"[A]", "a1", "[B]", "b2"};
    // One CR LF at the end does not make this a CR LF file: split at that pair alone, it would be
    // a single line with no [B] to find.
    QTest::newRow("CR lines with a CR LF at the end")
        << QByteArray("[A]\ra1\r[B]\rb1\r\n") << "B" << QStringList{"b2"} << QStringList{"[A]", "a1", "[B]", "b2"};
    QTest::newRow("Japanese lines") << cp932({"[Kanri]", "仕事"}) << "Kanri" << QStringList{"仕事", "家庭"}
                                    << QStringList{"[Kanri]", "仕事", "家庭"};
    QTest::newRow("UTF-8 byte-order mark file converted, nothing lost")
        << QByteArray("\xEF\xBB\xBF[Kanri]\r\n\xE4\xBB\x95\r\n") << "No" << QStringList{"11"}
        << QStringList{"[Kanri]", "仕", "[No]", "11"};
}

void TestUAlog::iniPut()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, after);
    Folder folder;
    if (before != "<missing>")
        writeFile(folder.path("Kanri1"), before);
    ini_put(section, folder.path("Kanri1"), lines);
    QCOMPARE(folder.read("Kanri1"), cp932(after));
    QStringList back;
    ini_get(section, folder.path("Kanri1"), back);
    // The front alone is compared, since a section that stands twice comes back twice: {"z1",
    // "z1"} against {"z1"}.
    QCOMPARE(back.mid(0, lines.size()), lines);
}

void TestUAlog::iniPutRefusesWhatItCannotKeep()
{
    Folder folder;
    // Bytes that do not decode would be replaced by a write: the file is left alone.
    const QByteArray garbage("[Kanri]\r\n\x80\xFF\r\n", 11);
    writeFile(folder.path("Kanri1"), garbage);
    // The bad bytes stand in [Kanri] while [No] is being written: the refusal covers the whole
    // file, because a write puts back the other sections too.
    QVERIFY_THROWS_EXCEPTION(os::FileError, ini_put("No", folder.path("Kanri1"), {"11"}));
    QCOMPARE(folder.read("Kanri1"), garbage);

    // A value the code page cannot hold: refused before the file is touched.
    const QByteArray good = cp932({"[Kanri]", "仕事"});
    writeFile(folder.path("Kanri1"), good);
    QVERIFY_THROWS_EXCEPTION(os::EncodingError, ini_put("Kanri", folder.path("Kanri1"), {"€"}));
    QCOMPARE(folder.read("Kanri1"), good);
}

void TestUAlog::logLines()
{
    Folder folder;
    folder.write("Kanri1", {"[No]", "10"}); // not a first start: nothing logged at the start
    Startup start(folder);
    os::SetNowForTests(QDateTime(QDate(2024, 6, 10), QTime(9, 5, 7)));
    const QString time = os::LongTimeText(QTime(9, 5, 7));
    Alog->msglb_log("");
    Alog->msglb_log("first");
    Alog->msglb_log("second");
    // Three and not more: the empty message counts as a line, and the start itself logged nothing.
    QCOMPARE(Alog->Msg_LB->Count(), 3);
    QCOMPARE(Alog->Msg_LB->Item(0), time + ":second"); // newest on top, same second same time text
    QCOMPARE(Alog->Msg_LB->Item(1), time + ":first");
    QCOMPARE(Alog->Msg_LB->Item(2), time + ":");

    // Closing the log window only hides it; the next line, plain or coded, brings it back at its place.
    Alog->move(60, 70);
    QTRY_COMPARE(QPoint(Alog->Left(), Alog->Top()), QPoint(60, 70));
    for (const auto &log :
         std::initializer_list<std::function<void()>>{[] { Alog->msglb_log("shown"); }, [] { Alog->Add("nothing"); }}) {
        Alog->close();
        QVERIFY(!Alog->isVisible());
        log();
        QVERIFY(Alog->isVisible());
        QCOMPARE(QPoint(Alog->Left(), Alog->Top()), QPoint(60, 70));
    }
    // Item 0 is the line from Add, the last one logged, so "shown" has moved down to 1.
    QCOMPARE(Alog->Msg_LB->Item(1), time + ":shown");
    // Hands the clock back, or later tests would run at the time set here.
    os::SetNowForTests(std::nullopt);
}

void TestUAlog::longLineScrollsUnderShorterOnes()
{
    // The list scrolls to the end of its longest line, whether newer or older lines are shorter.
    Folder folder;
    Startup start(folder);
    const QString path = QString("ファイルを開けません: /home/user/%1/Data1 (ファイルの場所にフォルダがあります)");
    Alog->show();
    QVERIFY(QTest::qWaitForWindowExposed(Alog));
    ui::ListBox *list = Alog->Msg_LB;
    // rect.left() falls below zero once the list is scrolled. A text 490 wide in a row that starts
    // at -300 ends at -300 + 2 + 490 = 192, which is in view when the viewport is 200 wide.
    const auto endOfRowShown = [&](int row) {
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return rect.left() + 2 + list->fontMetrics().horizontalAdvance(list->Item(row)) <= list->viewport()->width();
    };
    Alog->msglb_log(path.arg(QString(40, 'a')));
    Alog->msglb_log("short");
    QTRY_VERIFY(endOfRowShown(1));
    // Longer than the first long line by 40 letters, so the scroll range has to grow again after
    // it was already set.
    Alog->msglb_log(path.arg(QString(80, 'b')));
    Alog->msglb_log("short");
    QTRY_VERIFY(endOfRowShown(1));
}

// A line longer than the log window shows whole as its tooltip, wherever the list is scrolled; a line the window
// shows whole has none.
void TestUAlog::longLineShowsWholeAsItsTooltip()
{
    Folder folder;
    Startup start(folder);
    Alog->show();
    QVERIFY(QTest::qWaitForWindowExposed(Alog));
    ui::ListBox *list = Alog->Msg_LB;
    Alog->msglb_log("バックアップを作れませんでした: " + QString(120, 'x'));
    Alog->msglb_log("short");
    const auto tipOf = [&](int row) {
        return list->ToolTipAt(list->visualRect(list->model()->index(row, 0)).center());
    };
    QCOMPARE(tipOf(1), list->Item(1));
    QCOMPARE(tipOf(0), QString());
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    QTRY_COMPARE(tipOf(1), list->Item(1)); // its start scrolled away
    QCOMPARE(tipOf(0), list->Item(0));     // the short line scrolled away whole
}

void TestUAlog::logWindowActivationSetsRowLimit()
{
    Folder folder;
    Startup start(folder, false);
    // The limit is set when the log window is activated, not at the start, so it is still 0 here.
    QCOMPARE(log_max, 0);
    QVERIFY(!Alog->isVisible());
    Alog->show();
    Alog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Alog));
    QCOMPARE(log_max, 55);
    // The focus has to leave the log window, since activating a window that is already active
    // brings no new activation.
    Input_Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Input_Form));
    // With x in the label, which is no number, the next activation sets the limit to 99 where the
    // first one gave 55.
    Alog->log_count_lbl->setText("x");
    Alog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Alog));
    QCOMPARE(log_max, 99);
}

void TestUAlog::hintLabelEmptiedByMovingOverTheWindow()
{
    Folder folder;
    Startup start(folder);
    QCOMPARE(Alog->msg1->text(), QString(">Message"));
    moveOver(Alog->Msg_LB->viewport(), {5, 5});
    QCOMPARE(Alog->msg1->text(), QString(">Message")); // over a control: unchanged
    // (300, 120) must be a bare spot of the window: over a control, as in the move before, the
    // hint stays. A changed layout may need another point.
    moveOver(Alog, {300, 120});
    QCOMPARE(Alog->msg1->text(), QString());
}

// Real widgets are shown and activated here, so the tests need the full application and a display.
QTEST_MAIN(TestUAlog)
#include "tst_UAlog.moc"
