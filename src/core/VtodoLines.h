#pragma once
// The pieces of iCalendar that the to-do's reader and writer share (Vtodo.h): content lines, TEXT values, dates
// and times, repeat rules and the reminders' triggers. The writer reads back what the server wrote with the
// same pieces, so that a line is kept exactly when it still says what Velm holds.

#include "Dates.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace vtodo::ical {

// One unfolded content line: name *(";" param) ":" value.
struct Line {
    QByteArray raw;
    QByteArray name;                             // upper case
    QList<QPair<QByteArray, QByteArray>> params; // names upper case, values without their quotes
    QByteArray value;
    // The value of the parameter (the first of that name); empty when it has none.
    QByteArray param(QByteArrayView name) const;
};
// Nothing when raw is no content line.
std::optional<Line> Parse(const QByteArray &raw);
// The name of a raw line, upper case, as far as it reads.
QByteArray NameOf(QByteArrayView raw);

// UTF-8 as it stands: a byte-order mark at the start is a character of the text, not dropped.
QString Utf8(QByteArrayView bytes);
// TEXT values: unescaped; a list split at its unescaped commas, each unescaped.
QString Text(QByteArrayView value);
QStringList TextList(QByteArrayView value);
// A TEXT value with its backslashes, semicolons, commas and line breaks escaped, and any other control character
// but the tab left out (a calendar would refuse the whole file for one); and the same as UTF-8.
QString TextValue(const QString &text);
QByteArray Escaped(const QString &text);
// What Velm takes of a SUMMARY (one line: a line break reads as a space), of a DESCRIPTION (its lines) and of a
// CATEGORIES (the names added to items, each once); no TEXT holds a control character but the tab.
QString TitleOf(QByteArrayView value);
QStringList DetailsOf(QByteArrayView value);
void AddItems(QStringList &items, QByteArrayView value);

// A DATE or DATE-TIME value as the wall clock of local shows it (seconds dropped; a date alone has no time):
// floating as written, UTC and a known TZID converted. Nothing when the value does not read.
std::optional<dates::Due> WallClock(const Line &line, const QTimeZone &local);
// The moment a DATE-TIME value names, in local (a floating one read on local's clock); nothing when it does not
// read or is a date alone.
std::optional<QDateTime> Moment(const Line &line, const QTimeZone &local);
QByteArray UtcText(const QDateTime &moment); // yyyyMMddTHHmmssZ

// The value of a DUE (with its VALUE parameter): ";VALUE=DATE:20261220" or ":20261220T143000".
QByteArray DueValue(const dates::Due &due);
// An RRULE's value read as one of Velm's rules for a due on due; nothing for any other rule.
std::optional<dates::Rule> ReadRule(QByteArrayView value, const QDate &due);
// The RRULE line of rule for a due on from, without its line end.
QByteArray RuleLine(const dates::Rule &rule, const QDate &from);

// The start a to-do with a due is written with, and read against: the server's while it is of the due's kind
// (a date, or a time) and not after the due; else the due itself where a rule needs a start; else none.
std::optional<dates::Due> StartWritten(const std::optional<dates::Due> &server, const dates::Due &due, bool rule);

// A reminder's TRIGGER (a duration related to the due) for minutes before the due, and back: the minutes
// that trigger line names, nothing where it is no reminder Velm holds (startIsDue: a duration related to the
// start counts, as DTSTART is the due or missing).
QByteArray TriggerValue(const dates::Due &due, int minutes, const QTimeZone &local);
std::optional<int> ReadTrigger(const Line &trigger, const dates::Due &due, bool startIsDue, const QTimeZone &local);
// The lines of Velm's VALARM for the reminder, each with its CR LF.
QByteArray AlarmLines(const dates::Due &due, int minutes, const QString &title, const QTimeZone &local);

// A content line folded at 75 octets, the space that begins a continuation line included, never before a UTF-8
// continuation byte, with its CR LF; appended to out, or as a text of its own.
void FoldInto(QByteArray &out, QByteArrayView line);
QByteArray Folded(const QByteArray &line);

} // namespace vtodo::ical
