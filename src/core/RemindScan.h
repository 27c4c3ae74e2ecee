#pragma once
// Which reminders a data file holds: the requirements not done and not deleted whose reminder (header field 8,
// minutes before the due of field 6; Dates.h) falls in a span of time, and the first one after it. No widget
// and no timer: the window unit keeps the time of the next one and asks again when it comes, or when the file
// changed. A requirement without a reminder set is never reminded on its own; the start's summary counts it.

#include "Dates.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace reminders {

// One reminder that is due.
struct Reminder {
    int number = 0;
    QString title;
    dates::Due due;
    QDateTime at; // the moment it is due to be shown
};

struct Found {
    std::vector<Reminder> due;     // since < at <= until, by at (then file order)
    std::optional<QDateTime> next; // the first at after until, nothing when none is
    int overdue = 0;               // not done, not deleted, overdue at until (whether reminded or not)
    int today = 0;                 // likewise, due on until's day and not yet overdue
};

// Walks the headers of a data file's form once; the title is read only for the reminders found due. A header
// whose number or marks are no integers raises a conversion error.
Found Scan(QByteArrayView bytes, int separatorLength, const QDateTime &since, const QDateTime &until);

// The texts a reminder is shown with: the title, and its due as "期限 2024/12/20 14:30".
QString Summary(const Reminder &reminder);
QString Body(const Reminder &reminder);
// The start's summary: "期限切れ 3件、今日 2件".
QString CountText(const Found &found);

} // namespace reminders
