/*
 * Passes once over the records of a data file, counts what is overdue or due today, and splits the
 * reminders into those to show now and the earliest still to come. It keeps nothing between calls:
 * the caller's since and until alone decide what is found.
 */
#include "RemindScan.h"
#include "DataFile.h"
#include "USelectList.h"

#include <algorithm>

using namespace records;

namespace reminders {

Found Scan(QByteArrayView bytes, int separatorLength, const QDateTime &since, const QDateTime &until)
{
    Found found;
    std::vector<QByteArrayView> fields;
    for (RecordCursor records(bytes, separatorLength); records.next();) {
        // Most records have no due: their headers end before field 6, and nothing more of them is read.
        SplitFields(records.record.header, fields);
        if (fields.size() <= size_t(dates::dueField) || fields[dates::dueField].isEmpty())
            continue;
        const std::array<int, 3> entry = RowEntry(fields);
        if (entry[1] == 1 || entry[2] != 0)
            continue;
        const dates::Fields read = dates::Read(fields);
        if (!read.due)
            continue;
        // Counted before the reminder is looked at, so that a requirement without one still enters
        // the totals.
        switch (dates::StandingOf(read.due, until)) {
        case dates::Standing::Overdue:
            ++found.overdue;
            break;
        case dates::Standing::Today:
            ++found.today;
            break;
        default:
            break;
        }
        if (!read.remind)
            continue;
        const QDateTime at = dates::RemindAt(*read.due, *read.remind);
        // The span is open at since and closed at until, so spans laid end to end find a reminder
        // once. From 9:00 to 9:05, one at 9:00 is passed over, 9:05 is found and 9:06 can only
        // become next.
        if (at > until) {
            if (!found.next || at < *found.next)
                found.next = at;
        } else if (at > since) {
            found.due.push_back({entry[0], RowOf(records.record, entry).title, *read.due, at});
        }
    }
    std::stable_sort(found.due.begin(), found.due.end(),
                     [](const Reminder &a, const Reminder &b) { return a.at < b.at; });
    return found;
}

QString Summary(const Reminder &reminder) { return reminder.title; }

QString Body(const Reminder &reminder) { return QStringLiteral("期限 ") + dates::DueText(reminder.due); }

QString CountText(const Found &found)
{
    return QStringLiteral("期限切れ %1件、今日 %2件").arg(found.overdue).arg(found.today);
}

} // namespace reminders
