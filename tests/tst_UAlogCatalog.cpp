// The message catalog and the definition store.
#include "Fixture.h"

#include "UAlog.h"
#include "UAlogCatalog.h"
#include "UAlogTeigi.h"
#include "UMain.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "ui/ListBox.h"

#include <QDir>
#include <QStringEncoder>
#include <QTest>

using namespace fixture;

// Drives two global text stores through files written into a Folder: a catalog of "code,text"
// lines behind the message lookups and coded log lines, and a definition store of key lines with
// ",name=value" lines below them. A typical test makes the Startup first, then writes and loads a
// file, because Startup leaves both stores empty. It then compares lookups, lines or saved bytes.
// Functions ending in _data supply rows, and their partner runs once for each row.
class TestUAlogCatalog : public QObject {
    Q_OBJECT
private slots:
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

namespace {
// Code_max() is 8 after loading these lines, so the one without a comma and the one with an empty
// code count as entries too. E3 stands twice to show which duplicate wins.
const QStringList catalog{"E1,File @ saved", "E2,a,b",      "E3,first", "E3,second",
                          "nocomma",         ",empty code", "E4,",      "Q,@ and @"};
}

void TestUAlogCatalog::catalogLookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("text after the first comma") << "E1" << "File @ saved";
    QTest::newRow("further commas belong to the text") << "E2" << "a,b";
    QTest::newRow("first of two lines counts") << "E3" << "first";
    QTest::newRow("case matters") << "e1" << "? e1";
    QTest::newRow("absent code") << "E9" << "? E9";
    QTest::newRow("empty text") << "E4" << "";
    // "nocomma" is taken as a line with empty code and empty text. It stands before ",empty code",
    // so the first match gives "" and not "empty code".
    QTest::newRow("empty code finds the line without comma") << "" << "";
    QTest::newRow("code with a blank is another code") << "E1 " << "? E1 ";
}

void TestUAlogCatalog::catalogLookup()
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

void TestUAlogCatalog::catalogEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The four entries are parted by CR LF, a lone CR and a lone LF, and the last has no line end;
    // splitting at LF alone would give 3.
    const QString text = "E1,保存しました @\r\nE2,b\rE3,c\nE4,d";
    QTest::newRow("code page 932, mixed line ends") << cp932Text(text);
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 LE byte-order mark") << QByteArray(le.encode(text));
    QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 BE byte-order mark") << QByteArray(be.encode(text + "\r\n"));
}

void TestUAlogCatalog::catalogEncodings()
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

void TestUAlogCatalog::catalogLoadFailureKeepsTheOldCatalog()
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
    // The byte array needs its explicit length because it begins with a zero, where a plain C
    // string would end. The one CR LF makes 2 entries, and E1 is gone because a load replaces the
    // catalog instead of adding to it.
    Msg_Load(folder.path("bin"));
    QCOMPARE(Code_max(), 2);
    QCOMPARE(Msg_get("E1"), QString("? E1"));
}

void TestUAlogCatalog::catalogOfAnyLength()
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

void TestUAlogCatalog::msgEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("edited");
    QTest::newRow("three marks, fourth vanishes") << "@-@-@-@" << QStringList{"A", "B", "C"} << "A-B-C-";
    QTest::newRow("missing arguments are empty") << "File @ saved" << QStringList{"", "", ""} << "File  saved";
    // Marks are looked for in the original text alone. Filling them one by one in the growing
    // result would put y into the @ of "x@" and end with "xy".
    QTest::newRow("a mark inside an argument stays") << "@@" << QStringList{"x@", "y", ""} << "x@y";
    QTest::newRow("no marks") << "plain" << QStringList{"A", "B", "C"} << "plain";
    QTest::newRow("empty text") << "" << QStringList{"A", "B", "C"} << "";
}

void TestUAlogCatalog::msgEdit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QString, edited);
    QCOMPARE(Msg_Edit(text, args[0], args[1], args[2]), edited);
}

void TestUAlogCatalog::codedLinesAreLogged()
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
    // The clock is released before the comparisons, because a failing QCOMPARE returns at once and
    // would leave the fixed time to later tests.
    os::SetNowForTests(std::nullopt);
    QCOMPARE(Alog->Msg_LB->Item(3), time + ":File  saved");
    QCOMPARE(Alog->Msg_LB->Item(2), time + ":File Data1 saved");
    QCOMPARE(Alog->Msg_LB->Item(1), time + ":x and y");
    QCOMPARE(Alog->Msg_LB->Item(0), time + ":? nothing");
}

void TestUAlogCatalog::codedLinesKeepTheRowLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("rowsBefore"); // made by msglb_log, which never trims
    QTest::addColumn<int>("rowsAfter");
    // A coded line adds one row and, if the list is then over the limit, takes one away: 55
    // becomes 56, then 55. In the next row 60 becomes 61, then 60, so a list already too long is
    // not cut to 55.
    QTest::newRow("full list loses its bottom row") << 55 << 55 << 55;
    QTest::newRow("longer list keeps its length") << 55 << 60 << 60;
    QTest::newRow("list below the limit grows") << 55 << 10 << 11;
    QTest::newRow("limit 0: the line is deleted at once") << 0 << 0 << 0;
}

void TestUAlogCatalog::codedLinesKeepTheRowLimit()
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
        // "row 0" is the oldest and lies at the bottom. If the count did not grow, it was the row
        // deleted and "row 1" is last (55 > 54, 60 > 59). With 10 rows before and 11 after, 10 >
        // 10 is false and "row 0" remains.
        QVERIFY(Alog->Msg_LB->Item(rowsAfter - 1).endsWith(rowsBefore > rowsAfter - 1 ? ":row 1" : ":row 0"));
    }
}

void TestUAlogCatalog::storeParse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("value"); // the last value afterwards; it starts as "before"
    // The result tells the kind of line: "*" if it does not begin with a comma, "-" for a comma
    // line without =, otherwise the name. In these rows the last value changes in that third case
    // alone, even to an empty one.
    QTest::newRow("key line") << "k" << "*" << "before";
    QTest::newRow("empty line") << "" << "*" << "before";
    QTest::newRow("value line without =") << ",x" << "-" << "before";
    QTest::newRow("name and value") << ",a=1" << "a" << "1";
    QTest::newRow("empty name") << ",=5" << "" << "5";
    QTest::newRow("value with =") << ",a=b=c" << "a" << "b=c";
    QTest::newRow("empty value") << ",a=" << "a" << "";
}

void TestUAlogCatalog::storeParse()
{
    QFETCH(QString, line);
    QFETCH(QString, result);
    QFETCH(QString, value);
    // The last value outlives the call that set it, so it is set here for each row; a row
    // expecting "before" proves that its line left it alone.
    Teigi_para2_Get("ignored", ",x=before");
    QCOMPARE(Teigi_para2_Get("ignored", line), result);
    QCOMPARE(Teigi_Last_Value(), value);
}

void TestUAlogCatalog::storeSetAndLookUp()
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
    // A new name goes to the end of its key's block, before the key line "m"; appended to the
    // whole list it would belong to m.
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
    // The line ",x" at index 2 must not pass for one with an empty name: a new line goes in at
    // index 4, before "m".
    Teigi_Mod1("k", "", "empty name");
    QCOMPARE(Teigi_Get1("k", ""), std::optional<QString>("empty name"));
    QCOMPARE(lines().at(4), QString(",=empty name"));
}

void TestUAlogCatalog::storeLoad()
{
    Folder folder;
    Startup start(folder);
    Teigi_Load_Create(folder.path("new.txt"));
    QVERIFY(QFile::exists(folder.path("new.txt")));
    QCOMPARE(folder.read("new.txt"), QByteArray());
    QCOMPARE(Teigi_Count(), 0);

    // A lone CR ends the first line and an LF the second; the next LF closes an empty line, which
    // is kept. With the unclosed "m" that makes 4.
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

void TestUAlogCatalog::storeSave()
{
    Folder folder;
    Startup start(folder);
    folder.write("t.txt", {"鍵", ",名=値"});
    Teigi_Load_Create(folder.path("t.txt"));
    Teigi_Mod1("鍵", "b", "2");
    QCOMPARE(folder.read("t.txt"), cp932({"鍵", ",名=値"})); // nothing saved on its own
    // Saving goes to the file loaded last, in that file's own encoding: code page 932 here, and
    // UTF-16 below, where € and 😀 would not fit into code page 932.
    Teigi_Save();
    QCOMPARE(folder.read("t.txt"), cp932({"鍵", ",名=値", ",b=2"}));

    QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    writeFile(folder.path("u.txt"), le.encode(QString("k\r\n,a=€\r\n")));
    Teigi_Load_Create(folder.path("u.txt"));
    Teigi_Mod1("k", "b", "😀");
    Teigi_Save();
    // A second encoder is needed because an encoder writes its byte-order mark once, at the start
    // of its stream, and le has done so already.
    QStringEncoder le2(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QCOMPARE(folder.read("u.txt"), QByteArray(le2.encode(QString("k\r\n,a=€\r\n,b=😀\r\n"))));

    const QByteArray garbage("k\r\n,a=\x80\xFF\r\n", 10);
    writeFile(folder.path("g.txt"), garbage);
    Teigi_Load_Create(folder.path("g.txt"));
    // Loading accepts these bytes, but saving throws and leaves the file as it was instead of
    // writing an altered form of them.
    QVERIFY_THROWS_EXCEPTION(os::FileError, Teigi_Save());
    QCOMPARE(folder.read("g.txt"), garbage);
}

void TestUAlogCatalog::startUpEmptiesCatalogAndStore()
{
    Folder folder;
    folder.write("msg.txt", catalog);
    folder.write("t.txt", {"k", ",a=1"});
    {
        // Both stores are still loaded at the end of this block. They are global, so without a
        // reset the later Startup would find E1 and k again.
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

QTEST_MAIN(TestUAlogCatalog)
#include "tst_UAlogCatalog.moc"
