#include "Fixture.h"

#include "UAlog.h"
#include "UAlogCatalog.h"
#include "UAlogIni.h"
#include "UAlogTeigi.h"
#include "UInput.h"
#include "UMain.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "ui/Label.h"
#include "ui/ListBox.h"

#include <QDir>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTest>
#include <functional>

using namespace fixture;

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

    void catalogLookup_data();
    void catalogLookup();
    void catalogEncodings_data();
    void catalogEncodings();
    void catalogLoadFailureKeepsTheOldCatalog();
    void catalogOfAnyLength();
    void msgEdit_data();
    void msgEdit();
    void codedLinesAreLogged();
    void codedLinesKeepTheRowLimit_data();
    void codedLinesKeepTheRowLimit();

    void storeParse_data();
    void storeParse();
    void storeSetAndLookUp();
    void storeLoad();
    void storeSave();
    void startUpEmptiesCatalogAndStore();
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
    QTest::newRow("repeated section read in file order")
        << cp932({"[A]", "a1", "[B]", "b1", "[A]", "a2"}) << "A" << QStringList{"a1", "a2"};
    QTest::newRow("same header twice in a row stops the reading")
        << cp932({"[A]", "a1", "[A]", "a2"}) << "A" << QStringList{"a1"};
    QTest::newRow("last line without line end") << QByteArray("[A]\r\na1\r\na2") << "A" << QStringList{"a1", "a2"};
    QTest::newRow("lines before the first header") << cp932({"x", "[A]", "a1"}) << "A" << QStringList{"a1"};
    QTest::newRow("LF-only file") << QByteArray("[A]\na1\n[B]\nb1\n") << "A" << QStringList{"a1"};
    QTest::newRow("header named by first and last character cut")
        << cp932({"[Fonts", "Meiryo"}) << "Font" << QStringList{"Meiryo"};
    QTest::newRow("header one character short") << cp932({"[Fon", "x"}) << "Fo" << QStringList{"x"};
    QTest::newRow("bare bracket names the empty section") << cp932({"[", "x"}) << "" << QStringList{"x"};
    QTest::newRow("leading blank is not a header")
        << cp932({"[A]", " [Font]", "a"}) << "A" << QStringList{" [Font]", "a"};
    QTest::newRow("case matters") << cp932({"[font]", "x"}) << "Font" << QStringList{};
    QTest::newRow("trailing blank makes another name") << cp932({"[Font] ", "x"}) << "Font" << QStringList{};
    QTest::newRow("bare header") << cp932({"[A]", "[B]", "b"}) << "A" << QStringList{};
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[A]\r\n\xE4\xBB\x95\r\n") << "A" << QStringList{"仕"};
    QTest::newRow("binary garbage") << QByteArray("\x00\x81\xFF[\r\n\x80", 7) << "A" << QStringList{};
}

void TestUAlog::iniGet()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QStringList, lines);
    Folder folder;
    writeFile(folder.path("Kanri1"), file);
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
    QTest::newRow("every occurrence replaced")
        << cp932({"[A]", "a1", "[B]", "b1", "[A]", "a2"}) << "A" << QStringList{"z1"}
        << QStringList{"[A]", "z1", "[B]", "b1", "[A]", "z1"};
    QTest::newRow("lines before the first header kept")
        << cp932({"x", "[A]", "a1"}) << "A" << QStringList{"z1"} << QStringList{"x", "[A]", "z1"};
    QTest::newRow("missing file created")
        << QByteArray("<missing>") << "Form_xy" << QStringList{"0,0", "1,2"} << QStringList{"[Form_xy]", "0,0", "1,2"};
    QTest::newRow("empty file") << QByteArray() << "No" << QStringList{"11"} << QStringList{"[No]", "11"};
    QTest::newRow("last line without end gets CR LF")
        << QByteArray("[B]\r\nb1") << "A" << QStringList{"a"} << QStringList{"[B]", "b1", "[A]", "a"};
    QTest::newRow("LF-only file written back with CR LF")
        << QByteArray("[A]\na1\n[B]\nb1\n") << "B" << QStringList{"b2"} << QStringList{"[A]", "a1", "[B]", "b2"};
    QTest::newRow("CR-only file keeps its sections")
        << QByteArray("[A]\ra1\r[B]\rb1\r") << "B" << QStringList{"b2"} << QStringList{"[A]", "a1", "[B]", "b2"};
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
    QCOMPARE(back.mid(0, lines.size()), lines);
}

void TestUAlog::iniPutRefusesWhatItCannotKeep()
{
    Folder folder;
    // Bytes that do not decode would be replaced by a write: the file is left alone.
    const QByteArray garbage("[Kanri]\r\n\x80\xFF\r\n", 11);
    writeFile(folder.path("Kanri1"), garbage);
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
    QCOMPARE(Alog->Msg_LB->Item(1), time + ":shown");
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
    const auto endOfRowShown = [&](int row) {
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return rect.left() + 2 + list->fontMetrics().horizontalAdvance(list->Item(row)) <= list->viewport()->width();
    };
    Alog->msglb_log(path.arg(QString(40, 'a')));
    Alog->msglb_log("short");
    QTRY_VERIFY(endOfRowShown(1));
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
    QCOMPARE(log_max, 0);
    QVERIFY(!Alog->isVisible());
    Alog->show();
    Alog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Alog));
    QCOMPARE(log_max, 55);
    Input_Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Input_Form));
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
    moveOver(Alog, {300, 120});
    QCOMPARE(Alog->msg1->text(), QString());
}

namespace {
const QStringList catalog{"E1,File @ saved", "E2,a,b",      "E3,first", "E3,second",
                          "nocomma",         ",empty code", "E4,",      "Q,@ and @"};
}

void TestUAlog::catalogLookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("text after the first comma") << "E1" << "File @ saved";
    QTest::newRow("further commas belong to the text") << "E2" << "a,b";
    QTest::newRow("first of two lines counts") << "E3" << "first";
    QTest::newRow("case matters") << "e1" << "? e1";
    QTest::newRow("absent code") << "E9" << "? E9";
    QTest::newRow("empty text") << "E4" << "";
    QTest::newRow("empty code finds the line without comma") << "" << "";
    QTest::newRow("code with a blank is another code") << "E1 " << "? E1 ";
}

void TestUAlog::catalogLookup()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    Folder folder;
    Startup start(folder);
    QCOMPARE(Msg_get("E1"), QString("? E1")); // empty before the first load
    folder.write("msg.txt", catalog);
    Msg_Load(folder.path("msg.txt"));
    QCOMPARE(Code_max(), int(catalog.size()));
    QCOMPARE(Msg_get(code), text);
}

void TestUAlog::catalogEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = "E1,保存しました @\r\nE2,b\rE3,c\nE4,d";
    QTest::newRow("code page 932, mixed line ends") << cp932Text(text);
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 LE byte-order mark") << QByteArray(le.encode(text));
    QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 BE byte-order mark") << QByteArray(be.encode(text + "\r\n"));
}

void TestUAlog::catalogEncodings()
{
    QFETCH(QByteArray, bytes);
    Folder folder;
    Startup start(folder);
    writeFile(folder.path("msg.txt"), bytes);
    Msg_Load(folder.path("msg.txt"));
    QCOMPARE(Code_max(), 4);
    QCOMPARE(Msg_Get1("E1", "Data1"), QString("保存しました Data1"));
    QCOMPARE(Msg_get("E2") + Msg_get("E3") + Msg_get("E4"), QString("bcd"));
}

void TestUAlog::catalogLoadFailureKeepsTheOldCatalog()
{
    Folder folder;
    Startup start(folder);
    folder.write("msg.txt", catalog);
    Msg_Load(folder.path("msg.txt"));
    QVERIFY_THROWS_EXCEPTION(os::FileError, Msg_Load(folder.path("missing.txt")));
    QDir(folder.path("")).mkdir("folder.txt");
    QVERIFY_THROWS_EXCEPTION(os::FileError, Msg_Load(folder.path("folder.txt")));
    QCOMPARE(Msg_get("E1"), QString("File @ saved"));
    QCOMPARE(Code_max(), int(catalog.size()));

    // Garbage loads without harm; a later good file replaces it whole.
    writeFile(folder.path("bin"), QByteArray("\x00\x81\xFF,\x80\r\n\xFE", 9));
    Msg_Load(folder.path("bin"));
    QCOMPARE(Code_max(), 2);
    QCOMPARE(Msg_get("E1"), QString("? E1"));
}

void TestUAlog::catalogOfAnyLength()
{
    Folder folder;
    Startup start(folder);
    QStringList lines;
    for (int i = 0; i < 2500; ++i)
        lines << QString("C%1,text %1").arg(i);
    lines << "LONG," + QString(100000, 'x');
    folder.write("msg.txt", lines);
    Msg_Load(folder.path("msg.txt"));
    QCOMPARE(Code_max(), 2501);
    QCOMPARE(Msg_get("C2499"), QString("text 2499"));
    QCOMPARE(Msg_get("LONG").size(), 100000);
}

void TestUAlog::msgEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("edited");
    QTest::newRow("three marks, fourth vanishes") << "@-@-@-@" << QStringList{"A", "B", "C"} << "A-B-C-";
    QTest::newRow("missing arguments are empty") << "File @ saved" << QStringList{"", "", ""} << "File  saved";
    QTest::newRow("a mark inside an argument stays") << "@@" << QStringList{"x@", "y", ""} << "x@y";
    QTest::newRow("no marks") << "plain" << QStringList{"A", "B", "C"} << "plain";
    QTest::newRow("empty text") << "" << QStringList{"A", "B", "C"} << "";
}

void TestUAlog::msgEdit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QString, edited);
    QCOMPARE(Msg_Edit(text, args[0], args[1], args[2]), edited);
}

void TestUAlog::codedLinesAreLogged()
{
    Folder folder;
    Startup start(folder);
    folder.write("msg.txt", catalog);
    Msg_Load(folder.path("msg.txt"));
    log_max = 55;
    os::SetNowForTests(QDateTime(QDate(2024, 6, 10), QTime(9, 5, 7)));
    const QString time = os::LongTimeText(QTime(9, 5, 7));
    Alog->Add("E1");
    Alog->Add1("E1", "Data1");
    Alog->Add2("Q", "x", "y");
    Alog->Add("nothing");
    os::SetNowForTests(std::nullopt);
    QCOMPARE(Alog->Msg_LB->Item(3), time + ":File  saved");
    QCOMPARE(Alog->Msg_LB->Item(2), time + ":File Data1 saved");
    QCOMPARE(Alog->Msg_LB->Item(1), time + ":x and y");
    QCOMPARE(Alog->Msg_LB->Item(0), time + ":? nothing");
}

void TestUAlog::codedLinesKeepTheRowLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("rowsBefore"); // made by msglb_log, which never trims
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("full list loses its bottom row") << 55 << 55 << 55;
    QTest::newRow("longer list keeps its length") << 55 << 60 << 60;
    QTest::newRow("list below the limit grows") << 55 << 10 << 11;
    QTest::newRow("limit 0: the line is deleted at once") << 0 << 0 << 0;
}

void TestUAlog::codedLinesKeepTheRowLimit()
{
    QFETCH(int, limit);
    QFETCH(int, rowsBefore);
    QFETCH(int, rowsAfter);
    Folder folder;
    Startup start(folder, false);
    for (int i = 0; i < rowsBefore; ++i)
        Alog->msglb_log(QString("row %1").arg(i));
    log_max = limit;
    Alog->Add("E1");
    QCOMPARE(Alog->Msg_LB->Count(), rowsAfter);
    if (rowsAfter > 0) {
        QVERIFY(Alog->Msg_LB->Item(0).endsWith(":? E1"));
        QVERIFY(Alog->Msg_LB->Item(rowsAfter - 1).endsWith(rowsBefore > rowsAfter - 1 ? ":row 1" : ":row 0"));
    }
}

void TestUAlog::storeParse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("value"); // the last value afterwards; it starts as "before"
    QTest::newRow("key line") << "k" << "*" << "before";
    QTest::newRow("empty line") << "" << "*" << "before";
    QTest::newRow("value line without =") << ",x" << "-" << "before";
    QTest::newRow("name and value") << ",a=1" << "a" << "1";
    QTest::newRow("empty name") << ",=5" << "" << "5";
    QTest::newRow("value with =") << ",a=b=c" << "a" << "b=c";
    QTest::newRow("empty value") << ",a=" << "a" << "";
}

void TestUAlog::storeParse()
{
    QFETCH(QString, line);
    QFETCH(QString, result);
    QFETCH(QString, value);
    Teigi_para2_Get("ignored", ",x=before");
    QCOMPARE(Teigi_para2_Get("ignored", line), result);
    QCOMPARE(Teigi_Last_Value(), value);
}

void TestUAlog::storeSetAndLookUp()
{
    Folder folder;
    Startup start(folder);
    auto lines = [] {
        if (Teigi_Count() != Teigi_Lines().size())
            qFatal("Teigi_Count out of step");
        return Teigi_Lines();
    };
    Teigi_Load_Create(folder.path("teigi.txt"));
    Teigi_Mod1("k", "a", "1");
    QCOMPARE(lines(), (QStringList{"k", ",a=1"}));
    Teigi_Mod1("k", "a", "2");
    QCOMPARE(lines(), (QStringList{"k", ",a=2"}));
    Teigi_Mod1("k", "b", "3");
    QCOMPARE(lines(), (QStringList{"k", ",a=2", ",b=3"}));

    folder.write("teigi.txt", {"k", ",a=1", "m", ",b=2"});
    Teigi_Load_Create(folder.path("teigi.txt"));
    Teigi_Mod1("k", "c", "9");
    QCOMPARE(lines(), (QStringList{"k", ",a=1", ",c=9", "m", ",b=2"}));
    Teigi_Mod1("m", "c", "9");
    QCOMPARE(lines(), (QStringList{"k", ",a=1", ",c=9", "m", ",b=2", ",c=9"}));
    Teigi_para2_Mod(3, "b", "7");
    QCOMPARE(lines().at(4), QString(",b=7"));
    QVERIFY_THROWS_EXCEPTION(os::ListIndexError, Teigi_para2_Mod(99, "b", "7"));

    folder.write("teigi.txt", {"k", ",a=1", ",x", ",b=2", "m", ",c=3"});
    Teigi_Load_Create(folder.path("teigi.txt"));
    QCOMPARE(Teigi_Get1("k", "b"), std::optional<QString>("2"));
    QCOMPARE(Teigi_Get1("k", "c"), std::nullopt); // the block ends at "m"
    QCOMPARE(Teigi_Get1("x", "a"), std::nullopt);
    QCOMPARE(Teigi_Last_Value(), QString("*"));
    QCOMPARE(Teigi_Get1("m", "c"), std::optional<QString>("3"));
    Teigi_Mod1("k", "", "empty name");
    QCOMPARE(Teigi_Get1("k", ""), std::optional<QString>("empty name"));
    QCOMPARE(lines().at(4), QString(",=empty name"));
}

void TestUAlog::storeLoad()
{
    Folder folder;
    Startup start(folder);
    Teigi_Load_Create(folder.path("new.txt"));
    QVERIFY(QFile::exists(folder.path("new.txt")));
    QCOMPARE(folder.read("new.txt"), QByteArray());
    QCOMPARE(Teigi_Count(), 0);

    writeFile(folder.path("t.txt"), QByteArray("\xEF\xBB\xBFk\r,a=\xE5\x80\xA4\n\nm"));
    Teigi_Load_Create(folder.path("t.txt"));
    QCOMPARE(Teigi_Lines(), (QStringList{"k", ",a=値", "", "m"}));
    QCOMPARE(Teigi_Count(), 4);

    // A file that cannot be read leaves the store and its file as they were.
    QDir(folder.path("")).mkdir("dir.txt");
    QVERIFY_THROWS_EXCEPTION(os::FileError, Teigi_Load_Create(folder.path("dir.txt")));
    QCOMPARE(Teigi_Count(), 4);
    QCOMPARE(Teigi_Loaded_File(), folder.path("t.txt"));
    QVERIFY_THROWS_EXCEPTION(os::FileError, Teigi_Load_Create(folder.path("no/such/dir/t.txt")));
    QCOMPARE(Teigi_Count(), 4);
}

void TestUAlog::storeSave()
{
    Folder folder;
    Startup start(folder);
    folder.write("t.txt", {"鍵", ",名=値"});
    Teigi_Load_Create(folder.path("t.txt"));
    Teigi_Mod1("鍵", "b", "2");
    QCOMPARE(folder.read("t.txt"), cp932({"鍵", ",名=値"})); // nothing saved on its own
    Teigi_Save();
    QCOMPARE(folder.read("t.txt"), cp932({"鍵", ",名=値", ",b=2"}));

    QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    writeFile(folder.path("u.txt"), le.encode(QString("k\r\n,a=€\r\n")));
    Teigi_Load_Create(folder.path("u.txt"));
    Teigi_Mod1("k", "b", "😀");
    Teigi_Save();
    QStringEncoder le2(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QCOMPARE(folder.read("u.txt"), QByteArray(le2.encode(QString("k\r\n,a=€\r\n,b=😀\r\n"))));

    const QByteArray garbage("k\r\n,a=\x80\xFF\r\n", 10);
    writeFile(folder.path("g.txt"), garbage);
    Teigi_Load_Create(folder.path("g.txt"));
    QVERIFY_THROWS_EXCEPTION(os::FileError, Teigi_Save());
    QCOMPARE(folder.read("g.txt"), garbage);
}

void TestUAlog::startUpEmptiesCatalogAndStore()
{
    Folder folder;
    folder.write("msg.txt", catalog);
    folder.write("t.txt", {"k", ",a=1"});
    {
        Startup start(folder);
        Msg_Load(folder.path("msg.txt"));
        Teigi_Load_Create(folder.path("t.txt"));
    }
    Startup start(folder);
    QCOMPARE(Code_max(), 0);
    QCOMPARE(Msg_get("E1"), QString("? E1"));
    QCOMPARE(Teigi_Count(), 0);
    QCOMPARE(Teigi_Loaded_File(), QString());
    QVERIFY_THROWS_EXCEPTION(os::FileError, Teigi_Save()); // nothing loaded: the old file is not written over
    QCOMPARE(folder.read("t.txt"), cp932({"k", ",a=1"}));
}

QTEST_MAIN(TestUAlog)
#include "tst_UAlog.moc"
