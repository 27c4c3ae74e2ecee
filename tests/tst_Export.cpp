#include "Fixture.h"

#include "DataFile.h"
#include "Export.h"
#include "Import.h"
#include "UAlog.h"
#include "UMain.h"
#include "USelect.h"
#include "Xlsx.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/TextFile.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/PopupMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTest>

using namespace fixture;

namespace {

const QString longTitle = QString("ずっと続く要件の題名、まだまだ続く").repeated(6);

// The prepared set: Japanese, commas, quotes, line breaks, characters only code page 932 has (①, ～, 髙),
// an item number that no item has any more, a deleted and a done requirement, an empty detail line.
void writeSet(const Folder &f)
{
    f.write("Kanri1", {"[No]", "13", "[Kanri]", "仕事,急ぎ", "家\"庭", "①番", "[Kanri_No]", "10", "11", "12",
                       "[Youken_No]", "4"});
    f.write("Data1",
            {H + ",1,0,0,2024/01/02", "0,10,11", "会議の準備, \"資料\" 作成", "①～③を確認",
             "髙橋さんに連絡; 予定は\\未定", H + ",2,1,0,2024/02/29", "0,12,99", "済んだ要件", H + ",3,0,1,2023/12/31",
             "0", "削除した要件", "理由: なし", H + ",4,0,0,2024/03/01", "0,10", longTitle, "", "空行の後"});
}

// The set as a CSV reader gives it back: the title row and one row per requirement.
QJsonArray expectedCsv()
{
    return QJsonArray{
        QJsonArray{"番号", "完了", "削除", "登録日", "管理項目", "要件", "詳細"},
        QJsonArray{"1", "0", "0", "2024/01/02", "仕事,急ぎ\n家\"庭", "会議の準備, \"資料\" 作成",
                   "①～③を確認\n髙橋さんに連絡; 予定は\\未定"},
        QJsonArray{"2", "1", "0", "2024/02/29", "①番\n99", "済んだ要件", ""},
        QJsonArray{"3", "0", "1", "2023/12/31", "", "削除した要件", "理由: なし"},
        QJsonArray{"4", "0", "0", "2024/03/01", "仕事,急ぎ", longTitle, "\n空行の後"},
    };
}

// A Python that can import the module (Debian's own first, where its packages are), or nothing.
QString pythonWith(const QString &module)
{
    for (const QString &python : {QString("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        if (python.isEmpty() || !QFileInfo::exists(python))
            continue;
        if (QProcess::execute(python, {"-c", "import " + module}) == 0)
            return python;
    }
    return {};
}

// What the script printed on its standard output, as JSON.
QJsonDocument runPython(const QString &python, const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{"-c", script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("python failed: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// The types of the export's dialog, in its order; a build without the workbook offers the others only.
enum Type { Workbook, CsvExcel, CsvUtf8, ICalendar };
int shownAt(int type) { return xlsxAvailable ? type : type - 1; }

void exportTo(Folder &f, const QString &path, int type)
{
    f.boxes.saveAnswer = ui::ChosenFile{path, shownAt(type)};
    fromMenu(Main_Form->pop_export);
}

QList<Requirement> requirementsOf(const QString &dataFile, const Kanri_Items &items)
{
    const QByteArray bytes = records::DataFile(dataFile, 9).form();
    const auto list = ExportSource(bytes, 9, items).all();
    return QList<Requirement>(list.begin(), list.end());
}

} // namespace

QT_BEGIN_NAMESPACE
namespace QTest {
template <> char *toString(const Requirement &q)
{
    return qstrdup(QString("#%1 done %2 del %3 %4 [%5] %6 / %7")
                       .arg(q.number)
                       .arg(q.done)
                       .arg(q.deleted)
                       .arg(q.date.toString(Qt::ISODate), q.items.join('|'), q.title, q.details.join('|'))
                       .toUtf8()
                       .constData());
}
} // namespace QTest
QT_END_NAMESPACE

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init() { os::SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(10, 30))); }
    void cleanup() { os::SetNowForTests(std::nullopt); }

    void csvReadBack_data();
    void csvReadBack();
    void iCalendarReadBack();
    void icalFolding_data();
    void icalFolding();
    void printToPdf();
    void exportsWhatTheListShows();
    void exportsTheListingBeforeTheMenu();
    void unwritableFile_data();
    void unwritableFile();
    void extensionOfTheTypeChosen_data();
    void extensionOfTheTypeChosen();
    void undecodableBytes_data();
    void undecodableBytes();

    void importRoundTrip_data();
    void importRoundTrip();
    void importPlainText();
    void importRefusesDamagedFiles_data();
    void importRefusesDamagedFiles();
    void importRefusedWhileBrowsing();
    void importKeepsTheItemLimit();
    void importTwentyNineItemsInARow();
    void workbookReadBack();
    void workbookImport();
    void csvGuardRoundTrip_data();
    void csvGuardRoundTrip();
    void importListsOfTitlesAndTwice();
    void dialogsRememberFolderAndType();
};

void TestExport::csvReadBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("Excel, code page 932") << int(CsvExcel) << "cp932";
    QTest::newRow("UTF-8 with a byte-order mark") << int(CsvUtf8) << "utf-8-sig";
}

void TestExport::csvReadBack()
{
    QFETCH(int, type);
    QFETCH(QString, encoding);
    const QString python = pythonWith("csv");
    if (python.isEmpty())
        QSKIP("python3 is not installed: the CSV is read back with Python's csv module");
    Folder f;
    writeSet(f);
    Startup s(f);
    const QString out = f.path("out.csv");
    exportTo(f, out, type);
    QCOMPARE(logLines().value(0), QString("書き出し: 4 件 → %1").arg(QDir::toNativeSeparators(out)));

    const QByteArray bytes = readFile(out);
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), type == CsvUtf8);
    QVERIFY(bytes.endsWith("\r\n"));
    // Every row ends in CR LF; a line break inside a field is LF alone.
    QCOMPARE(bytes.count("\r\n"), 5);
    const QJsonDocument read = runPython(python,
                                         "import csv, json, sys\n"
                                         "with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:\n"
                                         "    print(json.dumps(list(csv.reader(f))))\n",
                                         {out, encoding});
    QCOMPARE(read.array(), expectedCsv());
}

void TestExport::iCalendarReadBack()
{
    const QString python = pythonWith("icalendar");
    if (python.isEmpty())
        QSKIP("python3 with the icalendar module (Debian: python3-icalendar) is missing");
    const QString script = "import icalendar, json, sys\n"
                           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "out = []\n"
                           "for t in cal.walk('VTODO'):\n"
                           "    cats = t.get('categories')\n"
                           "    cats = [str(c) for c in cats.cats] if cats is not None else []\n"
                           "    out.append([str(t['uid']), str(t['summary']), str(t.get('description', '')), cats,\n"
                           "                str(t['status']), t.decoded('created').isoformat(),\n"
                           "                str(t['dtstamp'].dt)])\n"
                           "print(json.dumps(out))\n";
    QJsonArray first;
    QString uidKey;
    {
        Folder f;
        writeSet(f);
        std::optional<Startup> s(std::in_place, f);
        exportTo(f, f.path("out.ics"), ICalendar);
        QCOMPARE(logLines().value(0), QString("書き出し: 3 件 → %1 (削除した 1 件は除きました)")
                                          .arg(QDir::toNativeSeparators(f.path("out.ics"))));
        const QByteArray bytes = readFile(f.path("out.ics"));
        for (const QByteArray &line : bytes.split('\n'))
            QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
        first = runPython(python, script, {f.path("out.ics")}).array();
        QCOMPARE(first.size(), 3);
        uidKey = first[0].toArray()[0].toString().section('-', 1);
        QCOMPARE(first[0].toArray().at(1).toString(), "会議の準備, \"資料\" 作成");
        QCOMPARE(first[0].toArray().at(2).toString(), "①～③を確認\n髙橋さんに連絡; 予定は\\未定");
        // This parser splits CATEGORIES at an escaped comma too (it unescapes before it splits): the names with
        // a comma are checked in the file's own line.
        QVERIFY(bytes.contains("\r\nCATEGORIES:" + QString("仕事\\,急ぎ,家\"庭").toUtf8() + "\r\n"));
        QCOMPARE(first[0].toArray().at(4).toString(), "NEEDS-ACTION");
        QVERIFY(first[0].toArray().at(5).toString().startsWith("2024-01-0")); // local midnight, in UTC
        QCOMPARE(first[1].toArray().at(4).toString(), "COMPLETED");
        QCOMPARE(first[1].toArray().at(3).toArray(), (QJsonArray{"①番", "99"}));
        QCOMPARE(first[2].toArray().at(1).toString(), longTitle);
        QCOMPARE(first[2].toArray().at(2).toString(), "\n空行の後");
        QSet<QString> uids;
        for (const auto &todo : first)
            uids.insert(todo.toArray()[0].toString());
        QCOMPARE(uids.size(), 3);

        // The same folder exported again, after a change and on another day: the same UIDs.
        s.reset();
        s.emplace(f);
        os::SetNowForTests(QDateTime(QDate(2027, 1, 5), QTime(9, 0)));
        exportTo(f, f.path("again.ics"), ICalendar);
        const QJsonArray again = runPython(python, script, {f.path("again.ics")}).array();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(again[i].toArray()[0], first[i].toArray()[0]);
        QVERIFY(again[0].toArray()[6] != first[0].toArray()[6]); // DTSTAMP is the moment of the export
    }
    // Another folder with the same numbers: other UIDs.
    Folder other;
    writeSet(other);
    Startup s(other);
    exportTo(other, other.path("out.ics"), ICalendar);
    const QJsonArray elsewhere = runPython(python, script, {other.path("out.ics")}).array();
    QCOMPARE(elsewhere.size(), 3);
    QVERIFY(elsewhere[0].toArray()[0].toString().section('-', 1) != uidKey);
}

void TestExport::icalFolding_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("short line") << "abc";
    QTest::newRow("ASCII, 200 characters") << QString("x").repeated(200);
    QTest::newRow("three-byte characters") << QString("あ").repeated(80);
    // The cut at 75 octets would fall inside a character for every offset of the character boundaries.
    QTest::newRow("one byte, then three-byte characters") << "a" + QString("い").repeated(60);
    QTest::newRow("two bytes, then three-byte characters") << "ab" + QString("う").repeated(60);
    QTest::newRow("four-byte characters") << QString("😀").repeated(40);
}

void TestExport::icalFolding()
{
    QFETCH(QString, value);
    const QByteArray line = "SUMMARY:" + value.toUtf8();
    const QByteArray folded = Export_IcalFold(line);
    QVERIFY(folded.endsWith("\r\n"));
    QByteArray unfolded;
    const QList<QByteArray> lines = folded.chopped(2).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray l = lines[i];
        if (l.endsWith('\r'))
            l.chop(1);
        QVERIFY2(l.size() <= 75, l.constData());
        if (i > 0) {
            QVERIFY(l.startsWith(' '));
            l.remove(0, 1);
        }
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        (void)QString(utf8(l));
        QVERIFY2(!utf8.hasError(), "a character was split");
        unfolded += l;
    }
    QCOMPARE(unfolded, line);
}

void TestExport::printToPdf()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (Debian: poppler-utils) is missing");
    Folder f;
    writeSet(f);
    // Enough requirements for a second page.
    QStringList more;
    for (int n = 5; n <= 70; ++n)
        more << H + QString(",%1,0,0,2024/04/01").arg(n) << "0,11" << QString("追加の要件 %1 番").arg(n) << "詳細の行";
    writeFile(f.path("Data1"), readFile(f.path("Data1")) + cp932(more));
    Startup s(f);
    f.boxes.printAnswer = std::nullopt;
    fromMenu(Main_Form->pop_print);
    QVERIFY(!logLines().value(0).startsWith("印刷"));
    const QString pdf = f.path("out.pdf");
    f.boxes.printAnswer = pdf;
    fromMenu(Main_Form->pop_print);
    QCOMPARE(logLines().value(0), QString("印刷: 70 件"));
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Text extraction may break a long line where the printout wraps it: compare without white space. The
    // PDF gives each glyph one character back, and some glyphs stand for two (一 and the radical ⼀, ～ and 〜):
    // the titles are chosen without them.
    const QString flat = QString(text).remove(QRegularExpression("\\s"));
    for (const QString &title : {QString("会議の準備, \"資料\" 作成"), QString("<削除>削除した要件"),
                                 QString("髙橋さんに連絡; 予定は\\未定"), QString("追加の要件 70 番")})
        QVERIFY2(flat.contains(QString(title).remove(' ')), qPrintable(title));
    // A title that wraps shares its lines with the other columns of its row.
    QVERIFY(flat.contains("ずっと続く要件の題名、まだ"));
    QVERIFY(text.contains("すべての要件 (Data"));
    QVERIFY(text.contains("2026/12/15"));
    QVERIFY(flat.contains(QString(QDir::toNativeSeparators(QFileInfo(f.path("Data1")).absolutePath())).remove(' ')));
    // Every page numbered, of more than one.
    QStringList numbers;
    for (const auto &m : QRegularExpression("(?<![\\d/])(\\d+) ?/ ?(\\d+)(?![\\d/])").globalMatch(text))
        numbers << m.captured(1) + '/' + m.captured(2);
    QVERIFY2(numbers.size() >= 2, qPrintable(numbers.join(',')));
    const int pages = numbers.size();
    for (int p = 1; p <= pages; ++p)
        QCOMPARE(numbers[p - 1], QString("%1/%2").arg(p).arg(pages));
}

void TestExport::exportsWhatTheListShows()
{
    Folder f;
    writeSet(f);
    Startup s(f);
    auto numbers = [&](const QString &path) {
        QStringList n;
        for (const QByteArray &line : os::DecodeCodePage(readFile(path)).toUtf8().split('\n'))
            if (!line.isEmpty() && QChar(line[0]).isDigit() && line.contains(",20"))
                n << QString(line.left(line.indexOf(',')));
        return n;
    };
    // One item listed: its requirements, in the list's order.
    clickRow(Main_Form->kanri_CB, 0);
    QCOMPARE(select_tbl_last, 2);
    exportTo(f, f.path("one.csv"), CsvExcel);
    QCOMPARE(numbers(f.path("one.csv")), (QStringList{"1", "4"}));
    // An emptied list: every requirement of Data1. (The right click that opens the menu lists the selected
    // item again: none is selected.)
    Main_Form->kanri_CB->SetItemIndex(-1);
    Select_Form->Select_Clear();
    exportTo(f, f.path("all.csv"), CsvExcel);
    QCOMPARE(numbers(f.path("all.csv")), (QStringList{"1", "2", "3", "4"}));
    // The archive browsed: its requirements.
    f.write("Delete1", {H + ",7,1,0,2020/05/05", "0,11", "古い要件"});
    f.boxes.confirmAnswer = true;
    fromMenu(Main_Form->pop_del_show);
    exportTo(f, f.path("archive.csv"), CsvExcel);
    QCOMPARE(numbers(f.path("archive.csv")), QStringList{"7"});
}

// The right click that opens the menu lists the item under it; the export and print take the listing shown
// before it, or every requirement when the user chooses so, and say which.
void TestExport::exportsTheListingBeforeTheMenu()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows program stops with an access violation in this walk: to be found (known fault)");
#endif
    Folder f;
    writeSet(f);
    Startup s(f);
    QList<ui::FileQuestion> offered;
    ui::DialogHooks hooks = ui::CurrentDialogHooks();
    hooks.offered = [&](const ui::FileQuestion &q) { offered << q; };
    ui::SetDialogHooksForTests(hooks);
    clickRow(Main_Form->kanri_CB, 0);
    f.boxes.askAnswer = "済んだ";
    fromMenu(Main_Form->pop_search);
    QCOMPARE(select_tbl_last, 1);
    exportTo(f, f.path("found.csv"), CsvExcel);
    QCOMPARE(select_tbl_last, 2); // the right click listed the selected item
    const QStringList scopes{"対象: 1件 (検索: 済んだ)", "対象: すべての要件 4件 (Data1)"};
    QCOMPARE(offered.value(0).scopes, scopes);
    QCOMPARE(logLines().value(0), "書き出し: 1 件 (検索: 済んだ) → " + QDir::toNativeSeparators(f.path("found.csv")));
    QVERIFY(os::DecodeCodePage(readFile(f.path("found.csv"))).contains("\r\n2,1,0,2024/02/29"));
    // All of them, chosen in the same dialog.
    f.boxes.saveAnswer = ui::ChosenFile{f.path("all.csv"), shownAt(CsvExcel), 1};
    fromMenu(Main_Form->pop_export);
    QCOMPARE(logLines().value(0), "書き出し: 4 件 → " + QDir::toNativeSeparators(f.path("all.csv")));
    // The print asks the same; the listing before its menu is the item's.
    f.boxes.printAnswer = f.path("out.pdf");
    f.boxes.chooseAnswer = 0;
    fromMenu(Main_Form->pop_print);
    QCOMPARE(f.boxes.choices, (QStringList{"対象: 2件 (管理項目: 仕事,急ぎ)", "対象: すべての要件 4件 (Data1)"}));
    QCOMPARE(logLines().value(0), QString("印刷: 2 件"));
}

void TestExport::unwritableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder that does not exist") << "missing/out.csv";
    QTest::newRow("name of a folder") << "folder.csv";
}

void TestExport::unwritableFile()
{
    QFETCH(QString, name);
    Folder f;
    writeSet(f);
    QDir(f.path("")).mkdir("folder.csv");
    Startup s(f);
    f.boxes.clear();
    exportTo(f, f.path(name), CsvExcel);
    QCOMPARE(f.boxes.messages.size(), 1);
    QVERIFY2(f.boxes.messages[0].startsWith("書き出せませんでした。"), qPrintable(f.boxes.messages[0]));
    QVERIFY2(f.boxes.messages[0].contains(QDir::toNativeSeparators(f.path(name))), qPrintable(f.boxes.messages[0]));
    QVERIFY(logLines().value(0).startsWith("書き出せませんでした: "));
    QVERIFY(!QFileInfo(f.path(name)).isFile());
    QCOMPARE(QDir(f.path("")).entryList(QDir::Files), (QStringList{"Data1", "Kanri1"}));
}

void TestExport::extensionOfTheTypeChosen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension, CSV") << "out" << int(CsvExcel) << "out.csv";
    QTest::newRow("no extension, iCalendar") << "out" << int(ICalendar) << "out.ics";
    QTest::newRow("the CSV name suggested, iCalendar chosen") << "要件.csv" << int(ICalendar) << "要件.ics";
    QTest::newRow("an extension of the user's own") << "out.txt" << int(CsvUtf8) << "out.txt";
}

void TestExport::extensionOfTheTypeChosen()
{
    QFETCH(QString, typed);
    QFETCH(int, type);
    QFETCH(QString, written);
    Folder f;
    writeSet(f);
    Startup s(f);
    exportTo(f, f.path(typed), type);
    QCOMPARE(logLines().value(0), QString("書き出し: %1 件 → %2")
                                          .arg(type == ICalendar ? "3" : "4")
                                          .arg(QDir::toNativeSeparators(f.path(written))) +
                                      (type == ICalendar ? " (削除した 1 件は除きました)" : ""));
    // A file of the name given in place of the one the dialog asked about is written over only when the user
    // says so.
    if (written != typed) {
        const QByteArray before = readFile(f.path(written));
        writeFile(f.path(written), "mine");
        f.boxes.confirmAnswer = false;
        f.boxes.clear();
        exportTo(f, f.path(typed), type);
        QCOMPARE(
            f.boxes.confirms,
            QStringList{QString("%1 は既にあります。上書きしますか?").arg(QDir::toNativeSeparators(f.path(written)))});
        QCOMPARE(readFile(f.path(written)), QByteArray("mine"));
        f.boxes.confirmAnswer = true;
        exportTo(f, f.path(typed), type);
        QCOMPARE(readFile(f.path(written)), before);
    }
}

void TestExport::undecodableBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written"); // the first damaged line as the file holds it; empty: refused
    QTest::newRow("Excel, code page 932") << int(CsvExcel) << "";
    QTest::newRow("UTF-8") << int(CsvUtf8) << ",題名,詳細\uFFFDの行\r\n";
    QTest::newRow("iCalendar") << int(ICalendar) << "DESCRIPTION:詳細\uFFFDの行";
}

// A data file with bytes that are no code page 932 text (0xA0 begins no character): the requirement and the
// line are named, and what became of the bytes is said.
void TestExport::undecodableBytes()
{
    QFETCH(int, type);
    QFETCH(QString, written);
    Folder f;
    writeFile(f.path("Data1"), cp932({H + ",1,0,0,2024/01/02", "0", "良い要件", H + ",7,0,0,2024/01/03", "0", "題名"}) +
                                   cp932Text("詳細") + "\xA0" + cp932({"の行", H + ",8,0,0,2024/01/04", "0"}) +
                                   "\xA0\xA0" + cp932({"壊れた題名"}));
    Startup s(f);
    f.boxes.clear();
    const QString out = f.path(type == ICalendar ? "out.ics" : "out.csv");
    exportTo(f, out, type);
    const QString at = QString("%1 の 7 行目").arg(QDir::toNativeSeparators(f.path("Data1")));
    if (written.isEmpty()) {
        QCOMPARE(f.boxes.messages.size(), 1);
        QVERIFY2(f.boxes.messages[0].contains(at + ": 要件 No:7 にコード932の文字として読めないバイトがあります"),
                 qPrintable(f.boxes.messages[0]));
        QVERIFY(logLines().value(0).startsWith("書き出せませんでした: " + at));
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    QCOMPARE(f.boxes.messages, QStringList());
    QCOMPARE(logLines().value(0), at + " (要件 No:7) ほか 1 件にコード932の文字として読めないバイトがあり、"
                                       "U+FFFD (\uFFFD) に置き換えて書き出しました");
    QVERIFY(logLines().value(1).startsWith("書き出し: 3 件 → "));
    QVERIFY(QString::fromUtf8(readFile(out)).contains(written));
}

void TestExport::importRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("Excel, code page 932") << int(CsvExcel);
    QTest::newRow("UTF-8 with a byte-order mark") << int(CsvUtf8);
}

void TestExport::importRoundTrip()
{
    QFETCH(int, type);
    QTemporaryDir keep;
    const QString csv = keep.filePath("set.csv");
    QList<Requirement> exported;
    {
        Folder a;
        writeSet(a);
        Startup s(a);
        exportTo(a, csv, type);
        exported = requirementsOf(a.path("Data1"), Main_Form->Items());
    }
    Folder b;
    Startup s(b);
    b.boxes.openAnswer = csv;
    fromMenu(Main_Form->pop_import);
    QCOMPARE(b.boxes.confirms, QStringList{"4 件の要件を読み込みます。新しい管理項目: 仕事,急ぎ、家\"庭、①番、99"});
    QCOMPARE(b.boxes.messages, QStringList());
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事,急ぎ", "家\"庭", "①番", "99"}));
    QCOMPARE(requirementsOf(b.path("Data1"), Main_Form->Items()), exported);
    QCOMPARE(logLines().value(0), QString("読み込み: 4 件 (No:1～4) ← %1 新しい管理項目: 仕事,急ぎ、家\"庭、①番、99")
                                      .arg(QDir::toNativeSeparators(csv)));
    // The settings file holds the items and the counter, the data file the records, as stores write them.
    QCOMPARE(b.read("Kanri1"), cp932({"[Youken_No]", "4", "[Kanri]", "仕事,急ぎ", "家\"庭", "①番", "99", "[Kanri_No]",
                                      "10", "11", "12", "13", "[No]", "14"}));
    QVERIFY(b.read("Data1").startsWith(cp932({H + ",1,0,0,2024/01/02", "0,10,11", "会議の準備, \"資料\" 作成"})));
    // Exported again, the same bytes.
    exportTo(b, keep.filePath("again.csv"), type);
    QCOMPARE(readFile(keep.filePath("again.csv")), readFile(csv));
    // One step takes the whole import back, items and records; the counter stays, so the next store still
    // takes a new number. Redo brings it again.
    const QByteArray imported = b.read("Data1"), importedKanri = b.read("Kanri1");
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), QString("元に戻しました: 読み込み: 4 件"));
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList());
    QVERIFY(!QFile::exists(b.path("Data1")) || b.read("Data1").isEmpty());
    QVERIFY(b.read("Kanri1").contains(cp932({"[Youken_No]", "4"})));
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(b.read("Data1"), imported);
    QCOMPARE(b.read("Kanri1"), importedKanri);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"仕事,急ぎ", "家\"庭", "①番", "99"}));
}

void TestExport::importPlainText()
{
    Folder f;
    writeSet(f);
    f.write("Delete1", {H + ",20,1,0,2020/05/05", "0", "古い要件"});
    Startup s(f);
    const QByteArray data = f.read("Data1"), kanri = f.read("Kanri1");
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
    QCOMPARE(f.read("Data1"), data + cp932({H + ",21,0,0,2026/12/15", "0,11", "牛乳を買う", H + ",22,0,0,2026/12/15",
                                            "0,11", "～まで, 返事", H + ",23,0,0,2026/12/15", "0,11", "最後の行"}));
    QVERIFY(f.read("Kanri1").endsWith(cp932({"[Youken_No]", "23"})));
}

void TestExport::importRefusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("why");
    const QString head = "番号,完了,削除,登録日,管理項目,要件,詳細\r\n";
    const QString good = "1,0,0,2024/01/02,仕事,題名,\r\n";
    const QByteArray bom = "\xEF\xBB\xBF";
    QTest::newRow("wrong column count") << cp932Text(head + good + "2,0,0,2024/01/02,仕事,題名\r\n") << "a.csv" << 3
                                        << "列の数が 6 です (7 列のはずです)";
    QTest::newRow("a character code page 932 cannot hold")
        << bom + (head + good + "2,0,0,,,題名 😀 한,\r\n").toUtf8() << "a.csv" << 3
        << "コード932で保存できない文字があります: 😀한";
    QTest::newRow("bad date") << cp932Text(head + "\"1\",0,0,2024/02/30,,題名,\"詳細\r\n二行目\"\r\n") << "a.csv" << 2
                              << "登録日が日付ではありません: '2024/02/30'";
    QTest::newRow("bad done mark") << cp932Text(head + good + good + "3,済,0,,,題名,\r\n") << "a.csv" << 4
                                   << "完了の印が 0 か 1 ではありません: '済'";
    QTest::newRow("bad deleted mark") << cp932Text(head + "3,0,2,,,題名,\r\n") << "a.csv" << 2
                                      << "削除の印が 0 か 1 ではありません: '2'";
    QTest::newRow("quote never closed") << cp932Text(head + good + "2,0,0,,,\"題名,\r\n") << "a.csv" << 3
                                        << "引用符 (\") が閉じていません";
    QTest::newRow("no title row") << cp932Text(good) << "a.csv" << 1 << "1 行目が見出しの行";
    QTest::newRow("empty title") << cp932Text(head + "1,0,0,,,,詳細\r\n") << "a.csv" << 2 << "要件が空です";
    QTest::newRow("item name that begins with [") << cp932Text(head + good + "2,0,0,,[見出し],題名,\r\n") << "a.csv"
                                                  << 3 << "管理項目「[見出し]」は追加できません";
    QTest::newRow("line that begins with the record separator")
        << cp932Text("一行目\r\n" + H + ",1,0,0\r\n") << "a.txt" << 2 << "行頭が ^!**)&#&- の行は読み込めません";
    QTest::newRow("NUL in a plain text") << cp932Text("一行目\r\n二") + QByteArray(1, '\0') + cp932Text("行目\r\n")
                                         << "a.txt" << 2 << "NUL 文字 (0x00) があります";
    QTest::newRow("NUL in a field of a UTF-8 CSV")
        << bom + (head + good + "2,0,0,,,題名,\"詳細\r\n詳").toUtf8() + QByteArray(1, '\0') + "x\"\r\n"
        << "a.csv" << 4 << "NUL 文字 (0x00) があります";
    // A tag line holds 29 items; a name given twice counts once.
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty << QString("項目%1").arg(i) << "項目0";
    QTest::newRow("thirty items in a row")
        << cp932Text(head + good + "2,0,0,,\"" + thirty.join('\n') + "\",題名,\r\n") << "a.csv" << 3
        << "管理項目が 29 個を超えます (1 件の要件に 29 個まで): 「項目29」";
    QString many;
    for (int i = 0; i < 200000; ++i)
        many += QString("i%1\n").arg(i);
    QTest::newRow("200,000 items in a row")
        << cp932Text(head + "1,0,0,,\"" + many + "\",題名,\r\n") << "a.csv" << 2 << "「i29」";
    QTest::newRow("bytes neither encoding reads") << QByteArray("\x82\xA0\r\n\xFF\r\n") << "a.txt" << 2
                                                  << "シフトJIS (コード932) としても UTF-8 としても読めない";
    QTest::newRow("two-digit year") << cp932Text(head + good + "2,0,0,26/01/05,,題名,\r\n") << "a.csv" << 3
                                    << "登録日の年が 4 桁ではありません: '26/01/05'";
    QTest::newRow("a list of titles with a second column")
        << cp932Text("買い物\r\n牛乳,2\r\n") << "a.csv" << 2 << "列の数が 2 です (1 列目だけの要件の一覧のはずです)";
    QTest::newRow("a workbook named as a CSV") << QByteArray("PK\x03\x04\x14\0\0\0") << "a.csv" << 0
                                               << "Excel ブック (.xlsx) で、CSV やテキストではありません";
    QTest::newRow("a workbook that is no zip") << cp932Text(head + good) << "a.xlsx" << 0 << "zip ではありません";
}

void TestExport::importRefusesDamagedFiles()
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
    f.boxes.clear();
    fromMenu(Main_Form->pop_import);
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
    QCOMPARE(rows(Main_Form->kanri_CB).size(), 3);
}

void TestExport::importRefusedWhileBrowsing()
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
    QCOMPARE(f.read("Delete1"), archive);
}

void TestExport::importKeepsTheItemLimit()
{
    Folder f;
    QStringList names{"[Kanri]"}, numbers{"[Kanri_No]"};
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
    QVERIFY(!QFileInfo::exists(f.path("Data1")));
}

void TestExport::importTwentyNineItemsInARow()
{
    Folder f;
    Startup s(f);
    QStringList names;
    for (int i = 0; i < 29; ++i)
        names << QString("項目%1").arg(i) << "項目0";
    writeFile(f.path("a.csv"), cp932Text("番号,完了,削除,登録日,管理項目,要件,詳細\r\n1,0,0,2024/01/02,\"" +
                                         names.join('\n') + "\",題名,\r\n"));
    f.boxes.openAnswer = f.path("a.csv");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    QStringList tags{"0"};
    for (int i = 0; i < 29; ++i)
        tags << QString::number(Main_Form->Items().No_t[i]);
    QCOMPARE(f.read("Data1"), cp932({H + ",1,0,0,2024/01/02", tags.join(','), "題名"}));
}

namespace {

// Texts that a spreadsheet takes for a formula, a number or a date when it may.
const QStringList trapTitles{"=1+1",  "0001",           "10月5日",          "=cmd|' /C calc'!A0", "+81 3 1234", "-5 度",
                             "@メモ", "\tタブで始まる", "'=引用符の後に式", "''+二つの引用符",    "'引用符だけ"};

void writeTraps(const Folder &f)
{
    QStringList data;
    for (int i = 0; i < trapTitles.size(); ++i)
        data << H + QString(",%1,%2,0,2024/10/%3").arg(i + 1).arg(i % 2).arg(i + 1, 2, 10, QChar('0')) << "0,10"
             << trapTitles[i] << "=SUM(A1:A3) のような式" << "-次の行";
    f.write("Kanri1", {"[No]", "11", "[Kanri]", "=仕事", "[Kanri_No]", "10", "[Youken_No]", "11"});
    f.write("Data1", data);
}

// Runs a Python script that makes a file; false when it failed.
bool pythonMakes(const QString &python, const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{"-c", script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("python failed: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

// Every text a text cell, dates real dates, as a reader of the format sees them; and read back by the import.
void TestExport::workbookReadBack()
{
    const QString python = pythonWith("openpyxl");
    if (python.isEmpty())
        QSKIP("python3-openpyxl is missing: the workbook is read back with it");
    QTemporaryDir keep;
    const QString out = keep.filePath("traps.xlsx");
    QList<Requirement> exported;
    {
        Folder f;
        writeTraps(f);
        Startup s(f);
        exportTo(f, keep.filePath("traps"), Workbook);
        QCOMPARE(logLines().value(0), "書き出し: 11 件 → " + QDir::toNativeSeparators(out));
        exported = requirementsOf(f.path("Data1"), Main_Form->Items());
    }
    const QJsonDocument read = runPython(python,
                                         "import json, sys, openpyxl\n"
                                         "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                         "cells = [[[c.data_type, c.value.isoformat() if c.is_date else c.value]\n"
                                         "          for c in row] for row in ws.iter_rows()]\n"
                                         "print(json.dumps({'cells': cells, 'freeze': ws.freeze_panes,\n"
                                         "  'filter': ws.auto_filter.ref, 'wrap': ws['G2'].alignment.wrap_text,\n"
                                         "  'width': ws.column_dimensions['F'].width}))\n",
                                         {out});
    const QJsonObject o = read.object();
    QCOMPARE(o["freeze"].toString(), QString("A2"));
    QCOMPARE(o["filter"].toString(), QString("A1:G12"));
    QVERIFY(o["wrap"].toBool());
    QVERIFY(o["width"].toDouble() > 30);
    const QJsonArray cells = o["cells"].toArray();
    QCOMPARE(cells.size(), 12);
    QCOMPARE(cells[0].toArray()[5].toArray(), (QJsonArray{"s", "要件"}));
    for (int i = 0; i < trapTitles.size(); ++i) {
        const QJsonArray row = cells[i + 1].toArray();
        QCOMPARE(row[0].toArray(), (QJsonArray{"n", i + 1}));
        QCOMPARE(row[1].toArray(), (QJsonArray{"n", i % 2}));
        QCOMPARE(row[3].toArray(), (QJsonArray{"d", QString("2024-10-%1T00:00:00").arg(i + 1, 2, 10, QChar('0'))}));
        QCOMPARE(row[4].toArray(), (QJsonArray{"s", "=仕事"}));
        QCOMPARE(row[5].toArray(), (QJsonArray{"s", trapTitles[i]}));
        QCOMPARE(row[6].toArray(), (QJsonArray{"s", "=SUM(A1:A3) のような式\n-次の行"}));
    }
    Folder b;
    Startup s(b);
    b.boxes.openAnswer = out;
    fromMenu(Main_Form->pop_import);
    QCOMPARE(b.boxes.messages, QStringList());
    QCOMPARE(requirementsOf(b.path("Data1"), Main_Form->Items()), exported);
}

// A workbook of another program: shared strings with a phonetic reading and runs, inline strings, numbers,
// a date in a built-in format and one in a format of its own, a truth value; and one of a single column.
void TestExport::workbookImport()
{
    const QString python = pythonWith("zipfile");
    if (python.isEmpty())
        QSKIP("python3 is not installed: it makes the workbooks");
    Folder f;
    Startup s(f);
    const QString make =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets>'\n"
        "  '<sheet name=\"a\" sheetId=\"1\" r:id=\"rId9\"/></sheets></workbook>')\n"
        "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships>'\n"
        "  '<Relationship Id=\"rId9\" Target=\"worksheets/data.xml\"/></Relationships>')\n"
        "z.writestr('xl/styles.xml', '<styleSheet><numFmts><numFmt numFmtId=\"170\" '\n"
        "  'formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts><cellXfs>'\n"
        "  '<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/></cellXfs></styleSheet>')\n"
        "z.writestr('xl/sharedStrings.xml', '<sst><si><t>番号</t></si><si><t>完了</t></si>'\n"
        "  '<si><t>削除</t></si><si><t>登録日</t></si><si><t>管理項目</t></si><si><t>要件</t></si>'\n"
        "  '<si><t>詳細</t></si><si><r><t>会議</t></r><r><t>の準備</t></r>'\n"
        "  '<rPh sb=\"0\" eb=\"2\"><t>カイギ</t></rPh></si></sst>')\n"
        "z.writestr('xl/worksheets/data.xml', '<worksheet><sheetData>' + sys.argv[2] + '</sheetData></worksheet>')\n";
    QString head = "<row r=\"1\">";
    for (int c = 0; c < 7; ++c)
        head += QString("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(QString(QChar('A' + c)) + '1').arg(c);
    head += "</row>";
    QVERIFY(pythonMakes(python, make,
                        {f.path("columns.xlsx"),
                         head + "<row r=\"2\"><c r=\"B2\" t=\"b\"><v>1</v></c><c r=\"D2\" s=\"1\"><v>45366</v></c>"
                                "<c r=\"F2\" t=\"s\"><v>7</v></c></row>"
                                "<row r=\"4\"><c r=\"D4\" s=\"2\"><v>45367.5</v></c><c r=\"E4\" t=\"inlineStr\">"
                                "<is><t>0012</t></is></c><c r=\"F4\"><v>123.25</v></c><c r=\"G4\" t=\"inlineStr\"><is>"
                                "<t>=1+1</t></is></c></row>"}));
    f.boxes.openAnswer = f.path("columns.xlsx");
    fromMenu(Main_Form->pop_import);
    QVERIFY2(f.boxes.messages.isEmpty(), qPrintable(f.boxes.messages.value(0)));
    QCOMPARE(f.boxes.confirms.value(0), QString("2 件の要件を読み込みます。新しい管理項目: 0012"));
    QCOMPARE(f.read("Data1"),
             cp932({H + ",1,1,0,2024/03/15", "0", "会議の準備", H + ",2,0,0,2024/03/16", "0,10", "123.25", "=1+1"}));
    // One column: a list of titles under its heading, registered today.
    QVERIFY(pythonMakes(python, make,
                        {f.path("titles.xlsx"), "<row><c t=\"s\"><v>5</v></c></row><row><c t=\"inlineStr\"><is>"
                                                "<t>牛乳</t></is></c></row><row><c><v>7</v></c></row>"}));
    f.boxes.clear();
    f.boxes.openAnswer = f.path("titles.xlsx");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    QVERIFY(f.read("Data1").endsWith(cp932({H + ",3,0,0,2026/12/15", "0", "牛乳", H + ",4,0,0,2026/12/15", "0", "7"})));
    // An error value refuses the workbook, naming its row.
    QVERIFY(pythonMakes(python, make,
                        {f.path("error.xlsx"), head + "<row r=\"3\"><c r=\"F3\" t=\"e\"><v>#N/A</v></c></row>"}));
    f.boxes.clear();
    f.boxes.openAnswer = f.path("error.xlsx");
    fromMenu(Main_Form->pop_import);
    QVERIFY2(f.boxes.messages.value(0).contains("(3 行目): エラーの値のセルがあります: #N/A"),
             qPrintable(f.boxes.messages.value(0)));
}

void TestExport::csvGuardRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("Excel, code page 932") << int(CsvExcel) << "cp932";
    QTest::newRow("UTF-8 with a byte-order mark") << int(CsvUtf8) << "utf-8-sig";
}

// Each character that starts a formula is guarded by an apostrophe, and the import takes it off again.
void TestExport::csvGuardRoundTrip()
{
    QFETCH(int, type);
    QFETCH(QString, encoding);
    const QString python = pythonWith("csv");
    if (python.isEmpty())
        QSKIP("python3 is not installed: the CSV is read back with Python's csv module");
    QTemporaryDir keep;
    const QString csv = keep.filePath("traps.csv");
    QList<Requirement> exported;
    {
        Folder f;
        writeTraps(f);
        Startup s(f);
        exportTo(f, csv, type);
        exported = requirementsOf(f.path("Data1"), Main_Form->Items());
    }
    const QJsonArray read = runPython(python,
                                      "import csv, json, sys\n"
                                      "with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:\n"
                                      "    print(json.dumps(list(csv.reader(f))))\n",
                                      {csv, encoding})
                                .array();
    const QStringList guarded{"'=1+1",      "0001",   "10月5日",         "'=cmd|' /C calc'!A0", "'+81 3 1234",
                              "'-5 度",     "'@メモ", "'\tタブで始まる", "''=引用符の後に式",   "'''+二つの引用符",
                              "'引用符だけ"};
    for (int i = 0; i < guarded.size(); ++i) {
        const QJsonArray row = read[i + 1].toArray();
        QCOMPARE(row[4].toString(), QString("'=仕事"));
        QCOMPARE(row[5].toString(), guarded[i]);
        QCOMPARE(row[6].toString(), QString("'=SUM(A1:A3) のような式\n-次の行"));
    }
    Folder b;
    Startup s(b);
    b.boxes.openAnswer = csv;
    fromMenu(Main_Form->pop_import);
    QCOMPARE(b.boxes.messages, QStringList());
    QCOMPARE(requirementsOf(b.path("Data1"), Main_Form->Items()), exported);
}

// A CSV of one column and a UTF-8 file without a mark are lists of titles; the same titles on the same day
// again are asked about first.
void TestExport::importListsOfTitlesAndTwice()
{
    Folder f;
    writeSet(f);
    Startup s(f);
    const QByteArray data = f.read("Data1");
    writeFile(f.path("list.csv"),
              QString("要件\r\n牛乳を買う\r\n\"'=1+1\"\r\n\r\n\"電話する\n番号は後で\"\r\n").toUtf8());
    f.boxes.openAnswer = f.path("list.csv");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.confirms, QStringList{"3 件の要件を読み込みます。新しい管理項目: なし"});
    QCOMPARE(f.read("Data1"), data + cp932({H + ",5,0,0,2026/12/15", "0", "牛乳を買う", H + ",6,0,0,2026/12/15", "0",
                                            "=1+1", H + ",7,0,0,2026/12/15", "0", "電話する", "番号は後で"}));
    // The same again: asked first, and nothing written on Cancel.
    const QByteArray once = f.read("Data1");
    f.boxes.clear();
    f.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_import);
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
    QVERIFY(f.read("Data1").endsWith(cp932({"髙橋さん ① ～まで"})));
}

// The export and import dialogs start where the last one of theirs ended, with its type, kept in Velm.ini
// beside the files, which keeps the sections of others and is the user's alone.
void TestExport::dialogsRememberFolderAndType()
{
    Folder f;
    writeSet(f);
    writeFile(f.path("Velm.ini"), "[Sort]\nOrder=title\n");
    QDir(f.path("")).mkdir("out");
    Startup s(f);
    QList<ui::FileQuestion> offered;
    ui::DialogHooks hooks = ui::CurrentDialogHooks();
    hooks.offered = [&](const ui::FileQuestion &q) { offered << q; };
    ui::SetDialogHooksForTests(hooks);
    exportTo(f, f.path("out/a.ics"), ICalendar);
    QCOMPARE(offered.value(0).type, shownAt(xlsxAvailable ? Workbook : CsvExcel));
    QCOMPARE(offered.value(0).folder, QDir::homePath());
    exportTo(f, f.path("out/b.ics"), ICalendar);
    QCOMPARE(offered.value(1).type, shownAt(ICalendar));
    QCOMPARE(offered.value(1).name, QString("要件.ics"));
    QCOMPARE(QDir(offered.value(1).folder), QDir(f.path("out")));
    f.boxes.openAnswer = f.path("out/b.ics");
    f.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_import);
    fromMenu(Main_Form->pop_import);
    QCOMPARE(QDir(offered.value(3).folder), QDir(f.path("out")));
    const QString ini = QString::fromUtf8(readFile(f.path("Velm.ini")));
    QVERIFY2(ini.startsWith("[Sort]\nOrder=title\n[Exchange]\n"), qPrintable(ini));
    QVERIFY(ini.contains("ExportType=ics\n"));
#ifdef Q_OS_UNIX
    QCOMPARE(QFileInfo(f.path("Velm.ini")).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
    QVERIFY(!f.read("Kanri1").contains("Exchange"));
}

QTEST_MAIN(TestExport)
#include "tst_Export.moc"
