// The import: exports read back into another folder, plain texts and lists of titles, and the files it refuses
// whole, naming the file and the line.
#include "ExchangeFixture.h"
#include "Reminders.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/TextFile.h"
#include "ui/CheckListBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

// The header lines of a data file.
QStringList headers(const QByteArray &data)
{
    // Splitting the decoded text at CRLF and keeping the lines that begin with H leaves out tag
    // lines, titles and details, so a test can compare numbers, marks and dates alone.
    QStringList lines;
    for (const QString &line : os::DecodeCodePage(data).split("\r\n"))
        if (line.startsWith(H))
            lines << line;
    return lines;
}

} // namespace

// Each test builds its own Folder and Startup, queues the answers of the dialogs in boxes
// (openAnswer, confirmAnswer), runs the import from the menu, and then compares the files byte for
// byte with what the data format requires.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    // The clock is fixed because a row without a registered date takes today's: the expected
    // records below hold 2026/12/15 for that reason.
    void init() { os::SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(10, 30))); }
    // The real clock comes back even after a failed test, since Qt Test runs cleanup after each
    // one.
    void cleanup() { os::SetNowForTests(std::nullopt); }

    void importRoundTrip_data();
    void importRoundTrip();
    void importPlainText();
    void importDates();
    void importRefusesDamagedFiles_data();
    void importRefusesDamagedFiles();
    void importRefusedWhileBrowsing();
    void importKeepsTheItemLimit();
    void importTwentyNineItemsInARow();
    void importListsOfTitlesAndTwice();
};

void TestImport::importRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Excel, code page 932") << int(CsvExcel);
    QTest::newRow("UTF-8 with a byte-order mark") << int(CsvUtf8);
}

void TestImport::importRoundTrip()
{
    QFETCH(int, type);
    // The CSV lies outside both data folders, so it outlives the scope of the exporting one.
    QTemporaryDir keep;
    const QString csv = keep.filePath("set.csv");
    QList<Requirement> exported;
    {
        Folder a;
        writeSet(a);
        Startup s(a);
        exportTo(a, csv, type);
        // The items must be read while the first Startup is alive. The requirements are resolved
        // through them here and through the second folder's own items later, so the two lists can
        // be compared although each folder numbers its items itself.
        exported = requirementsOf(a.path("Data1"), Main_Form->Items());
    }
    Folder b;
    Startup s(b);
    b.boxes.openAnswer = csv;
    fromMenu(Main_Form->pop_import);
    // The question comes before anything is written and names the new items in the order in which
    // they are then listed. A name may itself hold a comma, as the first does.
    QCOMPARE(b.boxes.confirms, QStringList{"4 件の要件を読み込みます。新しい管理項目: 仕事,急ぎ、家\"庭、①番、99"});
    QCOMPARE(b.boxes.messages, QStringList());
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事,急ぎ", "家\"庭", "①番", "99"}));
    QCOMPARE(requirementsOf(b.path("Data1"), Main_Form->Items()), exported);
    QCOMPARE(logLines().value(0), QString("読み込み: 4 件 (No:1～4) ← %1 新しい管理項目: 仕事,急ぎ、家\"庭、①番、99")
                                      .arg(QDir::toNativeSeparators(csv)));
    // The settings file holds the items and the counter, the data file the records, as stores write them.
    QCOMPARE(b.read("Kanri1"), cp932({"[Youken_No]", "4", "[Kanri]", "仕事,急ぎ", "家\"庭", "①番", "99", "[Kanri_No]",
                                      "10", "11", "12", "13", "[No]", "14"}));
    // In the second line the leading 0 is followed by the numbers of the row's items: the first
    // two new items got 10 and 11, so the line reads 0,10,11.
    QVERIFY(b.read("Data1").startsWith(
        cp932({H + ",1,0,0,2024/01/02,2026/12/20 14:30,毎週,30", "0,10,11", "会議の準備, \"資料\" 作成"})));
    // Empty fields at the end of a header are dropped, but one with a value after it keeps its
    // place: record 3 has a repeat rule and no due, hence the two commas, while record 4 ends at
    // its registered date.
    QCOMPARE(headers(b.read("Data1")),
             (QStringList{H + ",1,0,0,2024/01/02,2026/12/20 14:30,毎週,30", H + ",2,1,0,2024/02/29,2024/03/31,毎月",
                          H + ",3,0,1,2023/12/31,,3日ごと", H + ",4,0,0,2024/03/01"}));
    // Exported again, the same bytes.
    exportTo(b, keep.filePath("again.csv"), type);
    // Equal bytes show that the way through the data file lost nothing that the CSV carries,
    // quoting and line breaks included.
    QCOMPARE(readFile(keep.filePath("again.csv")), readFile(csv));
    // One step takes the whole import back, items and records; the counter stays, so the next store still
    // takes a new number. Redo brings it again.
    const QByteArray imported = b.read("Data1"), importedKanri = b.read("Kanri1");
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), QString("元に戻しました: 読み込み: 4 件"));
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList());
    // This folder was given no data file, so the undo may either remove it or leave it empty; both
    // count as taken back.
    QVERIFY(!QFile::exists(b.path("Data1")) || b.read("Data1").isEmpty());
    // If the counter went back too, a number already given to an imported record could be handed
    // out again.
    QVERIFY(b.read("Kanri1").contains(cp932({"[Youken_No]", "4"})));
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(b.read("Data1"), imported);
    QCOMPARE(b.read("Kanri1"), importedKanri);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事,急ぎ", "家\"庭", "①番", "99"}));
}

void TestImport::importPlainText()
{
    Folder f;
    writeSet(f);
    // The archived record has the highest number in the folder, 20, so the imported ones must
    // begin at 21 even though the counter and the data file know only smaller ones.
    f.write("Delete1", {H + ",20,1,0,2020/05/05", "0", "古い要件"});
    Startup s(f);
    // Taken after startup, so that the comparisons below see what the import did and nothing else.
    const QByteArray data = f.read("Data1"), kanri = f.read("Kanri1");
    // The text mixes CRLF and LF, has an empty line and one of spaces only, and ends without a
    // line break: three titles are left, the last line among them.
    writeFile(f.path("list.txt"), cp932Text("牛乳を買う\r\n\r\n  \r\n～まで, 返事\n最後の行"));
    f.boxes.openAnswer = f.path("list.txt");
    // Cancel writes nothing.
    f.boxes.confirmAnswer = false;
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.confirms,
             QStringList{"3 件の要件を読み込みます。新しい管理項目: なし\n(各要件の管理項目: 家\"庭)"});
    QCOMPARE(f.read("Data1"), data);
    QCOMPARE(f.read("Kanri1"), kanri);
    // OK: the titles, with the checked items, today's date, numbers above the archive's.
    f.boxes.confirmAnswer = true;
    fromMenu(Main_Form->pop_import);
    // The old bytes must stand unchanged in front: the import appends and does not write the
    // existing records anew.
    QCOMPARE(f.read("Data1"), data + cp932({H + ",21,0,0,2026/12/15", "0,11", "牛乳を買う", H + ",22,0,0,2026/12/15",
                                            "0,11", "～まで, 返事", H + ",23,0,0,2026/12/15", "0,11", "最後の行"}));
    QVERIFY(f.read("Kanri1").endsWith(cp932({"[Youken_No]", "23"})));
    // What came in is listed at once, and nothing else: the export and the print name that listing.
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"牛乳を買う", "～まで, 返事", "最後の行"}));
    // The rows show titles only, so the numbers behind them are read from the table, whose first
    // listed row is at index 1.
    QCOMPARE((std::vector<int>{select_tbl[1][0], select_tbl[2][0], select_tbl[3][0]}), (std::vector<int>{21, 22, 23}));
    QCOMPARE(Main_Form->ListingQuery(), QString("読み込み: No:21～23"));
}

// A file of the columns before the dates, and the dates as a spreadsheet saves them again: each written as the
// data file holds dates.
void TestImport::importDates()
{
    Folder f;
    Startup s(f);
    // The number 7 in the file is not kept: the record gets the next free number here, 1.
    writeFile(f.path("older.csv"),
              cp932Text("番号,完了,削除,登録日,管理項目,要件,詳細\r\n7,0,0,2024/01/02,,前の形,\r\n"));
    f.boxes.openAnswer = f.path("older.csv");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    QCOMPARE(f.read("Data1"), cp932({H + ",1,0,0,2024/01/02", "0", "前の形"}));
    // Rows 1 to 3 cover one-digit months, days and hours, a date with hyphens, and a time whose
    // seconds are zero. All are accepted and written in the padded form with slashes; seconds
    // other than zero are refused, as the damaged files show.
    writeFile(f.path("saved.csv"), cp932Text("番号,完了,削除,登録日,管理項目,要件,詳細,期限,繰り返し,通知\r\n"
                                             "1,0,0,2024/1/2,,一桁の月日と時,,2026/1/5 9:05,,\r\n"
                                             "2,0,0,,,ハイフンの日付,,2026-01-06,2週ごと,0\r\n"
                                             "3,0,0,,,秒のある時刻,,2026/1/7 9:05:00,,1440\r\n"
                                             "4,0,0,,,期限のない通知,,,,30\r\n"
                                             "5,0,0,,,日付なし,,,,\r\n"));
    f.boxes.openAnswer = f.path("saved.csv");
    // The count is taken before the import, so the looks made at startup do not matter.
    const int looks = Reminders->Looks();
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    // The waiting form of the comparison runs the event loop, so the look may come after the menu
    // command has returned.
    QTRY_COMPARE(Reminders->Looks(), looks + 1); // the reminders look once the import is done
    // A reminder without a due keeps the empty fields before it: 5,0,0,2026/12/15,,,30. The first
    // header is the record of the older file, still in place.
    QCOMPARE(headers(f.read("Data1")),
             (QStringList{H + ",1,0,0,2024/01/02", H + ",2,0,0,2024/01/02,2026/01/05 09:05",
                          H + ",3,0,0,2026/12/15,2026/01/06,2週ごと,0", H + ",4,0,0,2026/12/15,2026/01/07 09:05,,1440",
                          H + ",5,0,0,2026/12/15,,,30", H + ",6,0,0,2026/12/15"}));
}

void TestImport::importRefusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    // Lines of the file are counted from 1, not rows, so a quoted field with a line break moves
    // the rows after it down. 0 stands for a refusal that names no line.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("why");
    const QString head = "番号,完了,削除,登録日,管理項目,要件,詳細\r\n";
    // A valid row with an item the folder does not have. Put before a damaged row, it shows that
    // neither the record nor the new item is kept when a later row fails.
    const QString good = "1,0,0,2024/01/02,仕事,題名,\r\n";
    const QByteArray bom = "\xEF\xBB\xBF";
    QTest::newRow("wrong column count") << cp932Text(head + good + "2,0,0,2024/01/02,仕事,題名\r\n") << "a.csv" << 3
                                        << "列の数が 6 です (7 列のはずです)";
    QTest::newRow("a character code page 932 cannot hold")
        << bom + (head + good + "2,0,0,,,題名 😀 한,\r\n").toUtf8() << "a.csv" << 3
        << "コード932で保存できない文字があります: 😀한";
    QTest::newRow("bad date") << cp932Text(head + "\"1\",0,0,2024/02/30,,題名,\"詳細\r\n二行目\"\r\n") << "a.csv" << 2
                              << "登録日が日付ではありません: '2024/02/30'";
    const QString dated = "番号,完了,削除,登録日,管理項目,要件,詳細,期限,繰り返し,通知\r\n";
    QTest::newRow("due that is no date") << cp932Text(dated + "1,0,0,,,題名,,2026/02/30,,\r\n") << "a.csv" << 2
                                         << "期限が日付 (と時刻) ではありません: '2026/02/30'";
    QTest::newRow("due with a two-digit year") << cp932Text(dated + "1,0,0,,,題名,,26/01/05,,\r\n") << "a.csv" << 2
                                               << "期限が日付 (と時刻) ではありません: '26/01/05'";
    QTest::newRow("due with seconds") << cp932Text(dated + "1,0,0,,,題名,,2026/01/05 9:05:30,,\r\n") << "a.csv" << 2
                                      << "期限が日付 (と時刻) ではありません: '2026/01/05 9:05:30'";
    QTest::newRow("unknown repeat rule") << cp932Text(dated + "1,0,0,,,題名,,2026/01/05,毎時,\r\n") << "a.csv" << 2
                                         << "繰り返しが読めません: '毎時'";
    QTest::newRow("reminder that is no number of minutes")
        << cp932Text(dated + "1,0,0,,,題名,,2026/01/05,,30分\r\n") << "a.csv" << 2
        << "通知が期限の何分前かの数ではありません: '30分'";
    QTest::newRow("reminder after the due") << cp932Text(dated + "1,0,0,,,題名,,2026/01/05,,-5\r\n") << "a.csv" << 2
                                            << "通知が期限の何分前かの数ではありません: '-5'";
    // The title row sets the number of columns: seven are right under the older titles and wrong
    // under these ten.
    QTest::newRow("a row of the columns before the dates")
        << cp932Text(dated + "1,0,0,,,題名,\r\n") << "a.csv" << 2 << "列の数が 7 です (10 列のはずです)";
    QTest::newRow("bad done mark") << cp932Text(head + good + good + "3,済,0,,,題名,\r\n") << "a.csv" << 4
                                   << "完了の印が 0 か 1 ではありません: '済'";
    QTest::newRow("bad deleted mark") << cp932Text(head + "3,0,2,,,題名,\r\n") << "a.csv" << 2
                                      << "削除の印が 0 か 1 ではありません: '2'";
    // The open quote swallows the rest of the file, so the line named is the one where its row
    // begins, not the end.
    QTest::newRow("quote never closed") << cp932Text(head + good + "2,0,0,,,\"題名,\r\n") << "a.csv" << 3
                                        << "引用符 (\") が閉じていません";
    QTest::newRow("no title row") << cp932Text(good) << "a.csv" << 1 << "1 行目が見出しの行";
    QTest::newRow("empty title") << cp932Text(head + "1,0,0,,,,詳細\r\n") << "a.csv" << 2 << "要件が空です";
    QTest::newRow("item name that begins with [") << cp932Text(head + good + "2,0,0,,[見出し],題名,\r\n") << "a.csv"
                                                  << 3 << "管理項目「[見出し]」は追加できません";
    // In the data file a line that begins so starts a record, so a title of this form would split
    // the file in the wrong place when read again.
    QTest::newRow("line that begins with the record separator")
        << cp932Text("一行目\r\n" + H + ",1,0,0\r\n") << "a.txt" << 2 << "行頭が ^!**)&#&- の行は読み込めません";
    // The zero byte is added as an array of length 1, because a string literal would end at it.
    QTest::newRow("NUL in a plain text") << cp932Text("一行目\r\n二") + QByteArray(1, '\0') + cp932Text("行目\r\n")
                                         << "a.txt" << 2 << "NUL 文字 (0x00) があります";
    QTest::newRow("NUL in a field of a UTF-8 CSV")
        << bom + (head + good + "2,0,0,,,題名,\"詳細\r\n詳").toUtf8() + QByteArray(1, '\0') + "x\"\r\n"
        << "a.csv" << 4 << "NUL 文字 (0x00) があります";
    // A tag line holds 29 items; a name given twice counts once.
    QStringList thirty;
    // This makes 60 entries but 30 different names, 項目0 to 項目29. The repeats of 項目0 do not count,
    // so the name that goes over the limit is 項目29.
    for (int i = 0; i < 30; ++i)
        thirty << QString("項目%1").arg(i) << "項目0";
    QTest::newRow("thirty items in a row")
        << cp932Text(head + good + "2,0,0,,\"" + thirty.join('\n') + "\",題名,\r\n") << "a.csv" << 3
        << "管理項目が 29 個を超えます (1 件の要件に 29 個まで): 「項目29」";
    QString many;
    // The names i0 to i28 fill the 29 places, so i29 is the one refused, however many follow it.
    for (int i = 0; i < 200000; ++i)
        many += QString("i%1\n").arg(i);
    QTest::newRow("200,000 items in a row")
        << cp932Text(head + "1,0,0,,\"" + many + "\",題名,\r\n") << "a.csv" << 2 << "「i29」";
    QTest::newRow("bytes neither encoding reads") << QByteArray("\x82\xA0\r\n\xFF\r\n") << "a.txt" << 2
                                                  << "シフトJIS (コード932) としても UTF-8 としても読めない";
    QTest::newRow("two-digit year") << cp932Text(head + good + "2,0,0,26/01/05,,題名,\r\n") << "a.csv" << 3
                                    << "登録日の年が 4 桁ではありません: '26/01/05'";
    // A first row of one column makes the file a list of titles, which needs no title row; a
    // second column further down then contradicts it.
    QTest::newRow("a list of titles with a second column")
        << cp932Text("買い物\r\n牛乳,2\r\n") << "a.csv" << 2 << "列の数が 2 です (1 列目だけの要件の一覧のはずです)";
    // The content is looked at and not only the name: the zip signature gives the workbook away
    // under .csv, and the next row shows a file named .xlsx that is no zip.
    QTest::newRow("a workbook named as a CSV") << QByteArray("PK\x03\x04\x14\0\0\0") << "a.csv" << 0
                                               << "Excel ブック (.xlsx) で、CSV やテキストではありません";
    QTest::newRow("a workbook that is no zip") << cp932Text(head + good) << "a.xlsx" << 0 << "zip ではありません";
}

void TestImport::importRefusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(int, line);
    QFETCH(QString, why);
    Folder f;
    writeSet(f);
    Startup s(f);
    const QByteArray data = f.read("Data1"), kanri = f.read("Kanri1");
    writeFile(f.path(name), bytes);
    f.boxes.openAnswer = f.path(name);
    // Messages shown during startup are dropped, so the count of one below is the import's own.
    f.boxes.clear();
    fromMenu(Main_Form->pop_import);
    // The whole file is checked before the user is asked, so a damaged one never reaches the
    // question.
    QCOMPARE(f.boxes.confirms, QStringList());
    QCOMPARE(f.boxes.messages.size(), 1);
    const QString said = f.boxes.messages[0];
    const QString where = line > 0 ? QString(" (%1 行目)").arg(line) : QString();
    QVERIFY2(said.startsWith(QString("%1 を読み込めません%2: ").arg(QDir::toNativeSeparators(f.path(name)), where)),
             qPrintable(said));
    QVERIFY2(said.contains(why), qPrintable(said));
    QVERIFY(said.endsWith("何も読み込んでいません。"));
    QCOMPARE(f.read("Data1"), data);
    QCOMPARE(f.read("Kanri1"), kanri);
    // The set has three items; a fourth would be one left over from a row before the damaged one.
    QCOMPARE(rows(Main_Form->kanri_CB).size(), 3);
}

void TestImport::importRefusedWhileBrowsing()
{
    Folder f;
    writeSet(f);
    f.write("Delete1", {H + ",20,1,0,2020/05/05", "0", "古い要件"});
    Startup s(f);
    fromMenu(Main_Form->pop_del_show);
    writeFile(f.path("list.txt"), cp932Text("題名\r\n"));
    f.boxes.openAnswer = f.path("list.txt");
    f.boxes.clear();
    const QByteArray archive = f.read("Delete1");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList{"削除分を閲覧中は読み込めません。追加変更したい場合は再起動する事"});
    // While browsing, the archive is what is listed, so this also shows that the import did not go
    // there instead.
    QCOMPARE(f.read("Delete1"), archive);
}

void TestImport::importKeepsTheItemLimit()
{
    Folder f;
    QStringList names{"[Kanri]"}, numbers{"[Kanri_No]"};
    // Item i gets number 10 + i in the second list, so the two must grow together; the last is
    // 1009 and the next free number 1010.
    for (int i = 0; i < 1000; ++i)
        names << QString("項目%1").arg(i), numbers << QString::number(10 + i);
    f.write("Kanri1", names + numbers + QStringList{"[No]", "1010"});
    Startup s(f);
    const QByteArray kanri = f.read("Kanri1");
    // The 1,001st item fits; the 1,002nd does not. The first row takes two lines.
    writeFile(f.path("a.csv"),
              cp932Text("番号,完了,削除,登録日,管理項目,要件,詳細\r\n1,0,0,,\"項目5\n新しい項目\",一,\r\n"
                        "2,0,0,,新しい項目,二,\r\n3,0,0,,もう一つ,三,\r\n"));
    f.boxes.openAnswer = f.path("a.csv");
    f.boxes.clear();
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages.size(), 1);
    QVERIFY2(f.boxes.messages[0].contains("(5 行目): 管理項目「もう一つ」を追加すると 1001 個を超えます"),
             qPrintable(f.boxes.messages[0]));
    QCOMPARE(f.read("Kanri1"), kanri);
    // The test wrote no data file, and a refusal must not leave even an empty one.
    QVERIFY(!QFileInfo::exists(f.path("Data1")));
}

void TestImport::importTwentyNineItemsInARow()
{
    Folder f;
    Startup s(f);
    QStringList names;
    // 58 entries, but 29 different names: exactly as many as a tag line holds.
    for (int i = 0; i < 29; ++i)
        names << QString("項目%1").arg(i) << "項目0";
    writeFile(f.path("a.csv"), cp932Text("番号,完了,削除,登録日,管理項目,要件,詳細\r\n1,0,0,2024/01/02,\"" +
                                         names.join('\n') + "\",題名,\r\n"));
    f.boxes.openAnswer = f.path("a.csv");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    // The folder had no items before, so those at index 0 to 28 are the new ones in the order of
    // the cell, and the tag line lists their numbers in that order after the leading 0.
    QStringList tags{"0"};
    for (int i = 0; i < 29; ++i)
        tags << QString::number(Main_Form->Items().No_t[i]);
    QCOMPARE(f.read("Data1"), cp932({H + ",1,0,0,2024/01/02", tags.join(','), "題名"}));
}

// A CSV of one column and a UTF-8 file without a mark are lists of titles; the same titles on the same day
// again are asked about first.
void TestImport::importListsOfTitlesAndTwice()
{
    Folder f;
    writeSet(f);
    Startup s(f);
    const QByteArray data = f.read("Data1");
    // The heading 要件 is not taken as a title, the apostrophe before =1+1 is removed, the empty
    // line is skipped, and a line break inside quotes divides a title from its detail.
    writeFile(f.path("list.csv"),
              QString("要件\r\n牛乳を買う\r\n\"'=1+1\"\r\n\r\n\"電話する\n番号は後で\"\r\n").toUtf8());
    f.boxes.openAnswer = f.path("list.csv");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.confirms, QStringList{"3 件の要件を読み込みます。新しい管理項目: なし"});
    // The numbers go on from the set's four records. The detail follows its title on a line of its
    // own.
    QCOMPARE(f.read("Data1"), data + cp932({H + ",5,0,0,2026/12/15", "0", "牛乳を買う", H + ",6,0,0,2026/12/15", "0",
                                            "=1+1", H + ",7,0,0,2026/12/15", "0", "電話する", "番号は後で"}));
    // The same again: asked first, and nothing written on Cancel.
    const QByteArray once = f.read("Data1");
    f.boxes.clear();
    f.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_import);
    // The warning counts the rows whose title and registered date are both there already, and
    // names the first. The clock stands still, so the second import has the same day as the first.
    QCOMPARE(f.boxes.confirms, QStringList{"3 件は、同じ要件が同じ登録日で既にあります (「牛乳を買う」など)。"
                                           "このファイルは読み込み済みではありませんか?\n"
                                           "それでも読み込む場合は OK を押してください。"});
    QCOMPARE(f.read("Data1"), once);
    // A plain text in UTF-8 without a mark, with characters the code page also has.
    writeFile(f.path("utf8.txt"), QString("髙橋さん ① 〜まで\n").toUtf8());
    f.boxes.clear();
    f.boxes.confirmAnswer = true;
    f.boxes.openAnswer = f.path("utf8.txt");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    // The wave dash 〜 of the file comes out as the full-width tilde ～, the form the code page
    // holds, while 髙 and ① stay as they are.
    QVERIFY(f.read("Data1").endsWith(cp932({"髙橋さん ① ～まで"})));
}

QTEST_MAIN(TestImport)
#include "tst_Import.moc"
