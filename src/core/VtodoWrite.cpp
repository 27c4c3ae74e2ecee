#include "Vtodo.h"
#include "VtodoLines.h"

namespace vtodo {

namespace {

using ical::Line;

// The server's lines of a held property (Kept::held), read.
QList<Line> heldLines(const Kept &kept, QByteArrayView name)
{
    QList<Line> found;
    // The name is compared first, so that only matching lines are parsed; one that does not parse
    // is passed over.
    for (const QByteArray &raw : kept.held)
        if (ical::NameOf(raw) == name)
            if (auto line = ical::Parse(raw))
                found << *line;
    return found;
}

class Writer {
public:
    Writer(const Todo &todo, const QTimeZone &local) : todo_(todo), local_(local) {}

    // Takes a line unfolded and without its line end; the fixed BEGIN and END texts carry theirs
    // and go straight into out.
    void put(const QByteArray &line) { out += ical::Folded(line); }
    // The server's line of the property when it still reads as what Velm holds, else Velm's own (none when
    // own is empty). Whether the server's line stands.
    template <typename Reads> bool keepOr(QByteArrayView name, Reads reads, const QByteArray &own)
    {
        // Only the first held line counts, as in reading; CATEGORIES, which may stand on several
        // lines, is therefore handled apart in Write.
        const QList<Line> held = heldLines(todo_.kept, name);
        if (!held.isEmpty() && reads(held.first())) {
            put(held.first().raw);
            return true;
        }
        if (!own.isEmpty())
            put(own);
        return false;
    }
    std::optional<dates::Due> wall(const Line &line) const { return ical::WallClock(line, local_); }

    QByteArray out;

private:
    const Todo &todo_;
    QTimeZone local_;
};

QString detailText(const QStringList &details) { return details.join(QLatin1Char('\n')); }

} // namespace

QByteArray Write(const Todo &todo, const QDateTime &now, const QTimeZone &local)
{
    const Fields &f = todo.fields;
    Writer w(todo, local);
    w.out.reserve(1024);
    w.out += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velm//Velm//JA\r\nCALSCALE:GREGORIAN\r\n";
    for (const QByteArray &raw : todo.kept.calendar)
        w.put(raw);
    w.out += "BEGIN:VTODO\r\n";
    w.keepOr("UID", [&](const Line &l) { return ical::Text(l.value) == todo.uid; }, "UID:" + ical::Escaped(todo.uid));
    w.put("DTSTAMP:" + ical::UtcText(now));
    w.put("LAST-MODIFIED:" + ical::UtcText(now));
    // Only the day is compared, so the server's time of day survives.
    if (todo.created.isValid())
        w.keepOr(
            "CREATED", [&](const Line &l) { return w.wall(l) && w.wall(l)->date == todo.created; },
            "CREATED:" + ical::UtcText(QDateTime(todo.created, QTime(0, 0), local)));
    w.keepOr(
        "SUMMARY", [&](const Line &l) { return ical::TitleOf(l.value) == f.title; },
        "SUMMARY:" + ical::Escaped(f.title));
    // Emptied details write nothing, and the held DESCRIPTION goes with them, since a held line
    // gets out only by being asked for here.
    if (!f.details.isEmpty())
        w.keepOr(
            "DESCRIPTION", [&](const Line &l) { return ical::DetailsOf(l.value) == f.details; },
            "DESCRIPTION:" + ical::Escaped(detailText(f.details)));
    if (!f.items.isEmpty()) {
        // The server's lines as they stand while they name the same items, in the same order.
        QStringList named;
        // Lines "A,B" and "C" stay two lines while the items are A, B, C; with C removed, a single
        // "A,B" line replaces both.
        const QList<Line> held = heldLines(todo.kept, "CATEGORIES");
        for (const Line &l : held)
            ical::AddItems(named, l.value);
        if (named == f.items) {
            for (const Line &l : held)
                w.put(l.raw);
        } else {
            QByteArray line = "CATEGORIES:";
            for (qsizetype i = 0; i < f.items.size(); ++i)
                line += (i ? "," : "") + ical::Escaped(f.items[i]);
            w.put(line);
        }
    }

    // Deleted wins over done. A to-do that is both is written CANCELLED, and the COMPLETED and
    // PERCENT-COMPLETE lines below let the reader find it done again.
    const QByteArray status = f.deleted ? "CANCELLED" : f.done ? "COMPLETED" : "NEEDS-ACTION";
    const bool statusStands = w.keepOr(
        "STATUS",
        [&](const Line &l) {
            const QByteArray said = l.value.trimmed().toUpper();
            // Velm has no state for IN-PROCESS; it reads as open, so it is left standing rather
            // than flattened to NEEDS-ACTION.
            return said == status || (status == "NEEDS-ACTION" && said == "IN-PROCESS");
        },
        "STATUS:" + status);
    const auto percent = [](const Line &l) { return l.value.trimmed().toInt(); };
    if (f.done) {
        w.keepOr("COMPLETED", [&](const Line &l) { return w.wall(l).has_value(); }, "COMPLETED:" + ical::UtcText(now));
        w.keepOr("PERCENT-COMPLETE", [&](const Line &l) { return percent(l) == 100; }, "PERCENT-COMPLETE:100");
    } else {
        // Under the server's own STATUS of an open to-do its other lines read as open too; under Velm's they
        // would say done to a reader that looks at them alone.
        if (statusStands)
            w.keepOr("COMPLETED", [](const Line &) { return true; }, {});
        // A percentage such as 40 stays even under Velm's own STATUS, while 100 is dropped there
        // with nothing in its place.
        w.keepOr("PERCENT-COMPLETE", [&](const Line &l) { return statusStands || percent(l) < 100; }, {});
    }

    std::optional<dates::Due> start; // the DTSTART written
    const QList<Line> heldStart = heldLines(todo.kept, "DTSTART");
    if (f.due) {
        const auto serverStart = heldStart.isEmpty() ? std::nullopt : w.wall(heldStart.first());
        // The same call as in reading, so that both sides agree on the start a reminder is
        // measured from.
        start = ical::StartWritten(serverStart, *f.due, bool(f.repeat));
        if (start && start == serverStart)
            w.put(heldStart.first().raw);
        else if (start)
            w.put("DTSTART" + ical::DueValue(*f.due));
        w.keepOr("DUE", [&](const Line &l) { return w.wall(l) == f.due; }, "DUE" + ical::DueValue(*f.due));
        if (f.repeat)
            w.keepOr(
                "RRULE", [&](const Line &l) { return ical::ReadRule(l.value, f.due->date) == f.repeat; },
                ical::RuleLine(*f.repeat, f.due->date));
    } else {
        // Without a due, the rule and the reminder have no date to count from. They go into
        // X-VELM- lines, which the reader consults only when there is no DUE.
        if (!heldStart.isEmpty())
            w.put(heldStart.first().raw);
        if (f.repeat)
            w.put("X-VELM-REPEAT:" + ical::Escaped(dates::RuleText(*f.repeat)));
        if (f.remind)
            w.put("X-VELM-REMIND:" + QByteArray::number(*f.remind));
    }

    // What Velm does not hold, as it stands: the properties, then the reminder, then the components (the
    // standard puts a to-do's properties before its alarms, and the reminder stays the first alarm that reads as
    // one). An RRULE from elsewhere gives way to the rule Velm writes.
    const auto kept = [&](bool components) {
        // BEGIN raises the depth before the test and END lowers it after, so both border lines
        // count as inside: BEGIN:VALARM, its properties and END:VALARM are all held back until the
        // second pass.
        int depth = 0;
        for (const QByteArray &raw : todo.kept.todo) {
            const QByteArray name = ical::NameOf(raw);
            depth += name == "BEGIN" ? 1 : 0;
            const bool inComponent = depth > 0;
            depth -= name == "END" ? 1 : 0;
            if (inComponent == components && !(!inComponent && name == "RRULE" && f.due && f.repeat))
                w.put(raw);
        }
    };
    kept(false);
    if (f.due && f.remind) {
        const bool startIsDue = !start || *start == *f.due;
        // The first TRIGGER that can be read decides, as in reading. A changed due or start may
        // alter what the same line means, so it is read afresh; on a match the whole alarm stays,
        // otherwise all of it is replaced.
        std::optional<int> keptRemind;
        for (const QByteArray &raw : todo.kept.alarm)
            if (const auto l = ical::Parse(raw); l && l->name == "TRIGGER" && !keptRemind)
                keptRemind = ical::ReadTrigger(*l, *f.due, startIsDue, local);
        if (keptRemind == f.remind)
            for (const QByteArray &raw : todo.kept.alarm)
                w.put(raw);
        else
            w.out += ical::AlarmLines(*f.due, *f.remind, f.title, local);
    }
    kept(true);
    w.out += "END:VTODO\r\nEND:VCALENDAR\r\n";
    return w.out;
}

QString Uid(int number, const QString &identity) { return QStringLiteral("%1-%2@velm").arg(number).arg(identity); }

// The reverse of Uid: with identity "ab", "12-ab@velm" gives 12, and a UID of any other form gives
// nothing.
std::optional<int> NumberOfUid(const QString &uid, const QString &identity)
{
    const QString tail = QLatin1Char('-') + identity + QStringLiteral("@velm");
    if (identity.isEmpty() || !uid.endsWith(tail))
        return std::nullopt;
    const QStringView digits = QStringView(uid).chopped(tail.size());
    // Nine digits at most keep the number within an int. A leading zero is refused, so "012" does
    // not pass for 12, and 0 itself is no number here.
    if (digits.isEmpty() || digits.size() > 9 || digits[0] == u'0')
        return std::nullopt;
    // Refuses what is left of a UID like "1-2-ab@velm", where "1-2" stands before the tail.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return digits.toInt();
}

QByteArray DateLines(const dates::Due &due, const std::optional<dates::Rule> &rule, const std::optional<int> &remind,
                     const QString &title, const QTimeZone &local)
{
    // The value brings its own separator after the property name, so none is added below.
    const QByteArray value = ical::DueValue(due);
    QByteArray out;
    // A repeat needs a DTSTART to count from, and the due serves as it; without a rule, DUE stands
    // alone.
    if (rule)
        out += "DTSTART" + value + "\r\n";
    out += "DUE" + value + "\r\n";
    if (rule)
        out += ical::RuleLine(*rule, due.date) + "\r\n";
    if (remind)
        out += ical::AlarmLines(due, *remind, title, local);
    return out;
}

} // namespace vtodo
