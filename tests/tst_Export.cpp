// The CSV and iCalendar files as written, read back by independent readers: Python's csv module and an
// iCalendar parser.
#include "ExchangeFixture.h"
#include "VtodoLines.h"

#include "os/Clock.h"
#include "os/TextFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

using namespace fixture;

// Exports requirements to CSV and iCalendar in temporary folders and checks the written bytes, the
// log lines and what Python reads back. The export tests put data files in a Folder, construct a
// Startup on it, call exportTo, and compare the script's JSON with expected values. Where two
// folders are used in one test, the Startup on the first ends before the one on the second begins.
// Tests that need Python skip themselves when the interpreter or module is missing, while the
// folding and damaged-byte tests run without it. The clock is process-wide state, fixed before and
// released after each run.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again for every data row, so a test that
    // moves the clock, as iCalendarReadBack does, cannot affect the next one.
    void init() { os::SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(10, 30))); }
    // Runs even when a check failed or the test was skipped, so the fixed time never outlasts its
    // test.
    void cleanup() { os::SetNowForTests(std::nullopt); }

    void csvReadBack_data();
    void csvReadBack();
    void iCalendarReadBack();
    void datesReadBack();
    void icalFolding_data();
    void icalFolding();
    void undecodableBytes_data();
    void undecodableBytes();
    void csvGuardRoundTrip_data();
    void csvGuardRoundTrip();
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
    // One comparison covers both directions: the UTF-8 file must start with the mark, and the code
    // page 932 file must not.
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), type == CsvUtf8);
    QVERIFY(bytes.endsWith("\r\n"));
    // Every row ends in CR LF; a line break inside a field is LF alone.
    QCOMPARE(bytes.count("\r\n"), 5);
    // newline='' stops Python from translating line ends, so the csv module sees CR LF and the LF
    // inside quoted fields as written. With utf-8-sig the mark is dropped; otherwise it would
    // stick to the first header cell.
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
    // Prints one array per VTODO, and the checks below use its positions: 0 UID, 1 SUMMARY, 2
    // DESCRIPTION, 3 CATEGORIES, 4 STATUS, 5 CREATED, 6 DTSTAMP. Description and categories may be
    // absent and come out empty; the other properties are indexed directly, so a missing one
    // raises an error in the script.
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
        // Held in an optional so that the Startup can be ended and begun again, on this folder or
        // another, within one scope.
        std::optional<Startup> s(std::in_place, f);
        exportTo(f, f.path("out.ics"), ICalendar);
        QCOMPARE(logLines().value(0), QString("書き出し: 3 件 → %1 (削除した 1 件は除きました)")
                                          .arg(QDir::toNativeSeparators(f.path("out.ics"))));
        const QByteArray bytes = readFile(f.path("out.ics"));
        for (const QByteArray &line : bytes.split('\n'))
            QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
        first = runPython(python, script, {f.path("out.ics")}).array();
        QCOMPARE(first.size(), 3);
        // Keeps everything after the first hyphen, so \"1-ab-cd\" would give \"ab-cd\". The last
        // check compares this part, because a difference before the hyphen would not show that the
        // folders are told apart.
        uidKey = first[0].toArray()[0].toString().section('-', 1);
        QCOMPARE(first[0].toArray().at(1).toString(), "会議の準備, \"資料\" 作成");
        QCOMPARE(first[0].toArray().at(2).toString(), "①～③を確認\n髙橋さんに連絡; 予定は\\未定");
        // This parser splits CATEGORIES at an escaped comma too (it unescapes before it splits): the names with
        // a comma are checked in the file's own line.
        QVERIFY(bytes.contains("\r\nCATEGORIES:" + QString("仕事\\,急ぎ,家\"庭").toUtf8() + "\r\n"));
        QCOMPARE(first[0].toArray().at(4).toString(), "NEEDS-ACTION");
        // Only the start of the date is compared because the UTC day depends on the machine's
        // zone: midnight of January 2 at nine hours east of UTC is 15:00 on January 1.
        QVERIFY(first[0].toArray().at(5).toString().startsWith("2024-01-0")); // local midnight, in UTC
        QCOMPARE(first[1].toArray().at(4).toString(), "COMPLETED");
        QCOMPARE(first[1].toArray().at(3).toArray(), (QJsonArray{"①番", "99"}));
        QCOMPARE(first[2].toArray().at(1).toString(), longTitle);
        // The description starts with a line break, which has to survive as an escaped character
        // rather than be trimmed.
        QCOMPARE(first[2].toArray().at(2).toString(), "\n空行の後");
        // A set drops duplicates, so a size of 3 proves that no two requirements share a UID.
        QSet<QString> uids;
        for (const auto &todo : first)
            uids.insert(todo.toArray()[0].toString());
        QCOMPARE(uids.size(), 3);

        // The same folder exported again, after a change and on another day: the same UIDs.
        s.reset();
        s.emplace(f);
        // The later clock gives this export a different DTSTAMP, which shows that the UIDs stay
        // equal although the time of writing changed.
        os::SetNowForTests(QDateTime(QDate(2027, 1, 5), QTime(9, 0)));
        exportTo(f, f.path("again.ics"), ICalendar);
        const QJsonArray again = runPython(python, script, {f.path("again.ics")}).array();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(again[i].toArray()[0], first[i].toArray()[0]);
        QVERIFY(again[0].toArray()[6] != first[0].toArray()[6]); // DTSTAMP is the moment of the export

        // The folder moved whole, its Velm.ini with it: the same UIDs.
        s.reset();
        // The new Folder has a different path, so equal UIDs here mean that they do not depend on
        // where the files lie. The Startup on the old folder is ended before its files are copied
        // byte for byte.
        Folder moved;
        for (const char *name : {"Kanri1", "Data1", "Velm.ini"})
            writeFile(moved.path(name), readFile(f.path(name)));
        s.emplace(moved);
        exportTo(moved, moved.path("out.ics"), ICalendar);
        const QJsonArray there = runPython(python, script, {moved.path("out.ics")}).array();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(there[i].toArray()[0], first[i].toArray()[0]);
    }
    // Another folder with the same numbers: other UIDs.
    Folder other;
    // The same set is written, but no Velm.ini is copied from the first folder, unlike in the move
    // above. The block has closed by now, so its Startup is gone before the next one is
    // constructed.
    writeSet(other);
    Startup s(other);
    exportTo(other, other.path("out.ics"), ICalendar);
    const QJsonArray elsewhere = runPython(python, script, {other.path("out.ics")}).array();
    QCOMPARE(elsewhere.size(), 3);
    QVERIFY(elsewhere[0].toArray()[0].toString().section('-', 1) != uidKey);
}

namespace {

// The date fields of a requirement, and what the readers read of them: the CSV's three columns, and a
// calendar's DUE, RRULE and the moment its VALARM goes off, nothing where nothing was written.
struct Dated {
    // Must be unique in the table: it becomes the SUMMARY, and the reader's results are keyed by
    // it, so two equal titles would collapse into one entry.
    QString title;
    // Due, repeat and minutes of notice, separated by commas. Trailing fields may be left off, but
    // an empty one before a filled one keeps its comma, as in \",毎週,30\".
    QString fields; // the header's fields from the 6th on
    // Has three entries in every row, also where the data line has fewer fields, because the
    // export writes all three columns.
    QStringList csv;
    QString due;      // ISO 8601, a date alone or a local date and time
    // Compared as a JSON object, so the order of the parts does not matter. Empty means that no
    // RRULE may be written.
    QString rule;     // the RRULE's parts, as JSON
    // Empty means that the VTODO must have no VALARM at all.
    QString remindAt; // ISO 8601
};

// Notice is counted back from the due time, or from 09:00 when the due is a date alone: 90 minutes
// before 2027/01/31 gives 07:30, and 1440 minutes before 08:00 on the 21st gives 08:00 on the
// 20th. A due on the last day of a month repeats with BYMONTHDAY -1, since a rule for day 31 or
// for February 29 would pass over the months or years without it. With a missing or unreadable
// due, the CSV keeps the texts and the calendar gets no date property.
const Dated datedSet[] = {
    {"日付だけ", "2026/12/20", {"2026/12/20", "", ""}, "2026-12-20", "", ""},
    {"時刻と30分前の通知",
     "2026/12/20 14:30,,30",
     {"2026/12/20 14:30", "", "30"},
     "2026-12-20T14:30:00",
     "",
     "2026-12-20T14:00:00"},
    {"毎日、日付だけの期限の通知は9時",
     "2026/12/20,毎日,0",
     {"2026/12/20", "毎日", "0"},
     "2026-12-20",
     R"({"FREQ": ["DAILY"]})",
     "2026-12-20T09:00:00"},
    {"平日、前の日に通知",
     "2026/12/21 08:00,平日,1440",
     {"2026/12/21 08:00", "平日", "1440"},
     "2026-12-21T08:00:00",
     R"({"FREQ": ["WEEKLY"], "BYDAY": ["MO", "TU", "WE", "TH", "FR"]})",
     "2026-12-20T08:00:00"},
    {"2週ごと",
     "2026/12/20,2週ごと",
     {"2026/12/20", "2週ごと", ""},
     "2026-12-20",
     R"({"FREQ": ["WEEKLY"], "INTERVAL": [2]})",
     ""},
    {"月末の毎月",
     "2027/01/31,毎月,90",
     {"2027/01/31", "毎月", "90"},
     "2027-01-31",
     R"({"FREQ": ["MONTHLY"], "BYMONTHDAY": [-1]})",
     "2027-01-31T07:30:00"},
    {"3か月ごと",
     "2026/12/15 09:00,3か月ごと",
     {"2026/12/15 09:00", "3か月ごと", ""},
     "2026-12-15T09:00:00",
     R"({"FREQ": ["MONTHLY"], "INTERVAL": [3]})",
     ""},
    {"閏日の毎年",
     "2028/02/29,毎年",
     {"2028/02/29", "毎年", ""},
     "2028-02-29",
     R"({"FREQ": ["YEARLY"], "BYMONTH": [2], "BYMONTHDAY": [-1]})",
     ""},
    {"2年ごと",
     "2026/12/15,2年ごと",
     {"2026/12/15", "2年ごと", ""},
     "2026-12-15",
     R"({"FREQ": ["YEARLY"], "INTERVAL": [2]})",
     ""},
    {"期限のない繰り返しと通知", ",毎週,30", {"", "毎週", "30"}, "", "", ""},
    {"読めない期限", "2026/13/40,毎週,30", {"2026/13/40", "毎週", "30"}, "", "", ""},
    {"日付なし", "", {"", "", ""}, "", "", ""},
};

} // namespace

// Every form of the date fields, in the CSV's columns and in the calendar's DUE, RRULE and VALARM, as readers of
// the formats read them; the moment a calendar reminds is the one Velm reminds at.
void TestExport::datesReadBack()
{
    const QString python = pythonWith("icalendar");
    if (python.isEmpty())
        QSKIP("python3 with the icalendar module (Debian: python3-icalendar) is missing");
    Folder f;
    QStringList data;
    int n = 0;
    // Each requirement takes three lines: the header, \"0\" and the title. The first header is H
    // followed by \",1,0,0,2026/12/01,2026/12/20\"; when there are no date fields, the comma
    // before them is left off too.
    for (const Dated &d : datedSet)
        data << H + QString(",%1,0,0,2026/12/01").arg(++n) + (d.fields.isEmpty() ? "" : "," + d.fields) << "0"
             << d.title;
    f.write("Data1", data);
    Startup s(f);
    exportTo(f, f.path("dated.csv"), CsvUtf8);
    exportTo(f, f.path("dated.ics"), ICalendar);
    // row[7:] cuts the seven columns before the dates, leaving the three that Dated::csv lists.
    const QJsonArray csv = runPython(python,
                                     "import csv, json, sys\n"
                                     "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                     "    print(json.dumps([row[7:] for row in csv.reader(f)]))\n",
                                     {f.path("dated.csv")})
                               .array();
    // A due that is a date alone is taken as midnight before the trigger is added, so a reminder
    // at 09:00 must be written as nine hours after it. A datetime is also a date in Python, hence
    // the test for datetime to tell the two forms apart.
    const QJsonObject ics =
        runPython(python,
                  "import datetime, icalendar, json, sys\n"
                  "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                  "out = {}\n"
                  "for t in cal.walk('VTODO'):\n"
                  "    due = t['due'].dt if 'due' in t else None\n"
                  "    timed = isinstance(due, datetime.datetime)\n"
                  "    start = due if timed else datetime.datetime.combine(due, datetime.time()) if due else None\n"
                  "    alarms = [[str(a['action']), str(a['description']), a['trigger'].params.get('related'),\n"
                  "               (start + a['trigger'].dt).isoformat()] for a in t.walk('VALARM')]\n"
                  "    out[str(t['summary'])] = {'due': due.isoformat() if due else '',\n"
                  "        'floating': due.tzinfo is None if timed else True,\n"
                  "        'dtstart': t['dtstart'].dt.isoformat() if 'dtstart' in t else '',\n"
                  "        'rule': dict(t['rrule']) if 'rrule' in t else None, 'alarms': alarms}\n"
                  "print(json.dumps(out))\n",
                  {f.path("dated.ics")})
            .object();
    QCOMPARE(csv.at(0).toArray(), (QJsonArray{"期限", "繰り返し", "通知"}));
    // Catches a requirement left out of the calendar, and also two that share a title.
    QCOMPARE(ics.size(), int(std::size(datedSet)));
    // Starts again at 0 because row 0 is the CSV header: the increment inside the loop makes the
    // first entry of datedSet meet row 1.
    n = 0;
    for (const Dated &d : datedSet) {
        // Passed as the failure message, so a failing check names the entry of the table it was
        // on.
        const QByteArray name = d.title.toUtf8();
        QVERIFY2(csv.at(++n).toArray() == QJsonArray::fromStringList(d.csv), name);
        const QJsonObject todo = ics[d.title].toObject();
        QVERIFY2(todo["due"].toString() == d.due, name);
        // Also true for a date alone and for no due. It turns false when a time carries a zone,
        // such as a trailing Z.
        QVERIFY2(todo["floating"].toBool(), name); // the time of the user's day, in no zone
        // A rule starts from the due.
        QVERIFY2(todo["dtstart"].toString() == (d.rule.isEmpty() ? QString() : d.due), name);
        QVERIFY2(todo["rule"].toObject() == QJsonDocument::fromJson(d.rule.toUtf8()).object(), name);
        const QJsonArray alarms = todo["alarms"].toArray();
        QVERIFY2(alarms.size() == (d.remindAt.isEmpty() ? 0 : 1), name);
        // The trigger has to say RELATED=END, which ties it to the due. The default is the start,
        // and DTSTART is present only where there is a rule.
        if (!d.remindAt.isEmpty())
            QVERIFY2(alarms[0].toArray() == (QJsonArray{"DISPLAY", d.title, "END", d.remindAt}), name);
    }
}

void TestExport::icalFolding_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("short line") << "abc";
    // With \"SUMMARY:\" this makes 208 octets, more than two lines can hold, so a continuation
    // line has to be folded again.
    QTest::newRow("ASCII, 200 characters") << QString("x").repeated(200);
    // After the 8 octets of \"SUMMARY:\" the first line has room for 67, which is 22 characters
    // and one octet of the next.
    QTest::newRow("three-byte characters") << QString("あ").repeated(80);
    // The cut at 75 octets would fall inside a character for every offset of the character boundaries.
    QTest::newRow("one byte, then three-byte characters") << "a" + QString("い").repeated(60);
    // Here 65 octets are left for the characters, which is 21 of them and two octets of the next,
    // another offset than in the rows above.
    QTest::newRow("two bytes, then three-byte characters") << "ab" + QString("う").repeated(60);
    // 67 octets hold 16 of these characters and three octets of the next. Each is a surrogate pair
    // in the QString but a single four-octet sequence in the file.
    QTest::newRow("four-byte characters") << QString("😀").repeated(40);
}

// Undoes the folding by hand and compares the result with the input, so octets lost, added or
// moved at a fold are caught.
void TestExport::icalFolding()
{
    QFETCH(QString, value);
    const QByteArray line = "SUMMARY:" + value.toUtf8();
    const QByteArray folded = vtodo::ical::Folded(line);
    QVERIFY(folded.endsWith("\r\n"));
    QByteArray unfolded;
    // The final CR LF is cut off first, otherwise the split would yield an empty last line, which
    // would fail the check for a leading space.
    const QList<QByteArray> lines = folded.chopped(2).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray l = lines[i];
        if (l.endsWith('\r'))
            l.chop(1);
        // Measured before the leading space is removed, because that space counts towards the 75
        // octets.
        QVERIFY2(l.size() <= 75, l.constData());
        if (i > 0) {
            QVERIFY(l.startsWith(' '));
            l.remove(0, 1);
        }
        // Each line gets its own stateless decoder, so a sequence cut off at the end of a line
        // counts as an error instead of being kept for more input. The conversion to QString is
        // what makes the decoding run.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        (void)QString(utf8(l));
        QVERIFY2(!utf8.hasError(), "a character was split");
        unfolded += l;
    }
    QCOMPARE(unfolded, line);
}

void TestExport::undecodableBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written"); // the first damaged line as the file holds it; empty: refused
    QTest::newRow("Excel, code page 932") << int(CsvExcel) << "";
    // One bad byte becomes one U+FFFD. The three commas after the details are followed by empty
    // date columns.
    QTest::newRow("UTF-8") << int(CsvUtf8) << ",題名,詳細\uFFFDの行,,,\r\n";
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
    // Drops whatever was shown during startup, so the counts below concern the export alone.
    f.boxes.clear();
    const QString out = f.path(type == ICalendar ? "out.ics" : "out.csv");
    exportTo(f, out, type);
    const QString at = QString("%1 の 7 行目").arg(QDir::toNativeSeparators(f.path("Data1")));
    // The Excel export is refused as a whole: one message box, one log line, and no file left
    // behind, not even an empty one.
    if (written.isEmpty()) {
        QCOMPARE(f.boxes.messages.size(), 1);
        QVERIFY2(f.boxes.messages[0].contains(at + ": 要件 No:7 にコード932の文字として読めないバイトがあります"),
                 qPrintable(f.boxes.messages[0]));
        QVERIFY(logLines().value(0).startsWith("書き出せませんでした: " + at));
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    // The other two formats go ahead without a box. The log names the first damaged place and
    // counts the remaining requirements, here No:8 as one more, and all three are still exported.
    QCOMPARE(f.boxes.messages, QStringList());
    QCOMPARE(logLines().value(0), at + " (要件 No:7) ほか 1 件にコード932の文字として読めないバイトがあり、"
                                       "U+FFFD (\uFFFD) に置き換えて書き出しました");
    QVERIFY(logLines().value(1).startsWith("書き出し: 3 件 → "));
    QVERIFY(QString::fromUtf8(readFile(out)).contains(written));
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
    // Declared outside the block so that the CSV outlives the folder it was exported from and can
    // be imported into another.
    QTemporaryDir keep;
    const QString csv = keep.filePath("traps.csv");
    QList<Requirement> exported;
    {
        Folder f;
        writeTraps(f);
        Startup s(f);
        exportTo(f, csv, type);
        // Taken while the first Startup is alive, as the reference for the comparison after the
        // import.
        exported = requirementsOf(f.path("Data1"), Main_Form->Items());
    }
    const QJsonArray read = runPython(python,
                                      "import csv, json, sys\n"
                                      "with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:\n"
                                      "    print(json.dumps(list(csv.reader(f))))\n",
                                      {csv, encoding})
                                .array();
    // Only a field that would start a formula gets the extra apostrophe, so 0001 and 10月5日 stand
    // bare. A text that already has an apostrophe before such a character gets one more, since the
    // import takes one off and would otherwise remove the user's own.
    const QStringList guarded{"'=1+1",      "0001",   "10月5日",         "'=cmd|' /C calc'!A0", "'+81 3 1234",
                              "'-5 度",     "'@メモ", "'\tタブで始まる", "''=引用符の後に式",   "'''+二つの引用符",
                              "'引用符だけ"};
    for (int i = 0; i < guarded.size(); ++i) {
        // The offset of one steps over the header row.
        const QJsonArray row = read[i + 1].toArray();
        QCOMPARE(row[4].toString(), QString("'=仕事"));
        QCOMPARE(row[5].toString(), guarded[i]);
        // The guard looks at the start of the field only: the second line begins with a minus sign
        // and has no apostrophe.
        QCOMPARE(row[6].toString(), QString("'=SUM(A1:A3) のような式\n-次の行"));
    }
    Folder b;
    Startup s(b);
    // The answer for the file dialog has to be set before the menu item is triggered.
    b.boxes.openAnswer = csv;
    fromMenu(Main_Form->pop_import);
    QCOMPARE(b.boxes.messages, QStringList());
    // Compares whole requirements rather than titles, so a guard left on or an apostrophe too many
    // taken off shows in any field.
    QCOMPARE(requirementsOf(b.path("Data1"), Main_Form->Items()), exported);
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it for
// the test to link.
QTEST_MAIN(TestExport)
#include "tst_Export.moc"
