// The rules of due dates, repeats and reminders (Dates.h), the listing's orders and the dated listing, and the
// header fields as the record writers keep them.
#include "Fixture.h"

#include "DataFileRecords.h"
#include "Dates.h"
#include "USelectList.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QTest>

using namespace fixture;
using dates::Due;
using dates::Rule;

namespace {

// The header functions work on bytes as they stand in the data file, so the rows, written as text,
// are encoded first.
QByteArray bytesOf(const QString &text) { return os::Encode(text); }

dates::Edit edit(const QStringList &three)
{
    // "-" keeps the field, any other text (an empty one too) sets it.
    dates::Edit e;
    // The order must match the table columns: due, repeat, reminder. A field left without a value
    // means "keep", while one holding an empty string means "clear", so the two must not be
    // merged.
    std::optional<QString> *fields[] = {&e.due, &e.repeat, &e.remind};
    for (int i = 0; i < 3; ++i)
        if (three[i] != "-")
            *fields[i] = three[i];
    return e;
}

// For texts known to be valid: the result is dereferenced without a check, so a row with an
// unreadable due must not go through here.
Due due(const QString &text) { return *dates::ParseDue(text); }

} // namespace

class TestDates : public QObject {
    Q_OBJECT
private slots:
    void dueText_data();
    void dueText();
    void ruleText_data();
    void ruleText();
    void headerFields_data();
    void headerFields();
    void applyEdit_data();
    void applyEdit();
    void nextDate_data();
    void nextDate();
    void nextOccurrence_data();
    void nextOccurrence();
    void remindAt_data();
    void remindAt();
    void shortText_data();
    void shortText();
    void sortOrders_data();
    void sortOrders();
    void datedListing();
    void storeKeepsOrWritesTheFields_data();
    void storeKeepsOrWritesTheFields();
    void writersKeepTheFields();
    void tickAndOccurrenceInOneWrite();
};

// The accepted form is exact: four-digit year, two digits elsewhere, and optionally one space and
// a time. Where a text is not read, the "written" column is left empty and is not compared.
void TestDates::dueText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("written");
    QTest::newRow("date alone") << "2024/12/20" << true << "2024/12/20";
    QTest::newRow("date and time") << "2024/12/20 09:05" << true << "2024/12/20 09:05";
    QTest::newRow("leap day") << "2024/02/29" << true << "2024/02/29";
    QTest::newRow("no leap day in 2023") << "2023/02/29" << false << "";
    QTest::newRow("month 13") << "2024/13/01" << false << "";
    QTest::newRow("one-digit month") << "2024/1/05" << false << "";
    QTest::newRow("hour 24") << "2024/12/20 24:00" << false << "";
    QTest::newRow("time without leading zero") << "2024/12/20 9:05" << false << "";
    QTest::newRow("words") << "来週" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("trailing space") << "2024/12/20 " << false << "";
}

void TestDates::dueText()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(QString, written);
    const auto d = dates::ParseDue(text);
    QCOMPARE(d.has_value(), reads);
    // Writing the value back must give the very text it was read from, so a due date passes
    // through the program without changing the file.
    if (d)
        QCOMPARE(dates::DueText(*d), written);
}

void TestDates::ruleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("written");
    QTest::newRow("every day") << "毎日" << true << "毎日";
    QTest::newRow("weekdays") << "平日" << true << "平日";
    QTest::newRow("every week") << "毎週" << true << "毎週";
    QTest::newRow("every month") << "毎月" << true << "毎月";
    QTest::newRow("every year") << "毎年" << true << "毎年";
    QTest::newRow("every two weeks") << "2週ごと" << true << "2週ごと";
    QTest::newRow("every three months") << "3か月ごと" << true << "3か月ごと";
    QTest::newRow("every ten days") << "10日ごと" << true << "10日ごと";
    // An interval of one is the same rule as the plain word, so it is written back in the shorter
    // form. It is the one accepted row whose text changes on the way.
    QTest::newRow("every one week is every week") << "1週ごと" << true << "毎週";
    // A step of zero would leave the date where it is, and a search for the next occurrence would
    // get nowhere.
    QTest::newRow("every zero weeks") << "0週ごと" << false << "";
    QTest::newRow("leading zero") << "02週ごと" << false << "";
    QTest::newRow("unknown word") << "隔週" << false << "";
    QTest::newRow("no number") << "週ごと" << false << "";
}

void TestDates::ruleText()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(QString, written);
    const auto r = dates::ParseRule(text);
    QCOMPARE(r.has_value(), reads);
    if (r)
        QCOMPARE(dates::RuleText(*r), written);
}

// The three date fields are the sixth to the eighth of the header. In the reminder column -1
// stands for none, as 0 is a real value meaning at the time itself.
void TestDates::headerFields_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<int>("remind");
    QTest::addColumn<QString>("bad");
    QTest::newRow("five fields") << H + ",1,0,0,2024/01/01" << "" << "" << -1 << "";
    QTest::newRow("all three") << H + ",1,0,0,2024/01/01,2024/12/20 14:30,毎週,15" << "2024/12/20 14:30" << "毎週" << 15
                               << "";
    QTest::newRow("due alone") << H + ",1,0,0,2024/01/01,2024/12/20" << "2024/12/20" << "" << -1 << "";
    QTest::newRow("with a ninth field") << H + ",1,0,0,2024/01/01,,,,x" << "" << "" << -1 << "";
    // A field that cannot be read does not spoil the others: the rule and the reminder are still
    // taken, and the bad text is reported with the name of its field.
    QTest::newRow("due no date") << H + ",1,0,0,2024/01/01,来週,毎日,0" << "" << "毎日" << 0 << "期限 \"来週\"";
    // Several bad fields are listed in one message, in field order. The reminder -5 is refused, so
    // the -1 expected here means "none" and not a negative number of minutes.
    QTest::newRow("unknown rule and bad reminder")
        << H + ",1,0,0,2024/01/01,2024/12/20,隔週,-5" << "2024/12/20" << "" << -1 << "繰り返し \"隔週\"、通知 \"-5\"";
}

void TestDates::headerFields()
{
    QFETCH(QString, header);
    QFETCH(QString, due);
    QFETCH(QString, repeat);
    QFETCH(int, remind);
    QFETCH(QString, bad);
    const dates::Fields f = dates::ReadHeader(bytesOf(header));
    QCOMPARE(f.due ? dates::DueText(*f.due) : QString(), due);
    QCOMPARE(f.repeat ? dates::RuleText(*f.repeat) : QString(), repeat);
    QCOMPARE(f.remind.value_or(-1), remind);
    QCOMPARE(f.bad, bad);
}

void TestDates::applyEdit_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("edit"); // due, repeat, reminder: "-" keeps
    QTest::addColumn<QString>("expected");
    // The header as it is without date fields: mark, number, two flags and the registration date.
    const QString r5 = H + ",7,0,0,2024/01/01";
    QTest::newRow("nothing set keeps five fields") << r5 << QStringList{"", "", ""} << r5;
    QTest::newRow("nothing asked keeps it") << r5 << QStringList{"-", "-", "-"} << r5;
    QTest::newRow("due alone adds one field") << r5 << QStringList{"2024/12/20", "", ""} << r5 + ",2024/12/20";
    // The reminder is the eighth field, so the empty sixth and seventh must be written before it
    // to keep it in its place.
    QTest::newRow("reminder alone pads") << r5 << QStringList{"", "", "30"} << r5 + ",,,30";
    QTest::newRow("all three") << r5 << QStringList{"2024/12/20 09:00", "毎月", "0"} << r5 + ",2024/12/20 09:00,毎月,0";
    // Cleared fields at the end are cut off again, commas included, which brings the header back
    // to its five-field form.
    QTest::newRow("clearing all three trims") << r5 + ",2024/12/20,毎日,10" << QStringList{"", "", ""} << r5;
    QTest::newRow("clearing the reminder trims it")
        << r5 + ",2024/12/20,毎日,10" << QStringList{"-", "-", ""} << r5 + ",2024/12/20,毎日";
    // With a ninth field behind them the three cannot be cut off, since "other" would move into
    // the place of the due date. They stay as empty fields.
    QTest::newRow("ninth field untouched")
        << r5 + ",2024/12/20,毎日,10,other" << QStringList{"", "", ""} << r5 + ",,,,other";
    QTest::newRow("ninth field kept when set")
        << r5 + ",,,,other,more" << QStringList{"2025/01/02", "-", "-"} << r5 + ",2025/01/02,,,other,more";
    // Clearing what is already empty is no change, so the trailing comma written by someone else
    // is left alone.
    QTest::newRow("another writer's empty field stays") << r5 + "," << QStringList{"", "", ""} << r5 + ",";
    // Here real values are removed, so the tail is trimmed, and the empty repeat field between
    // them goes too.
    QTest::newRow("an empty field between values goes with them")
        << r5 + ",2024/12/20,,0" << QStringList{"", "", ""} << r5;
    // Once a value is set the tail is tidied as well: the two empty fields become one due date
    // with no commas behind it.
    QTest::newRow("set and cleared over another's empty field")
        << r5 + ",," << QStringList{"2024/12/20", "-", "-"} << r5 + ",2024/12/20";
    QTest::newRow("bad value kept unless set")
        << r5 + ",来週,毎日" << QStringList{"-", "平日", "-"} << r5 + ",来週,平日";
    QTest::newRow("bad value replaced when set")
        << r5 + ",来週" << QStringList{"2024/12/20", "-", "-"} << r5 + ",2024/12/20";
    // Appended to four fields, the due would land fifth, in the place of the registration date.
    // The header is returned as it was.
    QTest::newRow("four fields cannot take a due") << H + ",7,0,0" << QStringList{"2024/12/20", "", ""} << H + ",7,0,0";
    // A comma would split the value into two fields and shift the ones behind it, so the value is
    // dropped and the header kept.
    QTest::newRow("a comma is never written") << r5 << QStringList{"2024/12/20,x", "", ""} << r5;
}

void TestDates::applyEdit()
{
    QFETCH(QString, header);
    QFETCH(QStringList, edit);
    QFETCH(QString, expected);
    // ::edit names the helper function at the top, which the fetched variable of the same name
    // hides; ::due is used in the same way below.
    QCOMPARE(os::Decode(dates::Apply(bytesOf(header), ::edit(edit))), expected);
}

void TestDates::nextDate_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("next");
    QTest::newRow("daily over the year's end") << "毎日" << QDate(2024, 12, 31) << QDate(2025, 1, 1);
    QTest::newRow("daily over a leap day") << "毎日" << QDate(2024, 2, 28) << QDate(2024, 2, 29);
    QTest::newRow("weekdays: Friday to Monday") << "平日" << QDate(2024, 12, 20) << QDate(2024, 12, 23);
    QTest::newRow("weekdays: Saturday to Monday") << "平日" << QDate(2024, 12, 21) << QDate(2024, 12, 23);
    QTest::newRow("weekdays: Monday to Tuesday") << "平日" << QDate(2024, 12, 23) << QDate(2024, 12, 24);
    QTest::newRow("weekly over the year's end") << "毎週" << QDate(2024, 12, 27) << QDate(2025, 1, 3);
    QTest::newRow("every two weeks") << "2週ごと" << QDate(2024, 12, 27) << QDate(2025, 1, 10);
    QTest::newRow("monthly 31st to February's end") << "毎月" << QDate(2025, 1, 31) << QDate(2025, 2, 28);
    QTest::newRow("monthly 31st to a leap February") << "毎月" << QDate(2024, 1, 31) << QDate(2024, 2, 29);
    // The last day of a month moves to the last day of the next, not to the same number. The rule
    // keeps no memory of the first date: from 30 January it goes to 28 February, and from there to
    // 31 March.
    QTest::newRow("monthly February's end to March's") << "毎月" << QDate(2025, 2, 28) << QDate(2025, 3, 31);
    QTest::newRow("monthly April's end to May's") << "毎月" << QDate(2025, 4, 30) << QDate(2025, 5, 31);
    QTest::newRow("monthly 30th to February's end") << "毎月" << QDate(2025, 1, 30) << QDate(2025, 2, 28);
    // 28 March is not the end of its month, so the day number is kept; compare 28 February above,
    // which is.
    QTest::newRow("monthly 28th of March stays") << "毎月" << QDate(2025, 3, 28) << QDate(2025, 4, 28);
    QTest::newRow("monthly over the year's end") << "毎月" << QDate(2024, 12, 15) << QDate(2025, 1, 15);
    QTest::newRow("every three months") << "3か月ごと" << QDate(2024, 11, 30) << QDate(2025, 2, 28);
    QTest::newRow("yearly leap day to February's end") << "毎年" << QDate(2024, 2, 29) << QDate(2025, 2, 28);
    // The month-end rule holds for years too: 28 February 2027 is the end of its month, so 2028
    // gives the 29th.
    QTest::newRow("yearly February's end to a leap day") << "毎年" << QDate(2027, 2, 28) << QDate(2028, 2, 29);
    QTest::newRow("yearly an ordinary day") << "毎年" << QDate(2024, 7, 1) << QDate(2025, 7, 1);
}

void TestDates::nextDate()
{
    QFETCH(QString, rule);
    QFETCH(QDate, from);
    QFETCH(QDate, next);
    QCOMPARE(dates::NextDate(*dates::ParseRule(rule), from), next);
}

// At least one step is taken, and further ones while the result lies before today; the time of day
// is carried along. In the first row the tick comes two days early and still moves the task a full
// week past its due date, not back onto it.
void TestDates::nextOccurrence_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("next");
    QTest::newRow("ticked before the due") << "毎週" << "2024/12/20 14:30" << QDate(2024, 12, 18) << "2024/12/27 14:30";
    QTest::newRow("ticked on the due") << "毎日" << "2024/12/20" << QDate(2024, 12, 20) << "2024/12/21";
    // The steps stop on today itself, so a daily task ticked late is due again the same day.
    QTest::newRow("catch-up after a holiday, daily") << "毎日" << "2024/12/20" << QDate(2025, 1, 6) << "2025/01/06";
    // The weekday of the due date is kept: from 2 December the steps are the 9th, 16th, 23rd and
    // 30th, all before 1 January, and then 6 January.
    QTest::newRow("catch-up, weekly lands on today or later")
        << "毎週" << "2024/12/02 08:00" << QDate(2025, 1, 1) << "2025/01/06 08:00";
    QTest::newRow("catch-up, every two weeks") << "2週ごと" << "2024/12/02" << QDate(2024, 12, 31) << "2025/01/13";
    // Each step starts from the last result: 31 October, 30 November, 31 December, 31 January, 28
    // February. The month-end rule is what brings the 31st back after November.
    QTest::newRow("catch-up, monthly from the 31st") << "毎月" << "2024/10/31" << QDate(2025, 2, 10) << "2025/02/28";
    QTest::newRow("catch-up, weekdays after a weekend")
        << "平日" << "2024/12/19" << QDate(2024, 12, 22) << "2024/12/23";
    // Passes through 28 February in 2021, 2022 and 2023 and reaches the 29th again in 2024, as the
    // end of February is kept.
    QTest::newRow("catch-up, yearly") << "毎年" << "2020/02/29" << QDate(2024, 1, 10) << "2024/02/29";
}

void TestDates::nextOccurrence()
{
    QFETCH(QString, rule);
    QFETCH(QString, due);
    QFETCH(QDate, today);
    QFETCH(QString, next);
    QCOMPARE(dates::DueText(dates::NextOccurrence(*dates::ParseRule(rule), ::due(due), today)), next);
}

void TestDates::remindAt_data()
{
    QTest::addColumn<QString>("due");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QDateTime>("at");
    QTest::newRow("at the time") << "2024/12/20 14:30" << 0 << QDateTime(QDate(2024, 12, 20), QTime(14, 30));
    QTest::newRow("an hour before") << "2024/12/20 14:30" << 60 << QDateTime(QDate(2024, 12, 20), QTime(13, 30));
    // A due date without a time is reminded as if it were due at nine in the morning; the minutes
    // are then counted back from there, so 1440 gives nine on the day before.
    QTest::newRow("date alone counts as 09:00") << "2024/12/20" << 0 << QDateTime(QDate(2024, 12, 20), QTime(9, 0));
    QTest::newRow("a day before a date alone") << "2024/12/20" << 1440 << QDateTime(QDate(2024, 12, 19), QTime(9, 0));
}

void TestDates::remindAt()
{
    QFETCH(QString, due);
    QFETCH(int, minutes);
    QFETCH(QDateTime, at);
    QCOMPARE(dates::RemindAt(::due(due), minutes), at);
}

void TestDates::shortText_data()
{
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a Friday") << "2024/12/20" << "12/20(金)";
    QTest::newRow("with its time") << "2024/12/20 14:30" << "12/20(金) 14:30";
    QTest::newRow("a Sunday") << "2024/12/22" << "12/22(日)";
    QTest::newRow("next year shows the year") << "2025/01/06" << "2025/01/06(月)";
}

void TestDates::shortText()
{
    QFETCH(QString, due);
    QFETCH(QString, shown);
    // The second argument is the day the text is shown on. The year is written only when the due
    // date falls in another one, so 2025/01/06 appears in full.
    QCOMPARE(dates::ShortText(::due(due), QDate(2024, 12, 18)), shown);
}

void TestDates::sortOrders_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("doneLast");
    QTest::addColumn<QString>("order"); // the titles' first letters
    QTest::newRow("file order") << int(dates::SortOrder::File) << false << "ABCDE";
    QTest::newRow("file order, done last") << int(dates::SortOrder::File) << true << "ACEBD";
    // A date without a time comes before a timed one on the same day, so E stands before C. The
    // undated A and B follow in file order.
    QTest::newRow("by due, undated last") << int(dates::SortOrder::Due) << false << "DECAB";
    // The done records, B and D, form a second group after the open ones, and the chosen order
    // holds within both: E, C, A and then D, B.
    QTest::newRow("by due, done last") << int(dates::SortOrder::Due) << true << "ECADB";
    QTest::newRow("by registration date") << int(dates::SortOrder::Registered) << false << "EBACD";
    QTest::newRow("by title, as a Japanese collator reads") << int(dates::SortOrder::Title) << false << "BDACE";
}

void TestDates::sortOrders()
{
    QFETCH(int, key);
    QFETCH(bool, doneLast);
    QFETCH(QString, order);
    // The titles begin with kana of both scripts, which a Japanese collator orders by their reading (カ
    // between う and さ); the letters name the rows.
    const std::vector<dates::SortItem> items{
        {0, std::nullopt, QDate(2024, 3, 1), QStringLiteral("う 会議"), false},            // A
        {1, std::nullopt, QDate(2024, 2, 1), QStringLiteral("あ 資料"), true},             // B
        {2, due("2024/12/20 10:00"), QDate(2024, 3, 2), QStringLiteral("カ 見積"), false}, // C
        {3, due("2024/12/19"), QDate(2024, 4, 1), QStringLiteral("い 請求"), true},        // D
        {4, due("2024/12/20"), QDate(2024, 1, 1), QStringLiteral("さ 報告"), false},       // E
    };
    QString got;
    // Turns the indexes into the letters of the rows, 0 into A up to 4 into E, so that a failure
    // prints a readable order.
    for (const int i : dates::SortedIndexes(items, {dates::SortOrder::Key(key), doneLast}))
        got += QChar(u'A' + i);
    QCOMPARE(got, order);
}

void TestDates::datedListing()
{
    // Today 2024/12/18: overdue, today, within 7 days and later; done, deleted and undated ones never.
    const QByteArray bytes = cp932({H + ",1,0,0,2024/01/01,2024/12/26",
                                    "0",
                                    "eight days on",
                                    H + ",2,0,0,2024/01/01,2024/12/25 18:00",
                                    "0",
                                    "seven days on",
                                    H + ",3,0,0,2024/01/01",
                                    "0",
                                    "undated",
                                    H + ",4,1,0,2024/01/01,2024/12/17",
                                    "0",
                                    "done",
                                    H + ",5,0,1,2024/01/01,2024/12/17",
                                    "0",
                                    "deleted",
                                    H + ",6,0,0,2024/01/01,2024/12/01",
                                    "0",
                                    "overdue",
                                    H + ",7,0,0,2024/01/01,2024/12/18 08:00",
                                    "0",
                                    "today at eight",
                                    H + ",8,0,0,2024/01/01,2024/12/18",
                                    "0",
                                    "today",
                                    H + ",9,0,0,2024/01/01,来週",
                                    "0",
                                    "bad due"});
    std::vector<ListedRow> rows;
    ListDated(bytes, 9, QDate(2024, 12, 18), rows);
    QStringList got;
    for (const ListedRow &r : rows)
        got << r.text;
    // The seventh day after today, 25 December, still counts and the eighth does not. The result
    // is ordered by due date and not by file position: "today" has no time and comes before "today
    // at eight", though it stands later in the file. The done and the deleted record were due the
    // day before, so their flags alone keep them out.
    QCOMPARE(got, (QStringList{"overdue", "today", "today at eight", "seven days on"}));
}

// The edit is applied during a full store that also replaces the title and the tag line, so the
// rows show that the date fields depend on the edit and not on the rest of the store.
void TestDates::storeKeepsOrWritesTheFields_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("edit");
    QTest::addColumn<QString>("after");
    const QString r5 = H + ",1,0,0,2024/01/01";
    QTest::newRow("an older header form keeps it") << r5 << QStringList{"-", "-", "-"} << r5;
    QTest::newRow("an older form given nothing") << r5 << QStringList{"", "", ""} << r5;
    QTest::newRow("dates written") << r5 << QStringList{"2024/12/20", "毎週", "15"} << r5 + ",2024/12/20,毎週,15";
    QTest::newRow("dates kept") << r5 + ",2024/12/20,毎週,15,x" << QStringList{"-", "-", "-"}
                                << r5 + ",2024/12/20,毎週,15,x";
    QTest::newRow("dates cleared") << r5 + ",2024/12/20,毎週,15" << QStringList{"", "", ""} << r5;
}

void TestDates::storeKeepsOrWritesTheFields()
{
    QFETCH(QString, header);
    QFETCH(QStringList, edit);
    QFETCH(QString, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("Data1");
    // The second record is there to show that storing record 1 leaves its neighbour's bytes as
    // they were.
    writeFile(path, cp932({header, "0", "t", H + ",2,0,0,2024/01/01", "0", "u"}));
    const dates::Edit e = ::edit(edit);
    // The last argument is handed the header and returns the one to be stored. This is how the
    // date fields take part in the same write as the title.
    QCOMPARE(records::Data_put(1, path, {"t2"}, "0,3", 9, records::Put::Replace, {}, std::nullopt, nullptr,
                               [&](QByteArrayView h) { return dates::Apply(h, e); }),
             records::Outcome::Written);
    QCOMPARE(readFile(path), cp932({after, "0,3", "t2", H + ",2,0,0,2024/01/01", "0", "u"}));
}

void TestDates::writersKeepTheFields()
{
    // A done tick, a re-tag and the archiving keep the date fields as they stand: every writer keeps the
    // header fields after the fifth.
    QTemporaryDir dir;
    const QString path = dir.filePath("Data1"), archive = dir.filePath("Delete1");
    // Includes a ninth field, "x", which the date rules do not know; the writers must carry it
    // along as well.
    const QString dated = ",2024/01/01,2024/12/20 14:30,毎週,15,x";
    writeFile(path, cp932({H + ",1,0,0" + dated, "0", "t"}));
    // Sets the first flag of the header and nothing else. The archiving below depends on this
    // step, as it takes the records that are done.
    QVERIFY(records::Data_checked(path, 1, 1, 0, 9).found);
    QCOMPARE(readFile(path), cp932({H + ",1,1,0" + dated, "0", "t"}));
    // Replaces the line under the header, from "0" to "0,5"; the header must not change.
    QCOMPARE(records::Retag(path, 1, "0,5", 9), records::Outcome::Written);
    QCOMPARE(readFile(path), cp932({H + ",1,1,0" + dated, "0,5", "t"}));
    // One record is archived. The archive file did not exist before, so its whole content must be
    // this record, with the flag and the tags from the steps above.
    QCOMPARE(records::Archive_Done(path, archive, 9), 1);
    QCOMPARE(readFile(archive), cp932({H + ",1,1,0" + dated, "0,5", "t"}));
}

// A tick that brings a record writes both in one replacement of the file: the new record numbered above the
// file's highest, its lines the ticked one's bytes, a deleted record kept; a counter that cannot be saved leaves
// neither written.
void TestDates::tickAndOccurrenceInOneWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Data1");
    // Record 1 has two lines of text, so that a copy which takes just the first would fail. Record
    // 7 is deleted but still counts as the highest number.
    const QStringList before{
        H + ",1,0,0,2024/01/01,2024/12/20,毎週", "0,5", "t", "d", H + ",7,0,1,2024/01/01", "0", "u"};
    writeFile(path, cp932(before));
    // Builds the request for a follow-up record. "brings" decides from the ticked header whether
    // there is one, "header" extends the new record's base header, and "beforeReplace" receives
    // the number before the file is replaced.
    const auto occurrence = [](int least, const std::function<void(int)> &save) {
        records::Occurrence next;
        next.least = least;
        next.brings = [](QByteArrayView marked) { return marked.contains(",2024/12/20,"); };
        next.header = [](QByteArrayView base, QByteArrayView) { return base.toByteArray() + ",next"; };
        next.beforeReplace = save;
        return next;
    };
    // Saving the number fails here. The error has to reach the caller, and the file must still be
    // as before, without the tick too.
    records::Occurrence refused = occurrence(3, [](int) { throw os::Error("the counter"); });
    QVERIFY_THROWS_EXCEPTION(os::Error, records::Data_checked(path, 1, 1, 0, 9, std::nullopt, &refused));
    QCOMPARE(readFile(path), cp932(before));
    int saved = 0;
    // A fresh request for the second try, since the call also writes its results, number and
    // record, into it.
    records::Occurrence next = occurrence(3, [&](int n) { saved = n; });
    QVERIFY(records::Data_checked(path, 1, 1, 0, 9, std::nullopt, &next).found);
    const QString today = os::DateText(os::Now().date());
    // One above the highest number in the file, 7, even though that record is deleted. The least
    // value of 3 is lower and has no effect.
    QCOMPARE(saved, 8);
    QCOMPARE(next.number, 8);
    // The new record takes the tags and both text lines from the ticked one, with the flags back
    // at zero and today as its registration date. The ",next" comes from the header callback
    // above.
    QCOMPARE(next.record, cp932({H + ",8,0,0," + today + ",next", "0,5", "t", "d"}));
    // The tick changes one flag in the first header, the deleted record stays in its place, and
    // the new record is added at the end.
    QCOMPARE(readFile(path), cp932(QStringList{H + ",1,1,0,2024/01/01,2024/12/20,毎週", "0,5", "t", "d",
                                               H + ",7,0,1,2024/01/01", "0", "u"} +
                                   QStringList{H + ",8,0,0," + today + ",next", "0,5", "t", "d"}));
}

// The tests need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDates)
#include "tst_Dates.moc"
