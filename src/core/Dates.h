#pragma once
// Due dates, repeat rules and reminders of requirements, and the orders a listing can take. QtCore only.
//
// Where they live: header fields 6, 7 and 8 of a record (DataFile.h), which older writers of the format keep
// as they are (every writer keeps header fields after the fifth, a store that replaces the record included):
//   field 6  the due date, "yyyy/MM/dd" or "yyyy/MM/dd HH:mm" (24-hour), "/" read as in field 5;
//   field 7  the repeat rule: 毎日, 平日 (Monday to Friday), 毎週, 毎月, 毎年, or an interval: N日ごと, N週ごと,
//            Nか月ごと, N年ごと (N from 1 to 999; 1 is the same as 毎日 and so on, and is written so);
//   field 8  the reminder, in whole minutes before the due time (0: at the due time); a due without a time
//            counts as 09:00 for the reminder.
// Each is empty where not set. A record that has none of them keeps its header as it is: no empty field is
// added, and a store that changes none of the three leaves the header byte for byte (empty fields another
// writer left included). A store that changes one of them ends the header at its last field that holds a
// value, so that clearing all three takes away the fields Velm added; fields 9 and later are never touched
// (they stay where they stand, and so do the empty fields before them). No field holds a comma.
//
// A field that does not read (a due that is no date, an unknown rule, a reminder that is no number of
// minutes) counts as not set: the requirement is listed as undated (or without repeat, or reminder), and
// the field's text is kept as it stands by every writer until the user sets a new value.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <vector>

namespace dates {

// Field indexes (from 0) in a header split at every comma.
inline constexpr int dueField = 5, repeatField = 6, remindField = 7;

// A due date, with its time when one is set.
struct Due {
    QDate date;
    std::optional<QTime> time;
    bool operator==(const Due &) const = default;
    // Whether it is past at now (the wall clock's date and time): at its time, or at the end of the day for a
    // date alone (overdue from the next day on). Read off the wall clock, with no time zone looked up: a listing
    // asks this of every row.
    bool passedAt(const QDateTime &now) const;
    // The minute it sorts at on the wall clock: the time, or the start of the day for a date alone (before the
    // day's times). A number, so that a sort of many rows compares numbers.
    qint64 sortKey() const;
};

// A repeat rule: every `every` days, weekdays, weeks, months or years.
struct Rule {
    enum Unit { Day, Weekday, Week, Month, Year } unit = Day;
    int every = 1;
    bool operator==(const Rule &) const = default;
};

// The three fields of a header as read, each nothing when empty or bad; bad names the fields that do not
// read, in words for the log (empty when all read).
struct Fields {
    std::optional<Due> due;
    std::optional<Rule> repeat;
    std::optional<int> remind;
    QString bad;
};

// The texts of the fields and back. Parse* give nothing for a text that does not read (an empty one too).
QString DueText(const Due &due);
// A date "yyyy/MM/dd" ("/" or the user's date separator), as field 5 and field 6 hold it.
std::optional<QDate> ParseDate(QStringView text);
std::optional<Due> ParseDue(QStringView text);
QString RuleText(const Rule &rule);
std::optional<Rule> ParseRule(QStringView text);
std::optional<int> ParseRemind(QStringView text);
// The rules offered to the user, in the order of the choice (without the interval forms).
QStringList RuleChoices();

// The three fields of a header line (without its line end) as SplitFields gives them.
Fields Read(const std::vector<QByteArrayView> &fields);
Fields ReadHeader(QByteArrayView header);

// What a store does to the three fields: for each, nothing keeps the field as it stands; a text (empty to
// clear) replaces it.
struct Edit {
    std::optional<QString> due, repeat, remind;
    bool empty() const { return !due && !repeat && !remind; }
};
// The header line (without its line end) with the edit applied by the rules above. A header of fewer than 5
// fields has no registration date before field 6: it is given back as it is (and WhyNotDated says so).
QByteArray Apply(QByteArrayView header, const Edit &edit);
// Why the edit cannot be applied to the header, empty when it can.
QString WhyNotDated(QByteArrayView header, const Edit &edit);

// The rule's next date after from. 毎月 (and every N months) from a day that is the last of its month falls on
// the last day of the month it reaches (1/31 -> 2/28 or 2/29 -> 3/31 -> 4/30), and from any other day on that
// day, or on the month's last day when the month is shorter (1/30 -> 2/28; the date alone is kept, so from
// there, a last day, -> 3/31); 毎年 likewise within its
// month (2/29 -> 2/28 -> 2/28 -> 2/29 in the next leap year). 平日 is the next Monday to Friday.
QDate NextDate(const Rule &rule, const QDate &from);
// The next occurrence of a requirement due at due, ticked done on today: the rule's next date after the
// due's date, or, when that is still before today, the first of the rule's dates that is today or later; the
// time is kept.
Due NextOccurrence(const Rule &rule, const Due &due, const QDate &today);

// The header of a repeat's next occurrence: newHeader (separator, number, marks and registration date of the new
// record) followed by the old header's fields from the 6th on (rule, reminder and any later fields copied),
// the 6th replaced by the due.
QByteArray OccurrenceHeader(QByteArrayView newHeader, QByteArrayView oldHeader, const Due &due);

// The moment a reminder is due: minutes before the due time (09:00 for a date alone).
QDateTime RemindAt(const Due &due, int minutes);
inline constexpr int remindHourOfDateAlone = 9;

// The due as a row shows it: "12/20(金)", with " 14:30" when a time is set; the year is added when it is not
// the year of today ("2027/01/05(火)").
QString ShortText(const Due &due, const QDate &today);

// How a due stands against now: overdue (its deadline passed), today, or later.
enum class Standing { None, Overdue, Today, Later };
Standing StandingOf(const std::optional<Due> &due, const QDateTime &now);

// The order of a listing: the file's (登録順, the default), by due (undated last), by registration date, by
// title (the reading as a Japanese collator orders it); done ones last in any of them when doneLast.
struct SortOrder {
    enum Key { File, Due, Registered, Title } key = File;
    bool doneLast = false;
    bool operator==(const SortOrder &) const = default;
};
QString KeyName(SortOrder::Key key);
// The order as Velm's settings keep it ("key" and "doneLast" values) and back; an unknown text reads as
// the file's order.
QString KeyText(SortOrder::Key key);
SortOrder::Key KeyFromText(const QString &text);

// What a sort needs of a row.
struct SortItem {
    int index = 0; // where the row stands in the file's order
    std::optional<Due> due;
    QDate registered;
    QString title;
    bool done = false;
};
// The indexes of the items in the order asked: stable, so that equal ones keep the file's order.
std::vector<int> SortedIndexes(const std::vector<SortItem> &items, const SortOrder &order);

// The dated listing (期限一覧): whether a requirement belongs to it (not done, not deleted, due at the latest
// on the day days after today; overdue ones too).
inline constexpr int datedListingDays = 7;
bool InDatedListing(const std::optional<Due> &due, int doneMark, int deletedMark, const QDate &today);

} // namespace dates
