#include "Vtodo.h"
#include "VtodoLines.h"

#include <QSet>
#include <QStringDecoder>
#include <vector>

namespace vtodo {

namespace {

using ical::Line;

[[noreturn]] void refuse(const QString &why) { throw Error(QStringLiteral("iCalendar を読めません: ") + why); }

[[noreturn]] void refuseAt(int at, const QString &why) { refuse(QStringLiteral("%1 行目: %2").arg(at).arg(why)); }

// No component nests deeper in a to-do (VCALENDAR, VTODO, VALARM); a little room for what others add.
constexpr int deepest = 8;

struct Numbered {
    Line line;
    int at; // the line of the text it begins on, from 1
};

// The content lines, unfolded (a line that begins with a space or a tab goes on the one before), each read;
// a line end is CR LF or LF, empty lines are passed over.
std::vector<Numbered> contentLines(QByteArrayView ics)
{
    std::vector<Numbered> lines;
    std::vector<QByteArray> raws;
    std::vector<int> starts;
    int physical = 0;
    for (qsizetype from = 0; from < ics.size();) {
        qsizetype end = ics.indexOf('\n', from);
        if (end < 0)
            end = ics.size();
        QByteArrayView line = ics.sliced(from, end - from);
        from = end + 1;
        ++physical;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            if (raws.empty())
                refuseAt(physical, QStringLiteral("続きの行で始まっています"));
            raws.back() += line.sliced(1);
        } else if (!line.isEmpty()) {
            raws.push_back(line.toByteArray());
            starts.push_back(physical);
        }
    }
    lines.reserve(raws.size());
    for (size_t i = 0; i < raws.size(); ++i) {
        // Checked once unfolded: a writer may fold a line inside a character.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(raws[i]);
        if (utf8.hasError())
            refuseAt(starts[i], QStringLiteral("UTF-8 として読めない文字があります"));
        auto line = ical::Parse(raws[i]);
        if (!line)
            refuseAt(starts[i], QStringLiteral("内容行として読めません: %1").arg(QString::fromUtf8(raws[i].left(60))));
        lines.push_back({std::move(*line), starts[i]});
    }
    return lines;
}

bool isBegin(const Line &l) { return l.name == "BEGIN"; }
bool isEnd(const Line &l) { return l.name == "END"; }

// A date Velm holds, read; a bad one refuses the whole.
dates::Due dateOf(const Numbered &n, const QTimeZone &local)
{
    const auto due = ical::WallClock(n.line, local);
    if (!due)
        refuseAt(n.at, QStringLiteral("%1 の日付が読めません: %2")
                           .arg(QString::fromLatin1(n.line.name), QString::fromUtf8(n.line.value.left(40))));
    return *due;
}

// The pieces of the to-do between its BEGIN and END: its properties, and its components as their lines.
struct Piece {
    qsizetype from, to; // indexes of its lines, to inclusive
    bool component;
};

// The to-do at lines[from..to] (BEGIN:VTODO to END:VTODO).
Todo readTodo(const std::vector<Numbered> &lines, qsizetype from, qsizetype to, const QTimeZone &local)
{
    std::vector<Piece> pieces;
    for (qsizetype i = from + 1; i < to; ++i) {
        if (!isBegin(lines[i].line)) {
            pieces.push_back({i, i, false});
            continue;
        }
        qsizetype end = i;
        for (int depth = 0;; ++end) {
            depth += isBegin(lines[end].line) ? 1 : isEnd(lines[end].line) ? -1 : 0;
            if (depth == 0)
                break;
        }
        pieces.push_back({i, end, true});
        i = end;
    }
    // The first of each property Velm holds is read; what is not taken is kept, in its place in the order.
    const auto first = [&](QByteArrayView name) -> const Numbered * {
        for (const Piece &p : pieces)
            if (!p.component && lines[p.from].line.name == name)
                return &lines[p.from];
        return nullptr;
    };
    Todo todo;
    Fields &f = todo.fields;
    QSet<qsizetype> taken;
    const auto take = [&](const Numbered *n) {
        todo.kept.held << n->line.raw;
        taken.insert(n - lines.data());
    };

    const Numbered *uid = first("UID");
    if (!uid || ical::Text(uid->line.value).trimmed().isEmpty())
        refuseAt(lines[from].at, QStringLiteral("VTODO に UID がありません"));
    todo.uid = ical::Text(uid->line.value);
    take(uid);
    if (const Numbered *n = first("SUMMARY")) {
        f.title = ical::TitleOf(n->line.value);
        take(n);
    }
    if (const Numbered *n = first("DESCRIPTION")) {
        f.details = ical::DetailsOf(n->line.value);
        take(n);
    }
    for (const Piece &p : pieces) {
        if (p.component || lines[p.from].line.name != "CATEGORIES")
            continue;
        ical::AddItems(f.items, lines[p.from].line.value);
        take(&lines[p.from]);
    }
    if (const Numbered *n = first("CREATED")) {
        todo.created = dateOf(*n, local).date;
        take(n);
    }
    if (const Numbered *n = first("DUE")) {
        f.due = dateOf(*n, local);
        take(n);
    }
    std::optional<dates::Due> start;
    if (const Numbered *n = first("DTSTART")) {
        start = dateOf(*n, local);
        take(n);
    }

    // Done and deleted: STATUS where it says, else a completion time or 100 percent.
    bool completed = false;
    if (const Numbered *n = first("COMPLETED")) {
        dateOf(*n, local);
        completed = true;
        take(n);
    }
    if (const Numbered *n = first("PERCENT-COMPLETE")) {
        completed = completed || n->line.value.trimmed() == "100";
        take(n);
    }
    const Numbered *status = first("STATUS");
    const QByteArray said = status ? status->line.value.trimmed().toUpper() : QByteArray();
    if (status)
        take(status);
    f.deleted = said == "CANCELLED";
    f.done = said == "COMPLETED" || ((said.isEmpty() || f.deleted) && completed);

    // A rule and a reminder count from the due: without one, an RRULE or a VALARM is kept as it stands.
    if (f.due) {
        if (const Numbered *n = first("RRULE"); n && (f.repeat = ical::ReadRule(n->line.value, f.due->date)))
            take(n);
        // Read against the start it will be written with, so that what is read now reads the same once written.
        const auto written = ical::StartWritten(start, *f.due, bool(f.repeat));
        const bool startIsDue = !written || *written == *f.due;
        for (const Piece &p : pieces) {
            if (!p.component || lines[p.from].line.value.toUpper() != "VALARM" || f.remind)
                continue;
            for (qsizetype i = p.from + 1; i < p.to && !f.remind; ++i)
                if (lines[i].line.name == "TRIGGER")
                    f.remind = ical::ReadTrigger(lines[i].line, *f.due, startIsDue, local);
            if (f.remind)
                for (qsizetype i = p.from; i <= p.to; ++i) {
                    todo.kept.alarm << lines[i].line.raw;
                    taken.insert(i);
                }
        }
    } else {
        if (const Numbered *n = first("X-VELM-REPEAT"))
            f.repeat = dates::ParseRule(ical::Text(n->line.value));
        if (const Numbered *n = first("X-VELM-REMIND"))
            f.remind = dates::ParseRemind(QString::fromUtf8(n->line.value.trimmed()));
    }

    // Velm writes these anew; its own X-VELM- lines are read above or stale; a property the standard allows once
    // is read from its first line, and written as one.
    static const QSet<QByteArray> rewritten{
        "DTSTAMP", "LAST-MODIFIED", "X-VELM-REPEAT", "X-VELM-REMIND",    "UID",   "SUMMARY", "DESCRIPTION", "CREATED",
        "DUE",     "DTSTART",       "COMPLETED",     "PERCENT-COMPLETE", "STATUS"};
    for (const Piece &p : pieces) {
        if (taken.contains(p.from) || (!p.component && rewritten.contains(lines[p.from].line.name)))
            continue;
        for (qsizetype i = p.from; i <= p.to; ++i)
            todo.kept.todo << lines[i].line.raw;
    }
    return todo;
}

} // namespace

Todo Read(QByteArrayView ics, const QTimeZone &local)
{
    if (ics.size() > maxBytes)
        refuse(QStringLiteral("%1 MB を超えています").arg(maxBytes / (1024 * 1024)));
    if (ics.startsWith("\xEF\xBB\xBF"))
        ics = ics.sliced(3);
    const std::vector<Numbered> lines = contentLines(ics);
    if (lines.empty() || !isBegin(lines[0].line) || lines[0].line.value.toUpper() != "VCALENDAR")
        refuse(QStringLiteral("BEGIN:VCALENDAR で始まっていません"));

    Kept calendar;
    std::optional<std::pair<qsizetype, qsizetype>> master;
    std::vector<qsizetype> open; // the BEGIN lines of the components not closed yet
    qsizetype i = 0;
    for (; i < qsizetype(lines.size()); ++i) {
        const Line &l = lines[i].line;
        if (isBegin(l)) {
            open.push_back(i);
            if (open.size() > deepest)
                refuseAt(lines[i].at, QStringLiteral("コンポーネントの入れ子が深すぎます"));
            continue;
        }
        if (!isEnd(l)) {
            static const QSet<QByteArray> own{"VERSION", "PRODID", "CALSCALE"};
            if (open.size() == 1 && !own.contains(l.name))
                calendar.calendar << l.raw;
            continue;
        }
        const Numbered &begin = lines[open.back()];
        if (begin.line.value.toUpper() != l.value.toUpper())
            refuseAt(lines[i].at, QStringLiteral("BEGIN:%1 (%2 行目) が END:%3 で閉じられています")
                                      .arg(QString::fromUtf8(begin.line.value))
                                      .arg(begin.at)
                                      .arg(QString::fromUtf8(l.value)));
        const qsizetype from = open.back();
        open.pop_back();
        if (open.empty())
            break;
        if (open.size() != 1)
            continue;
        // A component of the calendar: the to-do, or one kept (a time zone, a changed occurrence of a repeat).
        bool changedOccurrence = false;
        for (qsizetype j = from + 1; j < i && !changedOccurrence; ++j)
            changedOccurrence = lines[j].line.name == "RECURRENCE-ID";
        if (begin.line.value.toUpper() == "VTODO" && !changedOccurrence) {
            if (master)
                refuseAt(begin.at, QStringLiteral("VTODO が 2 つあります (1 つのリソースに 1 つです)"));
            master = std::pair(from, i);
        } else {
            for (qsizetype j = from; j <= i; ++j)
                calendar.calendar << lines[j].line.raw;
        }
    }
    if (!open.empty()) {
        const Numbered &begin = lines[open.back()];
        refuseAt(begin.at, QStringLiteral("BEGIN:%1 が閉じていません").arg(QString::fromUtf8(begin.line.value)));
    }
    if (i + 1 < qsizetype(lines.size()))
        refuseAt(lines[i + 1].at, QStringLiteral("END:VCALENDAR の後に行があります"));
    if (!master)
        refuse(QStringLiteral("VTODO がありません"));

    Todo todo = readTodo(lines, master->first, master->second, local);
    todo.kept.calendar = calendar.calendar;
    return todo;
}

} // namespace vtodo
