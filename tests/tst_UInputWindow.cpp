// The input window as the user drives it: stores, changes, deletes and restores, numbering beside other writers.
#include "Fixture.h"

#include "DataFileRecords.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/Memo.h"

#include <QDir>
#include <QTest>
#include <unistd.h>

using namespace fixture;

namespace {

QByteArray counter(Folder *folder)
{
    const QStringList lines = QString::fromLatin1(folder->read("Kanri1")).split("\r\n");
    const qsizetype at = lines.indexOf("[Youken_No]");
    return at < 0 ? QByteArray() : lines.value(at + 1).toLatin1();
}

} // namespace

class TestUInputWindow : public QObject, private PerTest {
    Q_OBJECT
private slots:
    void init() { begin(true, QDateTime(QDate(2024, 5, 31), QTime(9, 0))); }
    void cleanup() { end(); }

    void firstStoreOnAFreshSystem();
    void storeRefusedBeforeAnythingIsWritten_data();
    void storeRefusedBeforeAnythingIsWritten();
    void refusedStoreHandsOutNoNumber_data();
    void refusedStoreHandsOutNoNumber();
    void addWhileChosenAndChange();
    void clearDeletesAndRestores();
    void clearOfARecordThatIsGone();
    void browsingStoresNothing();
    void showingARequirement();
    void elapsedDaysAcrossDaylightSaving();
    void damagedCounterRefusesAdds_data();
    void damagedCounterRefusesAdds();
    void counterNeverFallsBehindTheFiles();
    void numbersAboveWhatAnotherWriterStored_data();
    void numbersAboveWhatAnotherWriterStored();
    void changeOfARecordAnotherWriterRemoved();
    void changeOfARecordAnotherWriterEdited();
};

void TestUInputWindow::firstStoreOnAFreshSystem()
{
    typeAndStore("牛乳を買う", "二本");
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/05/31", "0", "牛乳を買う", "二本"}));
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", "1"}));
    QCOMPARE(rows(Select_Form->Select_CB), QStringList{"牛乳を買う"});
    QCOMPARE(logLines().value(0), QString("要件を登録:1件目"));
    QCOMPARE(Rep_No, 1);
    QCOMPARE(Rep_ix, 0);
    QCOMPARE(Input_Form->youken_in->text(), QString("牛乳を買う")); // the fields keep their text
    // A second release stores the same text once more, as a new requirement.
    click(Input_Form->add_rep_btn);
    QCOMPARE(logLines().value(0), QString("要件を登録:2件目"));
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"牛乳を買う", "牛乳を買う"}));
}

void TestUInputWindow::storeRefusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("logged");
    QTest::newRow("empty title") << "" << "details" << int(Qt::LeftButton) << "要件を入力して下さい";
    QTest::newRow("change with nothing chosen") << "t" << "" << int(Qt::RightButton) << "変更項目が選択されていない";
    QTest::newRow("title outside the code page")
        << "price €" << "" << int(Qt::LeftButton) << "保存できない文字があります:€";
    QTest::newRow("details outside the code page")
        << "t" << "a\n😀" << int(Qt::LeftButton) << "保存できない文字があります:😀";
    const QString separatorRefused = "行頭が ^!**)&#&- の行は保存できません (要件の区切りと見分けがつかなくなります)";
    QTest::newRow("title that begins with the separator")
        << H + ",8,0,0" << "" << int(Qt::LeftButton) << separatorRefused;
    QTest::newRow("detail line that begins with the separator")
        << "t" << "a\n" + H << int(Qt::LeftButton) << separatorRefused;
}

void TestUInputWindow::storeRefusedBeforeAnythingIsWritten()
{
    QFETCH(QString, title);
    QFETCH(QString, details);
    QFETCH(int, button);
    QFETCH(QString, logged);
    folder->write("Kanri1", {"[Youken_No]", "7"});
    folder->write("Data1", {H + ",7,0,0,2024/01/02", "0", "seven"});
    Select_Form->only_cb->setChecked(true);
    typeAndStore(title, details, Qt::MouseButton(button));
    QCOMPARE(logLines().value(0), logged);
    QVERIFY(!Select_Form->only_cb->isChecked());
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", "7"}));
    QCOMPARE(folder->read("Data1"), cp932({H + ",7,0,0,2024/01/02", "0", "seven"}));
    QCOMPARE(Input_Form->youken_in->text(), title);
    QVERIFY(folder->boxes.errors.isEmpty());
}

void TestUInputWindow::refusedStoreHandsOutNoNumber_data()
{
    QTest::addColumn<QByteArray>("counter");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("said"); // what the error names
    const QByteArray seven = cp932({H + ",7,0,0,2024/01/02", "0", "seven"});
    QTest::newRow("counter at the largest number")
        << QByteArray("2147483647") << seven << QStringList{"上限の 2147483647"};
    QTest::newRow("data file holding the largest number")
        << QByteArray("7") << seven + cp932({H + ",2147483647,0,0", "0", "last"}) << QStringList{"上限の 2147483647"};
    QTest::newRow("header number past the largest")
        << QByteArray("7") << seven + cp932({H + ",2147483648,0,0", "0", "far"})
        << QStringList{"Data1 の 4 行目", "'2147483648' は大きすぎます"};
}

// A store that is refused leaves both files as they were: the counter too.
void TestUInputWindow::refusedStoreHandsOutNoNumber()
{
    QFETCH(QByteArray, counter);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, said);
    folder->write("Kanri1", {"[Youken_No]", QString::fromLatin1(counter)});
    writeFile(folder->path("Data1"), data);
    const QByteArray settings = folder->read("Kanri1");
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    typeAndStore("new", "");
    QCOMPARE(folder->boxes.errors.size(), 1);
    for (const QString &part : said)
        QVERIFY2(folder->boxes.errors[0].contains(part), qPrintable(folder->boxes.errors[0]));
    QCOMPARE(folder->read("Kanri1"), settings);
    QCOMPARE(folder->read("Data1"), data);
}

void TestUInputWindow::addWhileChosenAndChange()
{
    folder->write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "12", "[Youken_No]", "5"});
    folder->write("Data1", {H + ",5,1,0,2024/01/02,x", "0,10", "five", "d1", "d2", "d3"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    Rep_No = 5;
    Select_Form->Select_Add(5, 0, "five"); // the chosen requirement has row 0
    typeAndStore("six", "");
    QCOMPARE(Rep_No, 6);
    QCOMPARE(folder->read("Data1"), cp932({H + ",5,1,0,2024/01/02,x", "0,10", "five", "d1", "d2", "d3",
                                           H + ",6,0,0,2024/05/31", "0,12", "six"}));
    Rep_No = 5;
    Rep_ix = 0;
    typeAndStore("FIVE", "one line", Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を変更-5件目"));
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,1,0,2024/01/02,x", "0,12", "FIVE", "one line", H + ",6,0,0,2024/05/31", "0,12", "six"}));
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"FIVE", "six"}));
    QCOMPARE(counter(folder), QByteArray("6"));
}

void TestUInputWindow::clearDeletesAndRestores()
{
    showFirstOf({H + ",5,1,0,2024/01/02", "0", "five", "d", H + ",6,0,0,2024/01/02", "0", "six"});
    QCOMPARE(Rep_No, 5);
    auto hint = [](QWidget *button) {
        moveOver(button, {3, 3});
        return Input_Form->msg_lbl->text();
    };
    QCOMPARE(hint(Input_Form->add_rep_btn), QString("右ボタン→変更"));
    QCOMPARE(hint(Input_Form->clear_btn), QString("右ボタン→要件削除/復活"));

    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を削除>5件目"));
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,0,1,2024/01/02", "0", "five", "d", H + ",6,0,0,2024/01/02", "0", "six"}));
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"[x] <削除>five", "six"}));
    QCOMPARE(Input_Form->youken_in->text(), QString("five")); // not emptied
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を復活%5件目"));
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,0,0,2024/01/02", "0", "five", "d", H + ",6,0,0,2024/01/02", "0", "six"}));
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"five", "six"}));

    // The plain clear empties the fields and keeps the choice.
    click(Input_Form->clear_btn);
    QCOMPARE(Input_Form->youken_in->text(), QString());
    QCOMPARE(Input_Form->Memo1->toPlainText(), QString());
    QCOMPARE(Rep_No, 5);
    typeAndStore("renamed", "", Qt::RightButton);
    QCOMPARE(folder->read("Data1"),
             cp932({H + ",5,0,0,2024/01/02", "0", "renamed", H + ",6,0,0,2024/01/02", "0", "six"}));
}

void TestUInputWindow::clearOfARecordThatIsGone()
{
    folder->write("Data1", {H + ",6,0,0,2024/01/02", "0", "six"});
    const QByteArray before = folder->read("Data1");
    Rep_No = 5;
    Input_Form->youken_in->setText("five");
    click(Input_Form->clear_btn, Qt::RightButton);
    QVERIFY(logLines().value(0).startsWith("要件 No:5 は " + os::NativePath(data_file) + " にありません"));
    QCOMPARE(folder->read("Data1"), before);
    QCOMPARE(Select_Form->Select_CB->Count(), 0);
}

void TestUInputWindow::browsingStoresNothing()
{
    folder->write("Kanri1", {"[Youken_No]", "9"});
    folder->write("Delete1", {H + ",9,1,0,2024/01/02", "0", "nine"});
    const QByteArray archive = folder->read("Delete1");
    eturan_flag = true;
    data_file = delete_file;
    Rep_No = 9;
    typeAndStore("x", "y");
    typeAndStore("x", "y", Qt::RightButton);
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(folder->read("Delete1"), archive);
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", "9"}));
    QVERIFY(!QFile::exists(folder->path("Data1")));
    QCOMPARE(Alog->Msg_LB->Count(), 0);
    click(Input_Form->clear_btn); // the plain clear still empties
    QCOMPARE(Input_Form->youken_in->text(), QString());
}

void TestUInputWindow::showingARequirement()
{
    folder->write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "12"});
    folder->write("Data1",
                  {H + ",7,0,0,2024/05/28", "0,12,99", "seven", "d1", "", "d3", H + ",8,0,0,2024/05/30", "0", "eight"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    Input_Form->Data_Get(7);
    QCOMPARE(Input_Form->youken_in->text(), QString("seven"));
    QCOMPARE(Input_Form->Memo1->toPlainText(), QString("d1\n\nd3"));
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B"}));
    QCOMPARE(check_str, QString("0,12"));
    QCOMPARE(Input_Form->msg_lbl->text(), QString("No:7 3日経過"));
    Input_Form->Data_Get(8);
    QCOMPARE(Input_Form->msg_lbl->text(), QString("No:8")); // the day before: no days
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B"}));
    Input_Form->Data_Get(99); // no such record: the fields stay
    QCOMPARE(Input_Form->youken_in->text(), QString("eight"));
    QCOMPARE(Input_Form->msg_lbl->text(), QString("No:99"));
}

// Days count the calendar: a daylight-saving change between registration and now shifts nothing.
void TestUInputWindow::elapsedDaysAcrossDaylightSaving()
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    folder->write("Data1", {H + ",1,0,0,2024/03/30", "0", "t", H + ",2,0,0,2024/10/25", "0", "u"});
    // Clocks went forward on 2024-03-31 and back on 2024-10-27.
    const QDateTime spring(QDate(2024, 4, 1), QTime(0, 30));
    const QDateTime autumn(QDate(2024, 10, 27), QTime(23, 30));
    const QString afterSpring = records::ReadRecord(1, data_file, spring, kugiri_len)->days;
    const QString afterAutumn = records::ReadRecord(2, data_file, autumn, kugiri_len)->days;
    qputenv("TZ", oldTz);
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    tzset();
    QCOMPARE(afterSpring, QString("2"));
    QCOMPARE(afterAutumn, QString("2"));
}

void TestUInputWindow::damagedCounterRefusesAdds_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a number") << "x7" << "'x7' は数値ではありません";
    QTest::newRow("past the largest") << "2147483648" << "'2147483648' は大きすぎます (2147483647 まで)";
}

// The counter is said to be damaged, at the start and at each add, naming the file, the line and what is wrong.
void TestUInputWindow::damagedCounterRefusesAdds()
{
    QFETCH(QString, counter);
    QFETCH(QString, said);
    folder->write("Kanri1", {"[Youken_No]", counter});
    folder->write("Data1", {H + ",3,0,0,2024/01/02", "0", "three"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    typeAndStore("new", "");
    const QString named = QDir::toNativeSeparators(folder->path("Kanri1")) + " の [Youken_No] 1 行目: " + said;
    QVERIFY2(logLines().value(0).contains(named), qPrintable(logLines().value(0)));
    QCOMPARE(folder->read("Kanri1"), cp932({"[Youken_No]", counter}));
    QCOMPARE(folder->read("Data1"), cp932({H + ",3,0,0,2024/01/02", "0", "three"}));
    Rep_No = 3;
    typeAndStore("changed", "", Qt::RightButton); // a change hands out no number: it goes on
    QCOMPARE(folder->read("Data1"), cp932({H + ",3,0,0,2024/01/02", "0", "changed"}));
}

void TestUInputWindow::counterNeverFallsBehindTheFiles()
{
    folder->write("Kanri1", {"[Youken_No]", "2"});
    folder->write("Data1", {H + ",5,0,0,2024/01/02", "0", "five", H + ",x,0,0", "0", "bad number"});
    folder->write("Delete1", {H + ",9,1,0,2024/01/02", "0", "nine"});
    delete start; // a fresh start-up over the files written above
    start = new Startup(*folder, false);
    QFile::remove(folder->path("Data1"));
    folder->write("Data1", {H + ",5,0,0,2024/01/02", "0", "five"});
    typeAndStore("new", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:10件目"));
    QCOMPARE(counter(folder), QByteArray("10"));
    typeAndStore("next", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:11件目"));
}

void TestUInputWindow::numbersAboveWhatAnotherWriterStored_data()
{
    // What another writer (a second program, a file-sync tool, an editor) does between two stores: the
    // file it writes and the lines it writes there, and that file after the second store.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("next"); // the number the second store must take
    QTest::addColumn<QStringList>("after");

    const QStringList one{H + ",1,0,0,2024/05/31", "0", "first"};
    const QStringList theirs = one + QStringList{H + ",2,0,0,2024/05/30", "0,10", "theirs", "detail"};
    QTest::newRow("record added to Data1 (a store of a second program)")
        << "Data1" << theirs << 3 << theirs + QStringList{H + ",3,0,0,2024/05/31", "0", "second"};
    QTest::newRow("counter raised in Kanri1, its record archived elsewhere")
        << "Kanri1" << QStringList{"[Kanri]", "x", "[Youken_No]", "7", "[Form_xy]", "0,1,2"} << 8
        << QStringList{"[Kanri]", "x", "[Youken_No]", "8", "[Form_xy]", "0,1,2"};
    const QStringList archived{H + ",5,1,0,2024/05/30", "0", "archived"};
    QTest::newRow("record added to Delete1 (synced from another machine)") << "Delete1" << archived << 6 << archived;
    QTest::newRow("counter lowered by an older Kanri1: the files still count")
        << "Kanri1" << QStringList{"[Youken_No]", "0"} << 2 << QStringList{"[Youken_No]", "2"};
}

void TestUInputWindow::numbersAboveWhatAnotherWriterStored()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    QFETCH(int, next);
    QFETCH(QStringList, after);
    typeAndStore("first", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:1件目"));
    folder->write(file, lines);
    const QByteArray data = folder->read("Data1");
    typeAndStore("second", "");
    QCOMPARE(logLines().value(0), QString("要件を登録:%1件目").arg(next));
    // Whatever the other writer stored stays byte for byte; the new record follows it.
    QCOMPARE(folder->read(file), cp932(after));
    if (file != "Data1")
        QCOMPARE(folder->read("Data1"), data + cp932({H + QString(",%1,0,0,2024/05/31").arg(next), "0", "second"}));
    QCOMPARE(counter(folder), QByteArray::number(next));
}

// Another writer edits the text of the requirement shown: a change would write over it unseen, so nothing is
// written; shown again, it is changed, and changed once more (over the text this window stored itself).
void TestUInputWindow::changeOfARecordAnotherWriterEdited()
{
    showFirstOf({H + ",5,0,0,2024/01/02", "0", "five", "d1"});
    folder->write("Data1", {H + ",5,0,0,2024/01/02", "0,10", "five edited elsewhere", "phone note"});
    const QByteArray edited = folder->read("Data1");
    typeAndStore("five", "mine", Qt::RightButton);
    QVERIFY2(logLines().value(0).contains("表示した後に他のプログラムで書き換えられました"),
             qPrintable(logLines().value(0)));
    QCOMPARE(folder->read("Data1"), edited);
    QCOMPARE(Input_Form->Memo1->Lines(), QStringList{"mine"});

    clickRow(Select_Form->Select_CB, 0);
    typeAndStore("10時〜12時", "mine", Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を変更-5件目"));
    typeAndStore("10時〜12時", "mine, again", Qt::RightButton);
    QCOMPARE(logLines().value(0), QString("要件を変更-5件目"));
    QCOMPARE(folder->read("Data1"), cp932({H + ",5,0,0,2024/01/02", "0", "10時～12時", "mine, again"}));
}

void TestUInputWindow::changeOfARecordAnotherWriterRemoved()
{
    showFirstOf({H + ",5,0,0,2024/01/02", "0", "five", H + ",6,0,0,2024/01/02", "0", "six"});
    QCOMPARE(Rep_No, 5);
    // Another writer removes requirement 5 and adds 7.
    folder->write("Data1", {H + ",6,0,0,2024/01/02", "0", "six", H + ",7,0,0,2024/01/03", "0", "seven"});
    const QByteArray before = folder->read("Data1");
    const QByteArray settings = folder->read("Kanri1");
    typeAndStore("FIVE", "changed", Qt::RightButton);
    QCOMPARE(logLines().value(0), requirements::RecordGone(5, data_file));
    QCOMPARE(folder->read("Data1"), before);
    QCOMPARE(folder->read("Kanri1"), settings);
    // The text stays in the fields, to be stored as a new requirement if the user wants it.
    QCOMPARE(Input_Form->youken_in->text(), QString("FIVE"));
    QCOMPARE(Input_Form->Memo1->Lines(), QStringList{"changed"});
    QCOMPARE(rows(Select_Form->Select_CB), (QStringList{"five", "six"}));
    // Deleting it says the same and writes nothing either.
    click(Input_Form->clear_btn, Qt::RightButton);
    QCOMPARE(logLines().value(0), requirements::RecordGone(5, data_file));
    QCOMPARE(folder->read("Data1"), before);
    // A new store of the text takes a number above the other writer's.
    typeAndStore("FIVE", "changed");
    QCOMPARE(logLines().value(0), QString("要件を登録:8件目"));
    QCOMPARE(folder->read("Data1"), before + cp932({H + ",8,0,0,2024/05/31", "0", "FIVE", "changed"}));
}

QTEST_MAIN(TestUInputWindow)
#include "tst_UInputWindow.moc"
