// A requirement as a server's to-do and back (Vtodo.h): round trips, the folding, a to-do another client wrote,
// the lines Velm does not hold kept as they stand, and the UIDs. What is read of others' values: tst_VtodoRead.
#include "VtodoFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace vtodofixture;
using dates::Due;
using dates::Rule;
using vtodo::Fields;

namespace {

QString pythonWith(const QString &module)
{
    for (const QString &python : {QString("/usr/bin/python3"), QStandardPaths::findExecutable("python3")})
        if (!python.isEmpty() && QFileInfo::exists(python) &&
            QProcess::execute(python, {"-c", "import " + module}) == 0)
            return python;
    return {};
}

QByteArray runPython(const QString &python, const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{"-c", script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("python failed: %s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

} // namespace

class TestVtodo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(tokyo.isValid(), "the zone data of the system is missing"); }
    void roundTrip_data();
    void roundTrip();
    void foldingInsideJapanese();
    void fromAnotherClient();
    void unknownPropertiesKept();
    void heldLinesKeptWhileTheyRead();
    void writtenBackReadsTheSame_data();
    void writtenBackReadsTheSame();
    void uids();
};

void TestVtodo::roundTrip_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::newRow("title alone") << titled("会議の準備");
    QTest::newRow("a byte-order mark first") << titled(QChar(0xFEFF) + QString("印で始まる"));
    Fields f = titled("記号 \\ ; , と改行のない題名");
    f.details = {"一行目; セミコロン", "", "バックスラッシュ \\ とカンマ, の行"};
    f.items = {"仕事,急ぎ", "家\"庭", "①番"};
    QTest::newRow("escaped text, an empty detail line, a comma in an item") << f;
    f = titled("詳細は空の一行");
    f.details = {""};
    QTest::newRow("one empty detail line") << f;
    f = titled("済み");
    f.done = true;
    QTest::newRow("done") << f;
    f.deleted = true;
    QTest::newRow("done and deleted") << f;
    f.done = false;
    QTest::newRow("deleted") << f;
    f = titled("週次");
    f.due = Due{QDate(2026, 12, 20), QTime(14, 30)};
    f.repeat = Rule{Rule::Week, 1};
    f.remind = 30;
    QTest::newRow("due with its time, weekly, 30 minutes before") << f;
    f.due = Due{QDate(2026, 1, 31), std::nullopt};
    f.repeat = Rule{Rule::Month, 2};
    f.remind = 600;
    QTest::newRow("month's last day every 2 months, the evening before 09:00") << f;
    f.due = Due{QDate(2024, 2, 29), std::nullopt};
    f.repeat = Rule{Rule::Year, 1};
    f.remind = 0;
    QTest::newRow("29 February yearly, at 09:00") << f;
    f.due = Due{QDate(2026, 12, 21), QTime(9, 0)};
    f.repeat = Rule{Rule::Weekday, 1};
    f.remind = 3 * 24 * 60;
    QTest::newRow("weekdays, three days before") << f;
    f.due.reset();
    f.repeat = Rule{Rule::Day, 3};
    f.remind = 15;
    QTest::newRow("a rule and a reminder without a due") << f;
}

void TestVtodo::roundTrip()
{
    QFETCH(Fields, fields);
    const vtodo::Todo todo{"12-0f3c@velm", QDate(2024, 1, 2), fields, {}};
    const QByteArray written = write(todo);
    for (const QByteArray &line : written.split('\n'))
        QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
    QVERIFY(written.endsWith("END:VTODO\r\nEND:VCALENDAR\r\n"));
    QCOMPARE(written.count('\n'), written.count("\r\n"));

    const vtodo::Todo back = read(written);
    QCOMPARE(back.uid, todo.uid);
    QCOMPARE(back.created, todo.created);
    QCOMPARE(back.fields, fields);
    // Written again from what was read, as a sync writes back what it agreed on: the same bytes.
    QCOMPARE(write(back), written);
}

void TestVtodo::foldingInsideJapanese()
{
    // 3 octets a character after "SUMMARY:" (8): no cut at 75 falls between characters by chance.
    const QString title = QString("長い題名の要件").repeated(20) + "終";
    const QByteArray written = write({"u", {}, titled(title), {}});
    int continued = 0;
    for (const QByteArray &line : written.split('\n')) {
        QVERIFY2(line.size() <= 76, line.constData());
        continued += line.startsWith(' ');
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(line);
        QVERIFY2(!utf8.hasError(), "a character cut at a fold");
    }
    QVERIFY(continued >= 5);
    QCOMPARE(read(written).fields.title, title);
}

void TestVtodo::fromAnotherClient()
{
    const QString python = pythonWith("icalendar");
    if (python.isEmpty())
        QSKIP("python3 with the icalendar module (Debian: python3-icalendar) is missing");
    QTemporaryDir dir;
    const QString path = dir.filePath("phone.ics");
    const QString make = "import icalendar, datetime, sys\n"
                         "try:\n"
                         "    from zoneinfo import ZoneInfo\n"
                         "except ImportError:\n"
                         "    from backports.zoneinfo import ZoneInfo\n"
                         "cal = icalendar.Calendar()\n"
                         "cal.add('prodid', '-//Phone//Tasks//EN')\n"
                         "cal.add('version', '2.0')\n"
                         "t = icalendar.Todo()\n"
                         "t.add('uid', 'C0FFEE-1234@phone.example')\n"
                         "t.add('summary', '牛乳を買う, 2 本')\n"
                         "t.add('description', '低脂肪\\n駅前の店; 閉店 20 時')\n"
                         "t.add('categories', ['買い物', '家'])\n"
                         "t.add('due', datetime.datetime(2026, 12, 20, 6, 30, tzinfo=ZoneInfo('Europe/Berlin')))\n"
                         "t.add('rrule', {'freq': 'weekly'})\n"
                         "t.add('priority', 1)\n"
                         "t.add('location', '駅前')\n"
                         "t.add('x-phone-color', '#ff0000')\n"
                         "t.add('created', datetime.datetime(2026, 12, 1, 23, 0, tzinfo=datetime.timezone.utc))\n"
                         "a = icalendar.Alarm()\n"
                         "a.add('action', 'DISPLAY')\n"
                         "a.add('description', 'reminder')\n"
                         "a.add('trigger', datetime.timedelta(minutes=-15), parameters={'RELATED': 'END'})\n"
                         "t.add_component(a)\n"
                         "cal.add_component(t)\n"
                         "open(sys.argv[1], 'wb').write(cal.to_ical())\n";
    runPython(python, make, {path});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const vtodo::Todo todo = read(file.readAll());
    QCOMPARE(todo.uid, "C0FFEE-1234@phone.example");
    QCOMPARE(todo.created, QDate(2026, 12, 2)); // 23:00 UTC is the next morning in Tokyo
    Fields expected = titled("牛乳を買う, 2 本");
    expected.details = {"低脂肪", "駅前の店; 閉店 20 時"};
    expected.items = {"買い物", "家"};
    expected.due = Due{QDate(2026, 12, 20), QTime(14, 30)}; // 06:30 in Berlin's winter
    expected.repeat = Rule{Rule::Week, 1};
    expected.remind = 15;
    QCOMPARE(todo.fields, expected);

    // Changed in Velm and written back: a reader of the standard finds the change and what Velm does not hold.
    vtodo::Todo changed = todo;
    changed.fields.title = "牛乳を買う, 3 本";
    changed.fields.done = true;
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(write(changed));
    file.close();
    const QString check = "import icalendar, json, sys\n"
                          "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                          "t = cal.walk('VTODO')[0]\n"
                          "print(json.dumps({'summary': str(t['summary']), 'status': str(t['status']),\n"
                          "    'priority': int(t['priority']), 'location': str(t['location']),\n"
                          "    'color': str(t['x-phone-color']), 'due': t.decoded('due').isoformat(),\n"
                          "    'alarms': len(cal.walk('VALARM'))}))\n";
    const QJsonObject back = QJsonDocument::fromJson(runPython(python, check, {path})).object();
    QCOMPARE(back["summary"].toString(), "牛乳を買う, 3 本");
    QCOMPARE(back["status"].toString(), "COMPLETED");
    QCOMPARE(back["priority"].toInt(), 1);
    QCOMPARE(back["location"].toString(), "駅前");
    QCOMPARE(back["color"].toString(), "#ff0000");
    QCOMPARE(back["due"].toString(), "2026-12-20T06:30:00+01:00"); // its own zone, as the phone wrote it
    QCOMPARE(back["alarms"].toInt(), 1);
}

void TestVtodo::unknownPropertiesKept()
{
    const QByteArray longX = "X-PHONE-NOTE;X-LANG=\"ja:JP\":" + QString("とても長いメモ").repeated(8).toUtf8();
    const QByteArray ics = calendar(
        {"SUMMARY:元の題名", "PRIORITY:1", "LOCATION;LANGUAGE=ja:駅前\\, 北口", longX, "SEQUENCE:4",
         "RRULE:FREQ=WEEKLY;COUNT=5", "DUE;VALUE=DATE:20261220", "BEGIN:VALARM", "ACTION:AUDIO",
         "TRIGGER;RELATED=END:PT10H", "END:VALARM", "BEGIN:X-PHONE-EXTRA", "X-DATA:1", "END:X-PHONE-EXTRA"},
        {"X-WR-CALNAME:仕事", "BEGIN:VTIMEZONE", "TZID:Asia/Tokyo", "BEGIN:STANDARD", "DTSTART:19700101T000000",
         "TZOFFSETFROM:+0900", "TZOFFSETTO:+0900", "END:STANDARD", "END:VTIMEZONE"});
    // The same VTODO folded at other places than Velm folds.
    QByteArray folded = ics;
    folded.replace("PRIORITY:1", "PRIO\r\n RITY:1");
    vtodo::Todo todo = read(folded);
    const QList<QByteArray> todoKept{"PRIORITY:1",
                                     "LOCATION;LANGUAGE=ja:駅前\\, 北口",
                                     longX,
                                     "SEQUENCE:4",
                                     "RRULE:FREQ=WEEKLY;COUNT=5", // no rule of Velm's: kept, and no repeat
                                     "BEGIN:VALARM",
                                     "ACTION:AUDIO",
                                     "TRIGGER;RELATED=END:PT10H", // after 09:00 of the day: no reminder of Velm's
                                     "END:VALARM",
                                     "BEGIN:X-PHONE-EXTRA",
                                     "X-DATA:1",
                                     "END:X-PHONE-EXTRA"};
    QCOMPARE(todo.kept.todo, todoKept);
    QCOMPARE(todo.kept.calendar.first(), "X-WR-CALNAME:仕事");
    QCOMPARE(todo.kept.calendar.size(), 9);
    QVERIFY(!todo.fields.repeat && !todo.fields.remind);

    // A change in Velm writes every kept line back, byte for byte once unfolded, and reads them back the same.
    todo.fields.title = "新しい題名";
    todo.fields.items = {"仕事"};
    const QByteArray written = write(todo);
    const QList<QByteArray> lines = unfolded(written);
    for (const QByteArray &line : todoKept + todo.kept.calendar)
        QVERIFY2(lines.contains(line), line.constData());
    const vtodo::Todo again = read(written);
    QCOMPARE(again.kept.todo, todoKept);
    QCOMPARE(again.kept.calendar, todo.kept.calendar);
    QCOMPARE(again.fields, todo.fields);

    // A rule set in Velm takes the place of the rule it could not read.
    todo.fields.repeat = Rule{Rule::Month, 1};
    const QList<QByteArray> ruled = unfolded(write(todo));
    QVERIFY(!ruled.contains("RRULE:FREQ=WEEKLY;COUNT=5"));
    QVERIFY(ruled.contains("RRULE:FREQ=MONTHLY"));
    QVERIFY(ruled.contains("DTSTART;VALUE=DATE:20261220"));
}

void TestVtodo::heldLinesKeptWhileTheyRead()
{
    const QByteArray ics =
        calendar({"SUMMARY;LANGUAGE=ja:題名", "STATUS:IN-PROCESS", "PERCENT-COMPLETE:40",
                  "DTSTART;TZID=Asia/Tokyo:20261219T090000", "DUE;TZID=Asia/Tokyo:20261220T143000",
                  "RRULE:FREQ=WEEKLY;WKST=SU", "CREATED:20261201T000000Z", "BEGIN:VALARM", "ACTION:DISPLAY",
                  "DESCRIPTION:x", "X-ALARM-UID:A1", "TRIGGER:-PT30M", "END:VALARM"});
    vtodo::Todo todo = read(ics);
    QCOMPARE(todo.fields.due, (Due{QDate(2026, 12, 20), QTime(14, 30)}));
    QCOMPARE(todo.fields.repeat, (Rule{Rule::Week, 1}));
    // TRIGGER is related to the start by default, and the start is not the due: no reminder Velm holds.
    QCOMPARE(todo.fields.remind, std::nullopt);
    QCOMPARE(todo.kept.todo.size(), 6); // the alarm

    // Nothing changed: every line as the server wrote it.
    QList<QByteArray> lines = unfolded(write(todo));
    for (const QByteArray &line : unfolded(ics).mid(4))
        QVERIFY2(lines.contains(line), line.constData());

    // The due moved and done: Velm's own lines where the server's no longer say what Velm holds.
    todo.fields.due = Due{QDate(2026, 12, 18), QTime(10, 0)};
    todo.fields.done = true;
    lines = unfolded(write(todo));
    QVERIFY(lines.contains("DUE:20261218T100000"));
    QVERIFY(lines.contains("DTSTART:20261218T100000")); // the server's start fell after the due
    QVERIFY(lines.contains("STATUS:COMPLETED"));
    QVERIFY(lines.contains("PERCENT-COMPLETE:100"));
    QVERIFY(lines.contains("COMPLETED:20261215T013000Z"));
    QVERIFY(lines.contains("SUMMARY;LANGUAGE=ja:題名"));
    QVERIFY(lines.contains("RRULE:FREQ=WEEKLY;WKST=SU")); // still a weekly rule on the due's day
}

void TestVtodo::writtenBackReadsTheSame_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    const QByteArray alarm = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n";
    // Both alarms read as reminders; the first is the reminder, and stays first once written.
    QTest::newRow("two alarms that read as reminders")
        << QList<QByteArray>{"DUE;VALUE=DATE:20260131", "PRIORITY:1", alarm + "TRIGGER;RELATED=END:PT9H\r\nEND:VALARM",
                             alarm + "TRIGGER;VALUE=DATE-TIME:20260130T003000Z\r\nEND:VALARM", "LOCATION:x"};
    // The first start is of another kind than the due and goes; the second, which does not read, goes with it.
    QTest::newRow("a start twice") << QList<QByteArray>{"DUE:20261222T100000", "DTSTART;VALUE=DATE:20260101",
                                                        "DTSTART:later"};
    // Related to the start by default: read against the start Velm writes, the due, as the server's comes after.
    QTest::newRow("an alarm on a start after the due") << QList<QByteArray>{
        "DUE:20261222T100000", "DTSTART:20261223T100000", "RRULE:FREQ=DAILY", alarm + "TRIGGER:-PT5M\r\nEND:VALARM"};
}

void TestVtodo::writtenBackReadsTheSame()
{
    QFETCH(QList<QByteArray>, lines);
    const vtodo::Todo todo = read(calendar(lines));
    const QByteArray written = write(todo);
    const vtodo::Todo again = read(written);
    QCOMPARE(again.fields, todo.fields);
    QCOMPARE(write(again), written);
}

void TestVtodo::uids()
{
    const QString identity = "6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f";
    QCOMPARE(vtodo::Uid(12, identity), "12-6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f@velm");
    QCOMPARE(vtodo::NumberOfUid(vtodo::Uid(12, identity), identity), 12);
    QCOMPARE(vtodo::NumberOfUid(vtodo::Uid(12, identity), "0b5c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f"), std::nullopt);
    for (const QString &other : {QString("C0FFEE@phone"), "012-" + identity + "@velm", "-1-" + identity + "@velm",
                                 "x-" + identity + "@velm", "-" + identity + "@velm"})
        QCOMPARE(vtodo::NumberOfUid(other, identity), std::nullopt);
}

QTEST_GUILESS_MAIN(TestVtodo)
#include "tst_Vtodo.moc"
