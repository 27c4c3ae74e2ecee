#include "VtodoLines.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>

namespace vtodo::ical {

namespace {

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A run of digits alone, as a number; nothing for anything else.
std::optional<int> number(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// yyyyMMdd; [T HHmmss [Z]]. Parts of a DATE or DATE-TIME value.
struct Stamp {
    QDate date;
    std::optional<QTime> time;
    bool utc = false;
};

std::optional<Stamp> stamp(QByteArrayView v)
{
    if (v.size() < 8)
        return std::nullopt;
    const auto y = number(v.first(4)), m = number(v.sliced(4, 2)), d = number(v.sliced(6, 2));
    if (!y || !m || !d)
        return std::nullopt;
    Stamp s{QDate(*y, *m, *d), std::nullopt, false};
    if (!s.date.isValid())
        return std::nullopt;
    if (v.size() == 8)
        return s;
    if (v.size() != 15 && !(v.size() == 16 && (v[15] == 'Z' || v[15] == 'z')))
        return std::nullopt;
    if (v[8] != 'T' && v[8] != 't')
        return std::nullopt;
    const auto h = number(v.sliced(9, 2)), mi = number(v.sliced(11, 2)), sec = number(v.sliced(13, 2));
    // A leap second (60) reads as the minute's last second.
    if (!h || !mi || !sec || *h > 23 || *mi > 59 || *sec > 60)
        return std::nullopt;
    s.time = QTime(*h, *mi, std::min(*sec, 59));
    s.utc = v.size() == 16;
    return s;
}

// The zone a TZID names: an IANA name (a leading "/" of a global name dropped) or Windows' name of a zone;
// invalid when neither is known.
QTimeZone zoneOf(QByteArray tzid)
{
    if (tzid.startsWith('/'))
        tzid = tzid.mid(1);
    if (tzid.isEmpty())
        return {};
    // A name the system's zone data has, the old ones too (CET, EST5EDT) that no list of places names.
    if (const QTimeZone zone(tzid); zone.isValid())
        return zone;
    QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(tzid);
    // The old names some writers put (a Python library writes TZID=CET) and Windows' zone data lacks: the zone
    // each stands for now.
    static const std::pair<const char *, const char *> old[] = {
        {"CET", "Europe/Brussels"},    {"MET", "Europe/Brussels"},         {"EET", "Europe/Athens"},
        {"WET", "Europe/Lisbon"},      {"EST5EDT", "America/New_York"},    {"CST6CDT", "America/Chicago"},
        {"MST7MDT", "America/Denver"}, {"PST8PDT", "America/Los_Angeles"}, {"EST", "America/Panama"},
        {"MST", "America/Phoenix"},    {"HST", "Pacific/Honolulu"},
    };
    for (const auto &[name, now] : old)
        if (iana.isEmpty() && tzid == name)
            iana = now;
    return iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
}

// The minute of the clock that a reminder counts from: the due's time, or 09:00 of a date alone.
QDateTime remindBase(const dates::Due &due, const QTimeZone &local)
{
    return QDateTime(due.date, due.time.value_or(QTime(dates::remindHourOfDateAlone, 0)), local);
}

// The reminder's moment as a DURATION from the due's start (its time, or the start of a day alone), in minutes
// of the clock: the difference of the clock's readings, which a calendar adds to the due's, so that it reminds
// when Velm does, a change of summer time between them included.
qint64 triggerOffset(const dates::Due &due, int minutes, const QTimeZone &local)
{
    const QDateTime at = remindBase(due, local).addSecs(-qint64(minutes) * 60);
    const QTime start = due.time.value_or(QTime(0, 0));
    return due.date.daysTo(at.date()) * 24 * 60 +
           (at.time().msecsSinceStartOfDay() - start.msecsSinceStartOfDay()) / 60000;
}

// A DURATION ([+-]P[nW][nD][T[nH][nM][nS]]) in seconds; nothing when it does not read.
std::optional<qint64> durationSeconds(QByteArrayView v)
{
    qint64 sign = 1;
    if (!v.isEmpty() && (v[0] == '+' || v[0] == '-')) {
        sign = v[0] == '-' ? -1 : 1;
        v = v.sliced(1);
    }
    if (v.isEmpty() || v[0] != 'P')
        return std::nullopt;
    qint64 total = 0;
    bool inTime = false, any = false;
    qsizetype i = 1;
    while (i < v.size()) {
        if (v[i] == 'T' && !inTime) {
            inTime = true;
            ++i;
            continue;
        }
        qsizetype from = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        const auto n = number(v.sliced(from, i - from));
        if (!n || i == v.size())
            return std::nullopt;
        const char unit = v[i++];
        static const QByteArrayView dateUnits = "WD", timeUnits = "HMS";
        if (!(inTime ? timeUnits : dateUnits).contains(unit))
            return std::nullopt;
        static const QHash<char, qint64> seconds{{'W', 7 * 86400}, {'D', 86400}, {'H', 3600}, {'M', 60}, {'S', 1}};
        total += *n * seconds.value(unit);
        any = true;
    }
    return any ? std::optional(sign * total) : std::nullopt;
}

const QByteArrayView weekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

} // namespace

QByteArray Line::param(QByteArrayView wanted) const
{
    for (const auto &[name, value] : params)
        if (name == wanted)
            return value;
    return {};
}

std::optional<Line> Parse(const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    qsizetype i = 0;
    while (i < raw.size() && isNameChar(raw[i]))
        ++i;
    if (i == 0)
        return std::nullopt;
    line.name = raw.first(i).toUpper();
    while (i < raw.size() && raw[i] == ';') {
        const qsizetype from = ++i;
        while (i < raw.size() && isNameChar(raw[i]))
            ++i;
        if (i == from || i == raw.size() || raw[i] != '=')
            return std::nullopt;
        const QByteArray name = raw.sliced(from, i - from).toUpper();
        QByteArray value;
        ++i;
        for (;;) {
            if (i < raw.size() && raw[i] == '"') {
                const qsizetype close = raw.indexOf('"', i + 1);
                if (close < 0)
                    return std::nullopt;
                value += raw.sliced(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const qsizetype start = i;
                while (i < raw.size() && raw[i] != ';' && raw[i] != ':' && raw[i] != ',' && raw[i] != '"')
                    ++i;
                value += raw.sliced(start, i - start);
            }
            if (i < raw.size() && raw[i] == ',') {
                value += ',';
                ++i;
                continue;
            }
            break;
        }
        line.params.append({name, value});
    }
    if (i == raw.size() || raw[i] != ':')
        return std::nullopt;
    line.value = raw.sliced(i + 1);
    return line;
}

QByteArray NameOf(QByteArrayView raw)
{
    qsizetype i = 0;
    while (i < raw.size() && isNameChar(raw[i]))
        ++i;
    return raw.first(i).toByteArray().toUpper();
}

QString Utf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

QString Text(QByteArrayView value)
{
    if (!value.contains('\\'))
        return Utf8(value);
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            out += c == 'n' || c == 'N' ? '\n' : c;
        } else {
            out += value[i];
        }
    }
    return Utf8(out);
}

QStringList TextList(QByteArrayView value)
{
    QStringList list;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == '\\') {
            ++i;
            continue;
        }
        if (i == value.size() || value[i] == ',') {
            list << Text(value.sliced(from, i - from));
            from = i + 1;
        }
    }
    return list;
}

QString TextValue(const QString &text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() != 0x7F && c != u'\\' && c != u';' && c != u',';
        }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u';':
            out += QStringLiteral("\\;");
            break;
        case u',':
            out += QStringLiteral("\\,");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += c;
            break;
        default:
            // A TEXT value holds no other control character; a calendar would refuse the whole file.
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
                out += c;
        }
    }
    return out;
}

QByteArray Escaped(const QString &text) { return TextValue(text).toUtf8(); }

namespace {

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    return text;
}

} // namespace

QString TitleOf(QByteArrayView value) { return oneLine(Text(value)); }

QStringList DetailsOf(QByteArrayView value)
{
    QString text = Text(value);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n'; });
    return text.split(u'\n');
}

void AddItems(QStringList &items, QByteArrayView value)
{
    for (const QString &name : TextList(value))
        if (const QString item = oneLine(name); !item.isEmpty() && !items.contains(item))
            items << item;
}

std::optional<dates::Due> WallClock(const Line &line, const QTimeZone &local)
{
    const auto s = stamp(line.value);
    if (!s)
        return std::nullopt;
    if (!s->time)
        return dates::Due{s->date, std::nullopt};
    QDateTime at;
    if (s->utc)
        at = QDateTime(s->date, *s->time, QTimeZone::utc());
    else if (const QTimeZone zone = zoneOf(line.param("TZID")); zone.isValid())
        at = QDateTime(s->date, *s->time, zone);
    // Floating, or a zone no one here knows: the time as written, which is what a floating time means.
    const QDateTime wall = at.isValid() ? at.toTimeZone(local) : QDateTime(s->date, *s->time);
    return dates::Due{wall.date(), QTime(wall.time().hour(), wall.time().minute())};
}

std::optional<QDateTime> Moment(const Line &line, const QTimeZone &local)
{
    const auto s = stamp(line.value);
    if (!s || !s->time)
        return std::nullopt;
    if (s->utc)
        return QDateTime(s->date, *s->time, QTimeZone::utc()).toTimeZone(local);
    const QTimeZone zone = zoneOf(line.param("TZID"));
    return QDateTime(s->date, *s->time, zone.isValid() ? zone : local).toTimeZone(local);
}

QByteArray UtcText(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray DueValue(const dates::Due &due)
{
    if (!due.time)
        return ";VALUE=DATE:" + due.date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    return ':' + QDateTime(due.date, *due.time).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
}

std::optional<dates::Rule> ReadRule(QByteArrayView value, const QDate &due)
{
    QHash<QByteArray, QByteArray> parts;
    for (const QByteArrayView part : value.toByteArray().split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        const QByteArray key = part.first(eq).toByteArray().toUpper();
        static const QSet<QByteArray> known{"FREQ", "INTERVAL", "WKST", "BYDAY", "BYMONTHDAY", "BYMONTH"};
        if (!known.contains(key) || parts.contains(key))
            return std::nullopt;
        parts.insert(key, part.sliced(eq + 1).toByteArray().toUpper());
    }
    static const QHash<QByteArray, dates::Rule::Unit> frequencies{{"DAILY", dates::Rule::Day},
                                                                  {"WEEKLY", dates::Rule::Week},
                                                                  {"MONTHLY", dates::Rule::Month},
                                                                  {"YEARLY", dates::Rule::Year}};
    if (!frequencies.contains(parts.value("FREQ")))
        return std::nullopt;
    dates::Rule rule{frequencies.value(parts.value("FREQ")), 1};
    if (parts.contains("INTERVAL")) {
        const auto every = number(parts.value("INTERVAL"));
        if (!every || *every < 1 || *every > 999)
            return std::nullopt;
        rule.every = *every;
    }
    if (parts.contains("BYDAY")) {
        QList<QByteArray> days = parts.value("BYDAY").split(',');
        std::sort(days.begin(), days.end());
        const bool workdays = days == QList<QByteArray>{"FR", "MO", "TH", "TU", "WE"};
        if (workdays && rule.every == 1 && (rule.unit == dates::Rule::Day || rule.unit == dates::Rule::Week) &&
            !parts.contains("BYMONTH") && !parts.contains("BYMONTHDAY"))
            return dates::Rule{dates::Rule::Weekday, 1};
        const bool dueDay = days.size() == 1 && days[0] == weekdays[due.dayOfWeek() - 1];
        if (rule.unit != dates::Rule::Week || !dueDay)
            return std::nullopt;
    }
    if (parts.contains("BYMONTH") && (rule.unit != dates::Rule::Year || number(parts.value("BYMONTH")) != due.month()))
        return std::nullopt;
    if (parts.contains("BYMONTHDAY")) {
        const QByteArray day = parts.value("BYMONTHDAY");
        const bool onDay = number(day) == due.day() || (day == "-1" && due.day() == due.daysInMonth());
        const bool fits =
            rule.unit == dates::Rule::Month || (rule.unit == dates::Rule::Year && parts.contains("BYMONTH"));
        if (!onDay || !fits)
            return std::nullopt;
    }
    return rule;
}

QByteArray RuleLine(const dates::Rule &rule, const QDate &from)
{
    static const char *const frequencies[] = {"DAILY", "WEEKLY", "WEEKLY", "MONTHLY", "YEARLY"};
    QByteArray line = QByteArray("RRULE:FREQ=") + frequencies[rule.unit];
    if (rule.unit == dates::Rule::Weekday)
        return line + ";BYDAY=MO,TU,WE,TH,FR";
    if (rule.every > 1)
        line += ";INTERVAL=" + QByteArray::number(rule.every);
    // From a month's last day the rule stays on the last day of every month it reaches; of the years' months
    // only February differs in length. (From the 29th or 30th the rule stays on the months' last days once it
    // comes to a month that ends on that day or before, which no RRULE says: a calendar keeps the day of the
    // month, passing over the months that lack it.)
    const bool monthEnd = from.day() == from.daysInMonth();
    if (monthEnd && (rule.unit == dates::Rule::Month || (rule.unit == dates::Rule::Year && from.month() == 2)))
        line += rule.unit == dates::Rule::Year ? ";BYMONTH=2;BYMONTHDAY=-1" : ";BYMONTHDAY=-1";
    return line;
}

std::optional<dates::Due> StartWritten(const std::optional<dates::Due> &server, const dates::Due &due, bool rule)
{
    if (server && bool(server->time) == bool(due.time) && server->sortKey() <= due.sortKey())
        return server;
    return rule ? std::optional(due) : std::nullopt;
}

QByteArray TriggerValue(const dates::Due &due, int minutes, const QTimeZone &local)
{
    qint64 offset = triggerOffset(due, minutes, local);
    QByteArray text = offset < 0 ? "-P" : "P";
    offset = std::abs(offset);
    if (offset >= 24 * 60)
        text += QByteArray::number(offset / (24 * 60)) + 'D';
    const qint64 hours = offset % (24 * 60) / 60, rest = offset % 60;
    if (hours || rest || offset == 0)
        text += 'T';
    if (hours)
        text += QByteArray::number(hours) + 'H';
    if (rest || offset == 0)
        text += QByteArray::number(rest) + 'M';
    return text;
}

std::optional<int> ReadTrigger(const Line &trigger, const dates::Due &due, bool startIsDue, const QTimeZone &local)
{
    constexpr int most = 99 * 24 * 60; // as the data file's field holds it
    if (trigger.param("VALUE").toUpper() == "DATE-TIME") {
        const auto at = Moment(trigger, local);
        if (!at)
            return std::nullopt;
        const qint64 before = at->secsTo(remindBase(due, local));
        if (before < 0 || before % 60 || before / 60 > most)
            return std::nullopt;
        return int(before / 60);
    }
    const QByteArray related = trigger.param("RELATED").toUpper();
    if (related != "END" && !(startIsDue && (related.isEmpty() || related == "START")))
        return std::nullopt;
    const auto seconds = durationSeconds(trigger.value);
    if (!seconds || *seconds % 60)
        return std::nullopt;
    const qint64 offset = *seconds / 60;
    // The minutes whose offset it is: the difference of the clock's readings, an hour off across a change of
    // summer time.
    const qint64 plain = (due.time ? 0 : dates::remindHourOfDateAlone * 60) - offset;
    for (const qint64 minutes : {plain, plain + 60, plain - 60})
        if (minutes >= 0 && minutes <= most && triggerOffset(due, int(minutes), local) == offset)
            return int(minutes);
    return std::nullopt;
}

QByteArray AlarmLines(const dates::Due &due, int minutes, const QString &title, const QTimeZone &local)
{
    QByteArray out = "BEGIN:VALARM\r\nACTION:DISPLAY\r\n";
    out += Folded("DESCRIPTION:" + Escaped(title));
    out += "TRIGGER;RELATED=END:" + TriggerValue(due, minutes, local) + "\r\nEND:VALARM\r\n";
    return out;
}

// At most 75 octets a line, the space that begins a continuation line included. A cut never falls before a
// UTF-8 continuation byte, so every character stays whole on one line.
void FoldInto(QByteArray &out, QByteArrayView line)
{
    qsizetype from = 0;
    qsizetype room = 75;
    while (line.size() - from > room) {
        qsizetype cut = from + room;
        while ((uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.data() + from, cut - from).append("\r\n ");
        from = cut;
        room = 74;
    }
    out.append(line.data() + from, line.size() - from).append("\r\n");
}

QByteArray Folded(const QByteArray &line)
{
    QByteArray out;
    FoldInto(out, line);
    return out;
}

} // namespace vtodo::ical
