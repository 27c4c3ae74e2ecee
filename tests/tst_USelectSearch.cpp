// Finding requirements by their words, and data files that are not in the code page.
#include "Fixture.h"

#include "DataFileRecords.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"
#include "USelectList.h"
#include "USelectSearch.h"

#include "DataFile.h"
#include "os/Errors.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/PopupMenu.h"

#include <QDir>
#include <QTest>

using namespace fixture;

class TestUSelectSearch : public QObject, private PerTest {
    Q_OBJECT
private slots:
    void init() { begin(true); }
    void cleanup() { end(); }

    void fileNotInTheCodePageIsNeverWritten();
    void fileNotInTheCodePageSaysWhatItLooksLike_data();
    void fileNotInTheCodePageSaysWhatItLooksLike();
    void fileMadeUtf8AfterAStoreIsNeverWritten();
    void searchMatching_data();
    void searchMatching();
    void searchAcrossPieceEnds();
    void searchReadsLinesAsEveryReader();
};

namespace {

// A record whose title line is given as bytes: a character the code page has under two codes, written in
// the one that the encoder does not choose, and bytes that hold a word's code across two characters.
QByteArray rawRecord(int number, const QByteArray &title)
{
    return cp932({H + "," + QString::number(number) + ",0,0", "0"}) + title + "\r\n";
}

// The rows as the list shows them, "[x] " before done ones.
QStringList shown(const std::vector<ListedRow> &rows)
{
    QStringList out;
    for (const ListedRow &r : rows)
        out << (r.checked ? "[x] " : "") + r.text;
    return out;
}

} // namespace

// A data file saved as UTF-8 is listed as it reads, the user is told once, and nothing writes into it.
// A file that this program saved is not scanned again before the next write, unless another writer touched
// it since: an editor that saves it as UTF-8 right after a store, in place or by a rename, is still caught.
void TestUSelectSearch::fileMadeUtf8AfterAStoreIsNeverWritten()
{
    Input_Form->youken_in->setText("one");
    click(Input_Form->add_rep_btn);
    const QByteArray utf8 = QString(H + ",1,0,0,2024/01/01\r\n0\r\n済んだ。\r\n").toUtf8();
    for (const bool byRename : {false, true}) {
        if (byRename) {
            writeFile(data_file + ".new", utf8 + "\r\n");
            QVERIFY(QFile::remove(data_file) && QFile::rename(data_file + ".new", data_file));
        } else {
            writeFile(data_file, utf8);
        }
        const QByteArray before = folder->read("Data1");
        folder->boxes.clear();
        Input_Form->youken_in->setText("two");
        click(Input_Form->add_rep_btn);
        QCOMPARE(folder->boxes.errors.size(), 1);
        QVERIFY2(folder->boxes.errors[0].contains("UTF-8"), qPrintable(folder->boxes.errors[0]));
        QCOMPARE(folder->read("Data1"), before);
    }
}

void TestUSelectSearch::fileNotInTheCodePageSaysWhatItLooksLike_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("saved as UTF-8") << QString(H + ",1,0,0\r\n0\r\n済んだ。\r\n").toUtf8() << 3 << true;
    QTest::newRow("bytes that are neither")
        << QByteArray(H.toLatin1() + ",1,0,0\r\n0,1\r\n\x81\x7f\xa0\xfd\xfe\xff\r\n") << 3 << false;
}

// The message names the file and the line, and says "UTF-8" only of a file that is UTF-8.
void TestUSelectSearch::fileNotInTheCodePageSaysWhatItLooksLike()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(bool, utf8);
    try {
        records::CheckCodePageText(bytes, data_file);
        QFAIL("no refusal");
    } catch (const os::FileError &e) {
        QVERIFY2(e.message().contains(QString("%1 行目").arg(line)), qPrintable(e.message()));
        QCOMPARE(e.message().contains("UTF-8"), utf8);
    }
}

void TestUSelectSearch::fileNotInTheCodePageIsNeverWritten()
{
    const QByteArray utf8 =
        QString(H + ",1,0,0,2024/01/01\r\n0,10\r\n牛乳、二本\r\n" + H + ",2,1,0,2024/01/01\r\n0\r\n済んだ。\r\n")
            .toUtf8();
    folder->write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[Youken_No]", "2"});
    writeFile(data_file, utf8);
    const QByteArray settings = folder->read("Kanri1");
    delete start;
    start = new Startup(*folder, false);
    click(Main_Form->Or_Select_btn);
    QCOMPARE(Select_Form->Select_CB->Count(), 2); // listed as it reads
    QCOMPARE(folder->boxes.messages.size(), 1);
    const QString said = folder->boxes.messages[0];
    QVERIFY2(said.contains(QDir::toNativeSeparators(data_file)) && said.contains("UTF-8"), qPrintable(said));
    click(Main_Form->Or_Select_btn);
    QCOMPARE(folder->boxes.messages.size(), 1); // once in a run

    // Store, done mark, re-tag and archive are all refused.
    Input_Form->youken_in->setText("new");
    click(Input_Form->add_rep_btn);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(!Select_Form->Select_CB->Checked(0));
    click(Select_Form->only_cb);
    clickRow(Select_Form->Select_CB, 0);
    click(Select_Form->only_cb);
    fromMenu(Main_Form->pop_del_check);
    QCOMPARE(folder->boxes.errors.size(), 4);
    for (const QString &error : folder->boxes.errors)
        QVERIFY2(error.contains(QDir::toNativeSeparators(data_file)), qPrintable(error));
    QCOMPARE(folder->read("Data1"), utf8);
    QCOMPARE(folder->read("Kanri1"), settings); // no number handed out either
    QVERIFY(!QFile::exists(folder->path("Delete1")));

    // An archive that is not in the code page gets nothing added; the data file stays too.
    folder->write("Data1", {H + ",3,1,0,2024/01/01", "0", "done"});
    const QByteArray data = folder->read("Data1");
    writeFile(folder->path("Delete1"), utf8);
    QVERIFY_THROWS_EXCEPTION(os::FileError, records::Archive_Done(data_file, folder->path("Delete1"), kugiri_len));
    QCOMPARE(folder->read("Delete1"), utf8);
    QCOMPARE(folder->read("Data1"), data);
}

void TestUSelectSearch::searchMatching_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // rows as listed, "[x] " for done ones
    const QStringList none;
    QTest::newRow("one word in a title") << "牛乳" << QStringList{"牛乳を買う"};
    QTest::newRow("letter case") << "REPORT" << QStringList{"Weekly report"};
    QTest::newRow("full-width letters find half-width") << "ＲＥＰＯＲＴ" << QStringList{"Weekly report"};
    QTest::newRow("half-width katakana find full-width") << "ｶﾞｲﾄﾞ" << QStringList{"ガイドを読む"};
    QTest::newRow("full-width katakana find half-width") << "メモ帳" << QStringList{"ﾒﾓ帳"};
    QTest::newRow("two words, both in one requirement") << "牛乳　二本" << QStringList{"牛乳を買う"};
    QTest::newRow("a pasted line end parts words") << "牛乳\n明日" << QStringList{"牛乳を買う"};
    QTest::newRow("two words in different requirements") << "牛乳 report" << none;
    QTest::newRow("a word only in a detail line") << "二本" << QStringList{"牛乳を買う"};
    QTest::newRow("a word split across two lines") << "本明" << none;
    QTest::newRow("done and deleted ones are found too") << "古い" << QStringList{"[x] 古い要件", "<削除>古いメモ"};
    QTest::newRow("header and tag lines are not searched") << "2024" << none;
    QTest::newRow("lines before the first header are not searched") << "前書き" << none;
    QTest::newRow("a character under either of its codes") << "∵" << QStringList{"理由∵甲", "理由∵乙"};
    QTest::newRow("a hiragana and a half-width sound mark") << "ぱん" << QStringList{"はﾟんを焼く"};
    QTest::newRow("a word's code across two characters") << "連" << QStringList{"連絡"};
    QTest::newRow("the characters that hold it") << "a" << QStringList{"汚A"};
    QTest::newRow("control characters, which are themselves in any code page")
        << QString::fromLatin1("y\x7F")
        << QStringList{QString::fromLatin1("xy\x7F"
                                           "w")};
    // What input methods give finds the form the code page stores it as.
    QTest::newRow("wave dash typed") << "時\u301C12" << QStringList{"10時～12時"};
    QTest::newRow("em dash typed") << "\u2014" << QStringList{"上―下"};
    QTest::newRow("double vertical line typed") << "\u2016" << QStringList{"左∥右"};
}

void TestUSelectSearch::searchMatching()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    const QByteArray because = os::Encode("∵"), ren = os::Encode("連");
    QVERIFY(because != "\xFA\x5B" && ren == "\x98\x41");
    const QByteArray bytes =
        cp932({"前書き",
               H + ",1,0,0,2024/01/01",
               "0,10",
               "牛乳を買う",
               "二本",
               "明日",
               H + ",2,0,0",
               "0",
               "Weekly report",
               H + ",3,1,0,2024/01/02",
               "0,2024",
               "古い要件",
               H + ",4,0,1,2024/01/03",
               "0",
               "古いメモ",
               H + ",5,0,0",
               "0",
               "ガイドを読む",
               H + ",6,0,0",
               "0",
               "ﾒﾓ帳",
               H + ",7,0,0",
               "0",
               "理由∵甲"}) +
        rawRecord(8, cp932Text("理由") + "\xFA\x5B" + cp932Text("乙")) + rawRecord(9, cp932Text("はﾟんを焼く")) +
        rawRecord(10, "\x89\x98\x41") + rawRecord(11, cp932Text("連絡")) +
        rawRecord(12, "xy\x7F"
                      "w") +
        rawRecord(13, cp932Text("10時～12時")) + rawRecord(14, cp932Text("上―下")) + rawRecord(15, cp932Text("左∥右"));
    writeFile(data_file, bytes);
    std::vector<ListedRow> rows;
    SearchDataFile(data_file, kugiri_len, SearchWords(typed), rows);
    QCOMPARE(shown(rows), found);
}

void TestUSelectSearch::searchAcrossPieceEnds()
{
    // The file is read 64 KiB at a time. A CR that ends the first piece, with its LF in the next, is a
    // line end like any other; before a separator it leaves the records in doubt, and the file is refused
    // as every reader refuses it, even when a header before it is damaged.
    const qsizetype piece = 64 * 1024;
    const QByteArray head = cp932({H + ",1,0,0", "0"});
    const QByteArray first = head + QByteArray(piece - 1 - head.size(), 'a'); // its CR is the piece's last byte
    const QByteArray second = cp932({H + ",2,0,0", "0", "牛乳"});
    std::vector<ListedRow> rows;
    writeFile(data_file, first + "\r\n" + second);
    SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows);
    SearchDataFile(data_file, kugiri_len, {"aaa"}, rows);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].entry[0], 2);
    QCOMPARE(rows[1].entry[0], 1);
    writeFile(data_file, first + "\r" + second);
    QVERIFY_THROWS_EXCEPTION(os::FileError, SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows));
    QByteArray damaged = first + "\r" + second;
    damaged.replace(H.toLatin1() + ",1,", H.toLatin1() + ",x,");
    writeFile(data_file, damaged);
    QVERIFY_THROWS_EXCEPTION(os::FileError, SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows));
    QCOMPARE(rows.size(), size_t(2));
}

void TestUSelectSearch::searchReadsLinesAsEveryReader()
{
    // Lone CRs are dropped and CR alone ends lines, as every reader takes them; a file with a byte-order
    // mark is refused.
    std::vector<ListedRow> rows;
    writeFile(data_file, cp932Text(H + ",1,0,0\r\n0\r\n牛\r乳を買う\r\n" + H + ",2,0,0\r\n0\r\n牛の本\r\n"));
    SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows);
    QCOMPARE(shown(rows), QStringList{"牛乳を買う"});
    rows.clear();
    writeFile(data_file, cp932Text(H + ",1,0,0\r0\r牛乳\r" + H + ",2,0,0\r0\r本\r牛乳\r"));
    SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows);
    QCOMPARE(shown(rows), (QStringList{"牛乳", "本"}));
    rows.clear();
    writeFile(data_file, "\xEF\xBB\xBF" + cp932({H + ",1,0,0", "0", "牛乳"}));
    QVERIFY_THROWS_EXCEPTION(os::FileError, SearchDataFile(data_file, kugiri_len, {"牛乳"}, rows));
    QVERIFY(rows.empty());
}

QTEST_MAIN(TestUSelectSearch)
#include "tst_USelectSearch.moc"
