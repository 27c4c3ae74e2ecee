#pragma once
// One requirement as one to-do of a calendar server: the text of a VCALENDAR holding one VTODO (RFC 5545),
// made from the requirement's fields and read back from what a server holds. QtCore only; every input is a
// parameter, the network is elsewhere.
//
// What Velm holds, and where it stands in the VTODO:
//   UID              the requirement's number and the folder's identity, "<N>-<identity>@velm" (FolderIdentity.h),
//                    so that the files keep their UIDs wherever the folder moves; a VTODO made elsewhere keeps its own
//   SUMMARY          the title (one line: a line break written elsewhere reads as a space)
//   DESCRIPTION      the detail lines, LF between them; an empty DESCRIPTION is one empty line, none is no line
//   CATEGORIES       the names of its management items (every CATEGORIES line read, each name once)
//   STATUS           COMPLETED when done; CANCELLED when marked deleted, COMPLETED and PERCENT-COMPLETE:100
//                    then telling whether it was done too; NEEDS-ACTION otherwise (IN-PROCESS from elsewhere kept).
//                    Read: STATUS decides where it is given, else a COMPLETED time or PERCENT-COMPLETE:100 is done
//   COMPLETED        when done: the moment it was first written done (UTC); PERCENT-COMPLETE:100 with it
//   CREATED          the registration date, as its local midnight in UTC; read as the local date of the moment
//   DUE              the due: a DATE, or a DATE-TIME written without a time zone (the time of the user's day
//                    wherever the calendar is); read from a DATE, a floating time, UTC or a TZID (an IANA name or
//                    Windows' name of a zone; one neither knows reads as written) into the local wall clock, the
//                    seconds dropped. The VTIMEZONEs are not read: the names are.
//   RRULE, DTSTART   the repeat rule, as the export writes it (Export.h); read only where it says one of Velm's
//                    rules of the due (FREQ, INTERVAL up to 999, WKST, a BYDAY of the weekdays or of the due's day,
//                    a BYMONTHDAY and BYMONTH of the due): any other rule is kept as a property Velm does not hold.
//                    DTSTART equal to the DUE goes with a rule Velm writes, unless the server has one that is not
//                    after the due, which stays (a rule counts from it)
//   VALARM           the reminder: the first VALARM whose TRIGGER falls whole minutes (0 to 99 days) before the due:
//                    a duration related to the due (RELATED=END, or START where DTSTART is the due or missing)
//                    or a UTC moment; the others are kept
//   X-VELM-REPEAT, X-VELM-REMIND   a rule and a reminder without a due (an RRULE or a VALARM needs one), as the data
//                    file writes them, so that nothing Velm holds is lost on the way there and back
// DTSTAMP and LAST-MODIFIED are written anew with every write. Of a property the standard allows once, the first
// line is read and the others dropped.
//
// Everything else the server holds is kept as it stands and written back untouched: the VTODO's other
// properties (PRIORITY, LOCATION, SEQUENCE, X-...) and components, the calendar's properties and components
// (VTIMEZONE, the changed occurrences of a repeat). A property Velm holds is written back as the server wrote
// it (its parameters, its time zone, its folding aside) as long as it still reads as what Velm holds; otherwise
// Velm writes its own line.
//
// Written: CR LF after every line, lines folded at 75 octets without cutting a character, TEXT values escaped.
// Read: lines unfolded (CR LF or LF), TEXT unescaped, parameters quoted or not, names in any letter case.
// Refused with vtodo::Error, nothing taken: more than maxBytes, text that is not UTF-8, a line that is no
// content line, a component not closed or closed by another name, no VCALENDAR or no VTODO in it, two to-dos
// (a resource holds one), no UID, a date or time that does not read in a property Velm holds.

#include "Dates.h"

#include "os/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace vtodo {

// A VCALENDAR that cannot be read; the message says why, and where.
class Error : public os::Error {
    using os::Error::Error;
};

// The fields the sync carries both ways, and merges (SyncMerge.h).
struct Fields {
    QString title;
    QStringList details;
    QStringList items; // the names of the management items
    bool done = false;
    bool deleted = false;
    std::optional<dates::Due> due;
    std::optional<dates::Rule> repeat;
    std::optional<int> remind; // minutes before the due
    bool operator==(const Fields &) const = default;
};

// What a server's VCALENDAR holds beyond the fields, each as its unfolded lines (a component as its lines from
// BEGIN to END), to be written back.
struct Kept {
    QList<QByteArray> calendar; // the calendar's properties and components but the to-do, VERSION, PRODID, CALSCALE
    QList<QByteArray> todo;     // the to-do's properties and components that Velm does not hold, in their order
    QList<QByteArray> held;     // the properties Velm holds, as the server wrote them
    QList<QByteArray> alarm;    // the VALARM read as the reminder
    bool operator==(const Kept &) const = default;
};

struct Todo {
    QString uid;
    QDate created; // the registration date; invalid where none is given
    Fields fields;
    Kept kept;
};

// The largest VCALENDAR read: far beyond any to-do's text, short of what would hold the program.
inline constexpr qsizetype maxBytes = 4 * 1024 * 1024;

// The to-do of a server's VCALENDAR; local is the zone of the user's wall clock. Raises Error.
Todo Read(QByteArrayView ics, const QTimeZone &local = QTimeZone::systemTimeZone());
// The VCALENDAR of the to-do, written at now, its dates in local.
QByteArray Write(const Todo &todo, const QDateTime &now, const QTimeZone &local = QTimeZone::systemTimeZone());

// The UID of requirement number in the files of the folder whose identity is given, and back: the number of
// a UID made so, nothing for any other UID.
QString Uid(int number, const QString &identity);
std::optional<int> NumberOfUid(const QString &uid, const QString &identity);

// The lines of a due as every iCalendar writer of Velm gives them: DTSTART with a rule, DUE, the RRULE, the
// VALARM of the reminder (titled). A rule or a reminder without a due writes nothing here.
QByteArray DateLines(const dates::Due &due, const std::optional<dates::Rule> &rule, const std::optional<int> &remind,
                     const QString &title, const QTimeZone &local = QTimeZone::systemTimeZone());

} // namespace vtodo
