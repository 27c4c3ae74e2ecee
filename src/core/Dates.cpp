/*
 * Turns the due date, repeat rule and reminder held as text in a requirement's header line into
 * values and back, and derives the next date, the reminder's moment, the standing and the sort
 * order from them. The parsers are strict and give nothing for text that does not read; Read
 * gathers their results for one header and names the failures. For writing, WhyNotDated judges an
 * Edit, and Apply asks it first and gives the header back unchanged when it objects.
 * NextOccurrence steps a rule forward, and OccurrenceHeader writes the date it found into a new
 * header.
 */
#include "Dates.h"
#include "DataFile.h"

#include "os/Clock.h"
#include "os/TextFile.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace dates {

namespace {

// A number of digits alone, from 0 up to max.
std::optional<int> digits(QStringView text, int max)
{
    // Nine digits at most keep n within an int: 999999999 still fits, a tenth digit might not.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= max ? std::optional(n) : std::nullopt;
}

// "yyyy/MM/dd", "/" or the user's date separator, exactly four, two and two digits.
std::optional<QDate> parseDateText(QStringView text)
{
    if (text.size() != 10)
        return std::nullopt;
    const QChar sep = text[4];
    // Both separators must be the same character, so a mix of "/" and the user's own does not
    // read.
    if ((sep != u'/' && sep != os::DateSeparator()) || text[7] != sep)
        return std::nullopt;
    const auto y = digits(text.first(4), 9999), m = digits(text.sliced(5, 2), 12), d = digits(text.sliced(8, 2), 31);
    if (!y || !m || !d)
        return std::nullopt;
    // The ranges above let 2024/02/30 and month 0 through; QDate's own validity check turns them
    // away.
    const QDate date(*y, *m, *d);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QString fieldText(QByteArrayView field) { return records::LineText(field); }

int lastDay(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

// The date months after from: the same day, or the month's last day when the month is shorter; a day that is
// the last of its month stays the last.
QDate addMonths(const QDate &from, int months)
{
    // Counted from the 1st, which every month has, so that the month reached is settled before the
    // day is fitted to it. From 1/30 by one month: first is 2/1, last is 28, and min(30, 28) gives
    // 2/28. From 2/28, a month's end, the result is 3/31.
    const QDate first = QDate(from.year(), from.month(), 1).addMonths(months);
    const int last = lastDay(first.year(), first.month());
    const bool monthEnd = from.day() == from.daysInMonth();
    return QDate(first.year(), first.month(), monthEnd ? last : std::min(from.day(), last));
}

// Indexed by Rule::Unit, so the order here must follow the enum; ParseRule turns the position
// found back into the unit.
const QString ruleNames[] = {QStringLiteral("毎日"), QStringLiteral("平日"), QStringLiteral("毎週"),
                             QStringLiteral("毎月"), QStringLiteral("毎年")};

} // namespace

bool Due::passedAt(const QDateTime &now) const
{
    const QDate today = now.date();
    // The comparison is strict: a due at 14:30 has not passed at 14:30 sharp, and a date alone
    // passes only once the next day begins.
    return date < today || (date == today && time && *time < now.time());
}

// Days times 1440 minutes plus the minute of the day, so 14:30 adds 870. Seconds are dropped, and
// a date alone has the same key as 00:00 of that day.
qint64 Due::sortKey() const { return date.toJulianDay() * 1440 + (time ? time->msecsSinceStartOfDay() / 60000 : 0); }

std::optional<QDate> ParseDate(QStringView text) { return parseDateText(text); }

QString DueText(const Due &due)
{
    QString text = os::DateText(due.date);
    if (due.time)
        text += QLatin1Char(' ') + due.time->toString(QStringLiteral("HH:mm"));
    return text;
}

std::optional<Due> ParseDue(QStringView text)
{
    // Cuts at most ten characters off the front; a shorter text reaches parseDateText whole and
    // fails its length check there.
    const auto date = parseDateText(text.first(std::min<qsizetype>(text.size(), 10)));
    if (!date)
        return std::nullopt;
    if (text.size() == 10)
        return Due{*date, std::nullopt};
    // With a time the length is exactly 16, as in "2024/12/20 14:30": the space stands at 10 and
    // the colon at 13, so "9:05" without its leading zero does not read.
    if (text.size() != 16 || text[10] != u' ' || text[13] != u':')
        return std::nullopt;
    const auto h = digits(text.sliced(11, 2), 23), m = digits(text.sliced(14, 2), 59);
    if (!h || !m)
        return std::nullopt;
    return Due{*date, QTime(*h, *m)};
}

QString RuleText(const Rule &rule)
{
    // The interval is not looked at for weekdays, since there is no text for "every N weekdays".
    if (rule.every == 1 || rule.unit == Rule::Weekday)
        return ruleNames[rule.unit];
    // The empty entry holds the place of Weekday, which has returned above, so that the later
    // units keep their index.
    static const QString units[] = {QStringLiteral("日ごと"), QString(), QStringLiteral("週ごと"),
                                    QStringLiteral("か月ごと"), QStringLiteral("年ごと")};
    return QString::number(rule.every) + units[rule.unit];
}

std::optional<Rule> ParseRule(QStringView text)
{
    for (int u = Rule::Day; u <= Rule::Year; ++u)
        if (text == ruleNames[u])
            return Rule{Rule::Unit(u), 1};
    static const std::pair<QString, Rule::Unit> units[] = {{QStringLiteral("日ごと"), Rule::Day},
                                                           {QStringLiteral("週ごと"), Rule::Week},
                                                           {QStringLiteral("か月ごと"), Rule::Month},
                                                           {QStringLiteral("年ごと"), Rule::Year}};
    // No suffix is the ending of another, so the first one that matches decides, and a bad number
    // before it ends the search.
    for (const auto &[suffix, unit] : units) {
        if (!text.endsWith(suffix))
            continue;
        const QStringView number = text.chopped(suffix.size());
        // Leading zeros are refused, so "03週ごと" does not read. A lone "0" passes here and fails
        // the check for at least 1 below; an empty number fails in digits.
        if (number.size() > 3 || (number.size() > 1 && number[0] == u'0'))
            return std::nullopt;
        const auto n = digits(number, 999);
        return n && *n >= 1 ? std::optional(Rule{unit, *n}) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> ParseRemind(QStringView text)
{
    // Up to 99 days before, in minutes; no sign, no leading zeros.
    if (text.size() > 1 && text[0] == u'0')
        return std::nullopt;
    return digits(text, 99 * 24 * 60);
}

QStringList RuleChoices() { return {ruleNames[0], ruleNames[1], ruleNames[2], ruleNames[3], ruleNames[4]}; }

Fields Read(const std::vector<QByteArrayView> &fields)
{
    Fields read;
    QStringList bad;
    // A header that ends early gives an empty text for the missing field, which then counts as not
    // set rather than bad.
    const auto field = [&](int i) { return i < int(fields.size()) ? fieldText(fields[i]) : QString(); };
    // The parse result is stored inside the condition: empty text skips the parser, and a failed
    // parse leaves the value unset and adds the text to bad.
    if (const QString t = field(dueField); !t.isEmpty() && !(read.due = ParseDue(t)))
        bad << QStringLiteral("期限 \"%1\"").arg(t);
    if (const QString t = field(repeatField); !t.isEmpty() && !(read.repeat = ParseRule(t)))
        bad << QStringLiteral("繰り返し \"%1\"").arg(t);
    if (const QString t = field(remindField); !t.isEmpty() && !(read.remind = ParseRemind(t)))
        bad << QStringLiteral("通知 \"%1\"").arg(t);
    read.bad = bad.join(QStringLiteral("、"));
    return read;
}

Fields ReadHeader(QByteArrayView header)
{
    std::vector<QByteArrayView> fields;
    records::SplitFields<QByteArrayView>(header, fields);
    return Read(fields);
}

QString WhyNotDated(QByteArrayView header, const Edit &edit)
{
    std::vector<QByteArrayView> fields;
    records::SplitFields<QByteArrayView>(header, fields);
    // Clearing does not count as setting a value, so a short header accepts an edit that only
    // clears.
    const bool setsValue = (edit.due && !edit.due->isEmpty()) || (edit.repeat && !edit.repeat->isEmpty()) ||
                           (edit.remind && !edit.remind->isEmpty());
    if (fields.size() < 5 && setsValue)
        return QStringLiteral("この要件の見出し行には登録日の欄がないため、期限・繰り返し・通知は書き込めません");
    // A comma would split the value in two at the next read and shift the fields after it.
    for (const auto *value : {&edit.due, &edit.repeat, &edit.remind})
        if (*value && (*value)->contains(QLatin1Char(',')))
            return QStringLiteral("期限・繰り返し・通知にカンマは使えません");
    return {};
}

// Splits, replaces and joins again. If the header has eight fields, the repeat is empty and the
// reminder is cleared, the last two fields go and six remain; with a ninth field, nothing is cut.
QByteArray Apply(QByteArrayView header, const Edit &edit)
{
    if (edit.empty() || !WhyNotDated(header, edit).isEmpty())
        return header.toByteArray();
    std::vector<QByteArrayView> views;
    records::SplitFields<QByteArrayView>(header, views);
    if (views.size() < 5)
        return header.toByteArray(); // nothing but clearing asked, and there is nothing to clear
    std::vector<QByteArray> fields;
    for (const QByteArrayView v : views)
        fields.push_back(v.toByteArray());
    bool changed = false;
    const std::pair<int, const std::optional<QString> *> edits[] = {
        {dueField, &edit.due}, {repeatField, &edit.repeat}, {remindField, &edit.remind}};
    for (const auto &[index, value] : edits) {
        if (!*value)
            continue;
        // The outer pointer leads to the optional in edit, which is known to be set here; an empty
        // string in it means clear.
        const QByteArray bytes = os::Encode(value->value());
        // Setting only a reminder on a five-field header grows it to eight, with the due and
        // repeat left empty in between so that the reminder stands at its own index.
        if (index >= int(fields.size())) {
            if (bytes.isEmpty())
                continue; // clearing a field the header does not have
            fields.resize(index + 1);
        }
        changed |= fields[index] != bytes;
        fields[index] = bytes;
    }
    // An edit that changes nothing leaves the header as it stands, empty fields and all.
    if (!changed)
        return header.toByteArray();
    // Trailing empty fields of the three go; from the 9th on every field stays, and so do the empty ones
    // before it.
    while (int(fields.size()) > dueField && int(fields.size()) - 1 <= remindField && fields.back().isEmpty())
        fields.pop_back();
    QByteArray line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += ',';
        line += fields[i];
    }
    return line;
}

QDate NextDate(const Rule &rule, const QDate &from)
{
    switch (rule.unit) {
    case Rule::Day:
        return from.addDays(rule.every);
    // Qt counts Monday as 1 and Sunday as 7, so from a Friday the loop passes 6 and 7 and stops on
    // Monday.
    case Rule::Weekday: {
        QDate next = from.addDays(1);
        while (next.dayOfWeek() > 5)
            next = next.addDays(1);
        return next;
    }
    case Rule::Week:
        return from.addDays(7 * rule.every);
    case Rule::Month:
        return addMonths(from, rule.every);
    // Years go through addMonths as well, which is what brings 2/28 back to 2/29 when the year
    // reached is a leap year.
    case Rule::Year:
        return addMonths(from, 12 * rule.every);
    }
    return from;
}

Due NextOccurrence(const Rule &rule, const Due &due, const QDate &today)
{
    QDate next = NextDate(rule, due.date);
    if (next < today) {
        // A whole number of steps of days or weeks jumps straight to the last date before today.
        if (rule.unit == Rule::Day || rule.unit == Rule::Week) {
            // The step is a divisor below, so every must be at least 1, as ParseRule ensures for
            // the rules it reads.
            const qint64 step = rule.every * (rule.unit == Rule::Week ? 7 : 1);
            // The minus 1 keeps the jump short of today, so the loop below adds the last step.
            // With next 1/1, a weekly rule and today 1/20: 18 / 7 * 7 is 14, giving 1/15, and the
            // loop ends on 1/22.
            next = next.addDays((next.daysTo(today) - 1) / step * step);
        }
        // Months and years are walked one date at a time because each date depends on the one
        // before: 1/30 goes to 2/28 and then 3/31, where a jump of two months would give 3/30.
        while (next < today)
            next = NextDate(rule, next);
    }
    return Due{next, due.time};
}

QByteArray OccurrenceHeader(QByteArrayView newHeader, QByteArrayView oldHeader, const Due &due)
{
    std::vector<QByteArrayView> fields;
    records::SplitFields<QByteArrayView>(oldHeader, fields);
    QByteArray line = newHeader.toByteArray();
    // newHeader must hold exactly five fields for the due to land in the 6th; the loop then copies
    // from the old header's 7th on.
    line += ',' + os::Encode(DueText(due));
    for (size_t i = dueField + 1; i < fields.size(); ++i)
        line += ',' + fields[i].toByteArray();
    return line;
}

QDateTime RemindAt(const Due &due, int minutes)
{
    // A date alone due on 12/20 with 1440 minutes gives 09:00 on 12/19. The product is taken in 64
    // bits.
    return QDateTime(due.date, due.time.value_or(QTime(remindHourOfDateAlone, 0))).addSecs(-qint64(minutes) * 60);
}

QString ShortText(const Due &due, const QDate &today)
{
    static const QString weekdays[] = {QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
                                       QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土"),
                                       QStringLiteral("日")};
    QString text = due.date.year() == today.year() ? due.date.toString(QStringLiteral("MM/dd"))
                                                   : due.date.toString(QStringLiteral("yyyy/MM/dd"));
    text += QLatin1Char('(') + weekdays[due.date.dayOfWeek() - 1] + QLatin1Char(')');
    if (due.time)
        text += QLatin1Char(' ') + due.time->toString(QStringLiteral("HH:mm"));
    return text;
}

Standing StandingOf(const std::optional<Due> &due, const QDateTime &now)
{
    if (!due)
        return Standing::None;
    // Asked before the date is compared, so a due at 09:00 today is Overdue at 10:00 and not
    // Today.
    if (due->passedAt(now))
        return Standing::Overdue;
    return due->date == now.date() ? Standing::Today : Standing::Later;
}

QString KeyName(SortOrder::Key key)
{
    static const QString names[] = {QStringLiteral("登録順"), QStringLiteral("期限順"), QStringLiteral("登録日順"),
                                    QStringLiteral("件名順")};
    return names[key];
}

QString KeyText(SortOrder::Key key)
{
    static const QString texts[] = {QStringLiteral("file"), QStringLiteral("due"), QStringLiteral("registered"),
                                    QStringLiteral("title")};
    return texts[key];
}

SortOrder::Key KeyFromText(const QString &text)
{
    // Tries each key's text in turn, so KeyText is the one table for both directions; the bounds
    // must stay the first and last keys of the enum.
    for (int k = SortOrder::File; k <= SortOrder::Title; ++k)
        if (text == KeyText(SortOrder::Key(k)))
            return SortOrder::Key(k);
    return SortOrder::File;
}

std::vector<int> SortedIndexes(const std::vector<SortItem> &items, const SortOrder &order)
{
    // The result holds positions in items, not the rows' own index values, which serve only to
    // break ties.
    std::vector<int> at(items.size());
    std::iota(at.begin(), at.end(), 0);
    QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
    // Runs of digits compare as numbers, so a title with 2 comes before one with 10.
    collator.setNumericMode(true);
    const auto before = [&](int a, int b) {
        const SortItem &x = items[a], &y = items[b];
        // True only when y is the done one, which puts the open row first whatever the key.
        if (order.doneLast && x.done != y.done)
            return y.done;
        switch (order.key) {
        case SortOrder::File:
            return x.index < y.index;
        case SortOrder::Due:
            if (x.due.has_value() != y.due.has_value())
                return x.due.has_value(); // undated last
            // Both rows have a due here or neither has, so testing x alone is enough.
            if (x.due && x.due->sortKey() != y.due->sortKey())
                return x.due->sortKey() < y.due->sortKey();
            return x.index < y.index;
        case SortOrder::Registered:
            if (x.registered.isValid() != y.registered.isValid())
                return x.registered.isValid(); // no readable date last
            if (x.registered != y.registered)
                return x.registered < y.registered;
            return x.index < y.index;
        case SortOrder::Title: {
            const int c = collator.compare(x.title, y.title);
            return c != 0 ? c < 0 : x.index < y.index;
        }
        }
        return x.index < y.index;
    };
    std::stable_sort(at.begin(), at.end(), before);
    return at;
}

bool InDatedListing(const std::optional<Due> &due, int doneMark, int deletedMark, const QDate &today)
{
    // There is no lower bound on the date, which lets overdue ones in. With today 12/20, the last
    // day listed is 12/27.
    return due && doneMark == 0 && deletedMark == 0 && due->date <= today.addDays(datedListingDays);
}

} // namespace dates
