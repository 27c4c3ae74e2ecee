// What Velm reads of the values other clients write in a to-do (Vtodo.h): dates in any zone, repeat rules,
// reminders, done and deleted; and the text it refuses, with its message.
#include "VtodoFixture.h"

#include <QTest>

using namespace vtodofixture;
using dates::Due;
using dates::Rule;

// Each test pairs a table of rows with a body that runs once per row. A row holds the lines under
// test, which calendar() sets into a complete to-do; the body reads that with read() and compares
// the parsed fields. Two of the bodies also write the to-do again and look for the original lines,
// so a value that reads as nothing must still survive. The malformed rows carry whole texts
// instead, and their body expects an exception in place of a result.
class TestVtodoRead : public QObject {
    Q_OBJECT
private slots:
    // The rows with UTC or a named zone expect times nine hours ahead of UTC, which cannot be
    // worked out without this zone. A failure here keeps the other tests from running.
    void initTestCase() { QVERIFY2(tokyo.isValid(), "the zone data of the system is missing"); }
    void datesFromElsewhere_data();
    void datesFromElsewhere();
    void rulesAndRemindersFromElsewhere_data();
    void rulesAndRemindersFromElsewhere();
    void doneAndDeleted_data();
    void doneAndDeleted();
    void malformed_data();
    void malformed();
};

// A Due is a day with an optional time. Rows that name a moment are expected in Tokyo time, and
// most of them are the same moment, 05:30 UTC, spelled in different ways.
void TestVtodoRead::datesFromElsewhere_data()
{
    QTest::addColumn<QByteArray>("due");
    QTest::addColumn<Due>("expected");
    const QDate day(2026, 12, 20);
    QTest::newRow("a date") << QByteArray("DUE;VALUE=DATE:20261220") << Due{day, std::nullopt};
    QTest::newRow("a date without VALUE") << QByteArray("DUE:20261220") << Due{day, std::nullopt};
    // 14:30:59 gives 14:30: the seconds are cut off, not rounded up to 14:31.
    QTest::newRow("floating, seconds dropped") << QByteArray("DUE:20261220T143059") << Due{day, QTime(14, 30)};
    QTest::newRow("UTC") << QByteArray("DUE:20261220T053000Z") << Due{day, QTime(14, 30)};
    // 20:00 UTC on the 19th plus nine hours is 05:00 on the 20th, so the day has to move with the
    // time.
    QTest::newRow("UTC, the day before") << QByteArray("DUE:20261219T200000Z") << Due{day, QTime(5, 0)};
    // New York is five hours behind UTC in December: 00:30 there is 05:30 UTC and 14:30 in Tokyo.
    QTest::newRow("an IANA zone") << QByteArray("DUE;TZID=America/New_York:20261220T003000") << Due{day, QTime(14, 30)};
    // The quotes and the leading slash have to come off before the zone is looked up. Berlin in
    // winter is one hour ahead of UTC, so 06:30 is again 05:30 UTC.
    QTest::newRow("a quoted global zone")
        << QByteArray("DUE;TZID=\"/Europe/Berlin\":20261220T063000") << Due{day, QTime(14, 30)};
    QTest::newRow("Windows' name of a zone")
        << QByteArray("DUE;TZID=W. Europe Standard Time:20261220T063000") << Due{day, QTime(14, 30)};
    QTest::newRow("an old name of a zone") << QByteArray("DUE;TZID=CET:20261220T063000") << Due{day, QTime(14, 30)};
    // With no offset to apply, 14:30 stays 14:30, as in the floating row, and the due is not lost.
    QTest::newRow("a zone nobody knows reads as written")
        << QByteArray("DUE;TZID=My Own Zone:20261220T143000") << Due{day, QTime(14, 30)};
}

void TestVtodoRead::datesFromElsewhere()
{
    QFETCH(QByteArray, due);
    QFETCH(Due, expected);
    QCOMPARE(read(calendar({due})).fields.due, expected);
}

// An empty expectation means that the field reads as none although the lines are there. The body
// then checks that those lines are still written.
void TestVtodoRead::rulesAndRemindersFromElsewhere_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<std::optional<Rule>>("repeat");
    QTest::addColumn<std::optional<int>>("remind");
    // Typed empties, because << of a row needs the exact type of the column and a bare
    // std::nullopt has another.
    const std::optional<Rule> none;
    const std::optional<int> no;
    // 22 December 2026 is a Tuesday and 31 January 2026 the last day of its month; the BYDAY and
    // BYMONTHDAY rows depend on both.
    const QByteArray tuesday = "DUE:20261222T100000", monthEnd = "DUE;VALUE=DATE:20260131";
    QTest::newRow("weekdays, weekly") << QList<QByteArray>{tuesday, "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"}
                                      << std::optional(Rule{Rule::Weekday, 1}) << no;
    // The set of days decides, neither their order nor the frequency: the five weekdays under
    // DAILY give the same rule as under WEEKLY.
    QTest::newRow("weekdays, daily, another order")
        << QList<QByteArray>{tuesday, "RRULE:FREQ=DAILY;BYDAY=FR,MO,TU,WE,TH"} << std::optional(Rule{Rule::Weekday, 1})
        << no;
    QTest::newRow("every 3 days") << QList<QByteArray>{tuesday, "RRULE:FREQ=DAILY;INTERVAL=3"}
                                  << std::optional(Rule{Rule::Day, 3}) << no;
    // BYDAY=TU adds nothing to a due on a Tuesday, so this is a plain weekly rule. In the next row
    // MO contradicts the due, and no rule is read.
    QTest::newRow("weekly on the due's day")
        << QList<QByteArray>{tuesday, "RRULE:FREQ=WEEKLY;BYDAY=TU"} << std::optional(Rule{Rule::Week, 1}) << no;
    QTest::newRow("weekly on another day") << QList<QByteArray>{tuesday, "RRULE:FREQ=WEEKLY;BYDAY=MO"} << none << no;
    // Read as plain weekly, the rule would go on past the fifth time, so it reads as none.
    QTest::newRow("a count") << QList<QByteArray>{tuesday, "RRULE:FREQ=WEEKLY;COUNT=5"} << none << no;
    QTest::newRow("month's last day") << QList<QByteArray>{monthEnd, "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1"}
                                      << std::optional(Rule{Rule::Month, 1}) << no;
    // The 15th is not the last day of January, so -1 does not describe the due and the rule cannot
    // be taken as monthly.
    QTest::newRow("last day, due mid-month")
        << QList<QByteArray>{"DUE;VALUE=DATE:20260115", "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1"} << none << no;
    // In the leap year 2024 the 29th is the last day of February, so both BY parts agree with the
    // due and leave a plain yearly rule.
    QTest::newRow("29 February") << QList<QByteArray>{"DUE;VALUE=DATE:20240229",
                                                      "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1"}
                                 << std::optional(Rule{Rule::Year, 1}) << no;
    QTest::newRow("a rule without a due") << QList<QByteArray>{"RRULE:FREQ=DAILY"} << none << no;
    // The alarm is left open here: each row adds its own TRIGGER and the END:VALARM.
    const QByteArray alarm = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n";
    QTest::newRow("15 minutes before the due")
        << QList<QByteArray>{tuesday, alarm + "TRIGGER;RELATED=END:-PT15M\r\nEND:VALARM"} << none << std::optional(15);
    // A trigger without RELATED counts from the start by the standard. With no DTSTART it is taken
    // from the due: one day is 1440 minutes.
    QTest::newRow("related to the start, no start")
        << QList<QByteArray>{tuesday, alarm + "TRIGGER:-P1D\r\nEND:VALARM"} << none << std::optional(24 * 60);
    QTest::newRow("related to a start that is the due")
        << QList<QByteArray>{tuesday, "DTSTART:20261222T100000", alarm + "TRIGGER;RELATED=START:-PT1H30M\r\nEND:VALARM"}
        << none << std::optional(90);
    // A due without a time counts as 09:00 for reminders. Nine hours after midnight is that very
    // moment, so the result is 0 minutes before, which differs from no reminder.
    QTest::newRow("09:00 of a date alone")
        << QList<QByteArray>{monthEnd, alarm + "TRIGGER;RELATED=END:PT9H\r\nEND:VALARM"} << none << std::optional(0);
    // 00:30 UTC is 09:30 in Tokyo, 30 minutes before the due at 10:00.
    QTest::newRow("a moment in UTC") << QList<QByteArray>{tuesday,
                                                          alarm +
                                                              "TRIGGER;VALUE=DATE-TIME:20261222T003000Z\r\nEND:VALARM"}
                                     << none << std::optional(30);
    QTest::newRow("after the due") << QList<QByteArray>{tuesday, alarm + "TRIGGER;RELATED=END:PT5M\r\nEND:VALARM"}
                                   << none << no;
    // 90 seconds is no whole number of minutes, so it reads as none and is not rounded.
    QTest::newRow("seconds") << QList<QByteArray>{tuesday, alarm + "TRIGGER;RELATED=END:-PT90S\r\nEND:VALARM"} << none
                             << no;
    // The first alarm fires after the due and cannot be held; the search goes on to the next one
    // that can.
    QTest::newRow("the second alarm is the reminder")
        << QList<QByteArray>{tuesday, alarm + "TRIGGER;RELATED=END:PT5M\r\nEND:VALARM",
                             alarm + "TRIGGER;RELATED=END:-PT10M\r\nEND:VALARM"}
        << none << std::optional(10);
}

void TestVtodoRead::rulesAndRemindersFromElsewhere()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(std::optional<Rule>, repeat);
    QFETCH(std::optional<int>, remind);
    const vtodo::Todo todo = read(calendar(lines));
    QCOMPARE(todo.fields.repeat, repeat);
    QCOMPARE(todo.fields.remind, remind);
    // Whatever Velm does not hold stays, and is written back as it was.
    const QList<QByteArray> written = unfolded(write(todo));
    // BEGIN:VTODO is the fourth line of calendar(), so mid(4) leaves the head out and compares
    // what follows it. The check is for presence, not for order.
    for (const QByteArray &line : unfolded(calendar(lines)).mid(4))
        QVERIFY2(written.contains(line), line.constData());
}

void TestVtodoRead::doneAndDeleted_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("nothing said") << QList<QByteArray>{} << false << false;
    QTest::newRow("STATUS:COMPLETED") << QList<QByteArray>{"STATUS:COMPLETED"} << true << false;
    QTest::newRow("a completion time alone") << QList<QByteArray>{"COMPLETED:20261201T100000Z"} << true << false;
    QTest::newRow("100 percent alone") << QList<QByteArray>{"PERCENT-COMPLETE:100"} << true << false;
    // An open STATUS outweighs the completion time; without a STATUS, the same time alone makes
    // the to-do done.
    QTest::newRow("STATUS decides over a completion time")
        << QList<QByteArray>{"STATUS:NEEDS-ACTION", "COMPLETED:20261201T100000Z"} << false << false;
    QTest::newRow("in process") << QList<QByteArray>{"STATUS:IN-PROCESS", "PERCENT-COMPLETE:50"} << false << false;
    QTest::newRow("cancelled") << QList<QByteArray>{"STATUS:CANCELLED"} << false << true;
    // The two flags are independent: CANCELLED gives deleted, and says nothing of done, which then
    // comes from the completion lines.
    QTest::newRow("cancelled once done") << QList<QByteArray>{"STATUS:CANCELLED", "COMPLETED:20261201T100000Z",
                                                              "PERCENT-COMPLETE:100"}
                                         << true << true;
}

void TestVtodoRead::doneAndDeleted()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, done);
    QFETCH(bool, deleted);
    const vtodo::Todo todo = read(calendar(lines));
    QCOMPARE(todo.fields.done, done);
    QCOMPARE(todo.fields.deleted, deleted);
    // Unchanged, the server's status lines stand.
    const QList<QByteArray> written = unfolded(write(todo));
    for (const QByteArray &line : lines)
        QVERIFY2(written.contains(line), line.constData());
}

void TestVtodoRead::malformed_data()
{
    QTest::addColumn<QByteArray>("ics");
    QTest::addColumn<QString>("says");
    // A well-formed base. The rows that change it work on a copy, since replace() edits in place,
    // and each brings in one defect.
    const QByteArray todo = calendar({"SUMMARY:x"});
    QTest::newRow("empty") << QByteArray() << "BEGIN:VCALENDAR で始まっていません";
    QTest::newRow("no calendar") << QByteArray("<html>error</html>\r\n") << "1 行目: 内容行として読めません";
    QTest::newRow("an event, no to-do")
        << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        << "VTODO がありません";
    // The calendar is open too, but the message names the innermost component left open, with the
    // line where it began.
    QTest::newRow("a to-do not closed") << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\n")
                                        << "2 行目: BEGIN:VTODO が閉じていません";
    QTest::newRow("closed by another name") << QByteArray(todo).replace("END:VTODO", "END:VEVENT")
                                            << "BEGIN:VTODO (4 行目) が END:VEVENT で閉じられています";
    QTest::newRow("two to-dos") << QByteArray(todo).replace("END:VCALENDAR",
                                                            "BEGIN:VTODO\r\nUID:u2\r\nEND:VTODO\r\nEND:VCALENDAR")
                                << "VTODO が 2 つあります";
    QTest::newRow("no UID") << QByteArray(todo).replace("UID:u1\r\n", "") << "UID がありません";
    QTest::newRow("a bad due") << calendar({"DUE;VALUE=DATE:20261345"}) << "6 行目: DUE の日付が読めません: 20261345";
    QTest::newRow("a bad time") << calendar({"DUE:20261220T250000"}) << "DUE の日付が読めません";
    QTest::newRow("a bad completion") << calendar({"COMPLETED:yesterday"}) << "COMPLETED の日付が読めません";
    QTest::newRow("not UTF-8") << calendar({"SUMMARY:\x82\xa0"}) << "6 行目: UTF-8 として読めない文字があります";
    QTest::newRow("a line without a colon") << calendar({"SUMMARY x"}) << "6 行目: 内容行として読めません";
    // A colon inside quotes does not end the parameters. As the quote never closes, the line has
    // no colon that separates name and value.
    QTest::newRow("an unclosed quote") << calendar({"SUMMARY;X=\"a:b"}) << "内容行として読めません";
    QTest::newRow("a continuation first") << QByteArray(" BEGIN:VCALENDAR\r\n") << "1 行目: 続きの行で始まっています";
    QTest::newRow("lines after the calendar") << todo + "BEGIN:VCALENDAR\r\n" << "END:VCALENDAR の後に行があります";
    QByteArray deep = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\n";
    // None of these is closed, so the depth has to be refused while reading, before the missing
    // ends would be reported.
    for (int i = 0; i < 10; ++i)
        deep += "BEGIN:X-DEEP\r\n";
    QTest::newRow("nested too deep") << deep << "入れ子が深すぎます";
    // The value alone has the permitted size, so the lines around it push the text over the limit.
    QByteArray big = calendar({"DESCRIPTION:" + QByteArray(vtodo::maxBytes, 'a')});
    QTest::newRow("over the size") << big << "4 MB を超えています";
}

void TestVtodoRead::malformed()
{
    QFETCH(QByteArray, ics);
    QFETCH(QString, says);
    try {
        read(ics);
        // Reached when read() accepts the text, which is the failure here.
        QFAIL("read");
    } catch (const vtodo::Error &e) {
        QVERIFY2(e.message().startsWith("iCalendar を読めません: "), qPrintable(e.message()));
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestVtodoRead)
#include "tst_VtodoRead.moc"
