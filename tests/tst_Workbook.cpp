// The Excel workbook: the export read back with openpyxl and by the import, and workbooks of other programs
// imported.
#include "ExchangeFixture.h"

#include "os/Clock.h"
#include "os/TextFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#ifdef Q_OS_WIN
#include <cstdlib>
#endif

using namespace fixture;

// Workbooks pass between the program and Python in both directions, so that neither the writer nor
// the reader is checked against itself alone. An import test starts the program on a folder, sets
// the answer of the file dialog, picks the import from the menu, and compares the data file or the
// requirements with what the cells held. Imports in one test add to the same data file, so the
// numbers expected later depend on the earlier ones. The last test calls the export directly, with
// the temporary folder moved.
class TestWorkbook : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!xlsxAvailable)
            QSKIP("this build reads and writes no workbook (VELM_XLSX off)");
        // Requirements imported without a registration date get today's, so the expected lines
        // with 2026/12/15 depend on this clock.
        os::SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
    }
    void cleanup() { os::SetNowForTests(std::nullopt); }

    void workbookReadBack();
    void workbookImport();
    void workbookUnderAnyFolderName();
};

// Every text a text cell, dates real dates, as a reader of the format sees them; and read back by the import.
void TestWorkbook::workbookReadBack()
{
    const QString python = pythonWith("openpyxl");
    if (python.isEmpty())
        QSKIP("python3-openpyxl is missing: the workbook is read back with it");
    // Kept apart from the program's folder, because the workbook is still read after that folder
    // has gone out of scope.
    QTemporaryDir keep;
    const QString out = keep.filePath("traps.xlsx");
    QList<Requirement> exported;
    {
        // The inner scope ends this start before the second one below; both are reached through
        // the same Main_Form.
        Folder f;
        writeTraps(f);
        Startup s(f);
        exportTo(f, keep.filePath("traps"), Workbook);
        QCOMPARE(logLines().value(0), "書き出し: 11 件 → " + QDir::toNativeSeparators(out));
        exported = requirementsOf(f.path("Data1"), Main_Form->Items());
    }
    // Each cell comes back as its type and value: s text, n number, d date, the date as ISO text
    // because JSON has no dates. An empty cell is n with null. The eighth column is the due, whose
    // number formats are listed for rows 2 to 12.
    const QJsonDocument read = runPython(python,
                                         "import json, sys, openpyxl\n"
                                         "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                         "cells = [[[c.data_type, c.value.isoformat() if c.is_date else c.value]\n"
                                         "          for c in row] for row in ws.iter_rows()]\n"
                                         "dues = [ws.cell(r, 8).number_format for r in range(2, 13)]\n"
                                         "print(json.dumps({'cells': cells, 'dues': dues, 'freeze': ws.freeze_panes,\n"
                                         "  'filter': ws.auto_filter.ref, 'wrap': ws['G2'].alignment.wrap_text,\n"
                                         "  'width': ws.column_dimensions['F'].width}))\n",
                                         {out});
    const QJsonObject o = read.object();
    QCOMPARE(o["freeze"].toString(), QString("A2"));
    // Ten columns, and the heading plus eleven requirements.
    QCOMPARE(o["filter"].toString(), QString("A1:J12"));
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
        // openpyxl gives a formula the type f, so s shows that the leading = was not taken for
        // one.
        QCOMPARE(row[4].toArray(), (QJsonArray{"s", "=仕事"}));
        QCOMPARE(row[5].toArray(), (QJsonArray{"s", trapTitles[i]}));
        QCOMPARE(row[6].toArray(), (QJsonArray{"s", "=SUM(A1:A3) のような式\n-次の行"}));
        // The due a date and time, or a date; the rule a text, the reminder's minutes a number.
        const QString day = QString("2024-11-%1T").arg(i + 1, 2, 10, QChar('0'));
        const QJsonArray none{"n", QJsonValue::Null};
        // The rows go round in threes: i = 0 is due at 09:30 with a rule and a reminder, i = 1 has
        // a date alone, i = 2 has no due.
        QCOMPARE(row[7].toArray(), i % 3 == 2 ? none : (QJsonArray{"d", day + (i % 3 ? "00:00:00" : "09:30:00")}));
        // Date and time are one number in a cell, so the format is what tells a due at midnight
        // from a due without a time.
        QCOMPARE(o["dues"].toArray()[i].toString(), QString(i % 3 == 0   ? "yyyy/mm/dd hh:mm"
                                                            : i % 3 == 1 ? "yyyy/mm/dd"
                                                                         : "General"));
        QCOMPARE(row[8].toArray(), i % 3 ? none : (QJsonArray{"s", "毎週"}));
        QCOMPARE(row[9].toArray(), i % 3 ? none : (QJsonArray{"n", 15}));
    }
    // An empty folder, so that the requirements compared at the end can have come from the
    // workbook alone.
    Folder b;
    Startup s(b);
    b.boxes.openAnswer = out;
    fromMenu(Main_Form->pop_import);
    QCOMPARE(b.boxes.messages, QStringList());
    QCOMPARE(requirementsOf(b.path("Data1"), Main_Form->Items()), exported);
}

// A workbook of another program in the columns before the dates: shared strings with a phonetic reading and
// runs, inline strings, numbers, a date in a built-in format and one in a format of its own, a truth value; one
// of a single column; and one with the dates, dues with their times in formats of its own and built in, to the
// nearest minute.
void TestWorkbook::workbookImport()
{
    const QString python = pythonWith("zipfile");
    if (python.isEmpty())
        QSKIP("python3 is not installed: it makes the workbooks");
    Folder f;
    Startup s(f);
    // The parts are written by hand and the rows come in as the second argument. The sheet is
    // found through rId9, not under a usual file name. A cell's s counts the cellXfs from 0: 1 and
    // 4 are built-in formats, 2 and 3 the ones defined here. Shared strings 0 to 6 and 8 to 10 are
    // headings; 7 is a title in two runs with a reading.
    const QString make =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets>'\n"
        "  '<sheet name=\"a\" sheetId=\"1\" r:id=\"rId9\"/></sheets></workbook>')\n"
        "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships>'\n"
        "  '<Relationship Id=\"rId9\" Target=\"worksheets/data.xml\"/></Relationships>')\n"
        "z.writestr('xl/styles.xml', '<styleSheet><numFmts><numFmt numFmtId=\"170\" '\n"
        "  'formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/><numFmt numFmtId=\"171\" '\n"
        "  'formatCode=\"yyyy/mm/dd hh:mm\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>'\n"
        "  '<xf numFmtId=\"170\"/><xf numFmtId=\"171\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>')\n"
        "z.writestr('xl/sharedStrings.xml', '<sst><si><t>番号</t></si><si><t>完了</t></si>'\n"
        "  '<si><t>削除</t></si><si><t>登録日</t></si><si><t>管理項目</t></si><si><t>要件</t></si>'\n"
        "  '<si><t>詳細</t></si><si><r><t>会議</t></r><r><t>の準備</t></r>'\n"
        "  '<rPh sb=\"0\" eb=\"2\"><t>カイギ</t></rPh></si><si><t>期限</t></si><si><t>繰り返し</t></si>'\n"
        "  '<si><t>通知</t></si></sst>')\n"
        "z.writestr('xl/worksheets/data.xml', '<worksheet><sheetData>' + sys.argv[2] + '</sheetData></worksheet>')\n";
    QString head = "<row r=\"1\">";
    // Column c takes shared string c, as the first seven strings are the headings in column order.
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
    // Day 45366 is 15 March 2024, and 45367.5 is noon on the 16th, of which the day is kept. The
    // reading is left out of the title, and the missing row 3 makes no requirement, so the numbers
    // are 1 and 2.
    QCOMPARE(f.read("Data1"),
             cp932({H + ",1,1,0,2024/03/15", "0", "会議の準備", H + ",2,0,0,2024/03/16", "0,10", "123.25", "=1+1"}));
    // One column: a list of titles under its heading, registered today.
    QVERIFY(pythonMakes(python, make,
                        {f.path("titles.xlsx"), "<row><c t=\"s\"><v>5</v></c></row><row><c t=\"inlineStr\"><is>"
                                                "<t>牛乳</t></is></c></row><row><c><v>7</v></c></row>"}));
    // Without this, value(0) and the message check could still see what the previous import left.
    f.boxes.clear();
    f.boxes.openAnswer = f.path("titles.xlsx");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    // These rows and cells carry no references, so their place follows from their order. The two
    // titles are added after the earlier requirements as 3 and 4.
    QVERIFY(f.read("Data1").endsWith(cp932({H + ",3,0,0,2026/12/15", "0", "牛乳", H + ",4,0,0,2026/12/15", "0", "7"})));
    // An error value refuses the workbook, naming its row.
    QVERIFY(pythonMakes(python, make,
                        {f.path("error.xlsx"), head + "<row r=\"3\"><c r=\"F3\" t=\"e\"><v>#N/A</v></c></row>"}));
    f.boxes.clear();
    f.boxes.openAnswer = f.path("error.xlsx");
    fromMenu(Main_Form->pop_import);
    // The row is the second in the sheet but says r="3", and the message goes by that number.
    QVERIFY2(f.boxes.messages.value(0).contains("(3 行目): エラーの値のセルがあります: #N/A"),
             qPrintable(f.boxes.messages.value(0)));
    // The dates; a registration date shown with its time is its day.
    QString dated = "<row r=\"1\">";
    // String 7 is a title, not a heading, so from the eighth column on the index is one higher:
    // column H takes string 8.
    for (int c = 0; c < 10; ++c)
        dated += QString("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(QString(QChar('A' + c)) + '1').arg(c < 7 ? c : c + 1);
    dated += "</row>";
    const auto title = [](int row, const QString &text) {
        return QString("<c r=\"F%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(row).arg(text);
    };
    QVERIFY(pythonMakes(
        python, make,
        {f.path("dated.xlsx"),
         dated + "<row r=\"2\"><c r=\"D2\" s=\"3\"><v>45366.75</v></c>" + title(2, "時刻つき") +
             "<c r=\"H2\" s=\"3\"><v>46376.604166666664</v></c><c r=\"I2\" t=\"inlineStr\"><is><t>毎週</t></is></c>"
             "<c r=\"J2\"><v>30</v></c></row><row r=\"3\">" +
             title(3, "日付だけ") + "<c r=\"H3\" s=\"1\"><v>46377</v></c></row><row r=\"4\">" +
             title(4, "組み込みの書式") + "<c r=\"H4\" s=\"4\"><v>46378.39583332</v></c></row><row r=\"5\">" +
             title(5, "ISO の日時") + "<c r=\"H5\" s=\"3\" t=\"d\"><v>2026-12-23T18:45:00</v></c></row>"}));
    f.boxes.clear();
    f.boxes.openAnswer = f.path("dated.xlsx");
    fromMenu(Main_Form->pop_import);
    QCOMPARE(f.boxes.messages, QStringList());
    // The numbers go on at 5, so the refused workbook left nothing behind. 46378.39583332 is a
    // hair under 09:30 and would give 09:29 if cut off instead of rounded. The due in the plain
    // date format gets no time, and the ISO text is read without a serial number.
    QVERIFY(f.read("Data1").endsWith(
        cp932({H + ",5,0,0,2024/03/15,2026/12/20 14:30,毎週,30", "0", "時刻つき", H + ",6,0,0,2026/12/15,2026/12/21",
               "0", "日付だけ", H + ",7,0,0,2026/12/15,2026/12/22 09:30", "0", "組み込みの書式",
               H + ",8,0,0,2026/12/15,2026/12/23 18:45", "0", "ISO の日時"})));
}

// The library makes its scratch files under the temporary folder with the C library's narrow calls: a folder
// whose name the system's code page cannot spell (on Windows) is reached all the same.
void TestWorkbook::workbookUnderAnyFolderName()
{
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkdir("café"));
    const QString temporary = QDir::toNativeSeparators(base.filePath("café"));
    // Which of these names the temporary folder differs by platform, so all three are set.
    const QStringList names{"TMPDIR", "TMP", "TEMP"};
    // A name that the code page cannot spell reaches the environment as wide characters on Windows.
    const auto set = [](const QString &name, const std::optional<QString> &value) {
#ifdef Q_OS_WIN
        // wchar_t has 16 bits on Windows, so the UTF-16 of a QString can be passed as it is. An
        // empty value removes the variable there.
        _wputenv_s(reinterpret_cast<const wchar_t *>(name.utf16()),
                   value ? reinterpret_cast<const wchar_t *>(value->utf16()) : L"");
#else
        value ? qputenv(name.toLatin1().constData(), value->toUtf8()) : qunsetenv(name.toLatin1().constData());
#endif
    };
    // In the order of names; nullopt marks a variable that was not set, so that it is removed
    // again and not left empty.
    QList<std::optional<QString>> before;
    for (const QString &name : names) {
        before << (qEnvironmentVariableIsSet(name.toLatin1().constData())
                       ? std::optional(qEnvironmentVariable(name.toLatin1().constData()))
                       : std::nullopt);
        set(name, temporary);
    }
    // Runs on an early return from a failed check too. Declared after base, it restores the
    // environment before the folder is deleted.
    const auto back = qScopeGuard([&] {
        for (int i = 0; i < names.size(); ++i)
            set(names[i], before[i]);
    });
    // Shows that the setting took hold; otherwise the export could succeed in the ordinary folder
    // and prove nothing.
    QCOMPARE(QDir::toNativeSeparators(QDir::tempPath()), temporary);
    const Kanri_Items items;
    const QByteArray data = os::Encode("^!**)&#&-,1,0,0,2026/12/15\r\n0\r\n件名\r\n");
    const QByteArray bytes = Export_Xlsx(ExportSource(data, 9, items));
    QVERIFY(Xlsx_IsZip(bytes));
}

// The tests open the program's windows, so they need a GUI application object.
QTEST_MAIN(TestWorkbook)
#include "tst_Workbook.moc"
