/*
 * Splits a line into the slots of t, only under the lock number held, and joins slots back.
 */
#include "ClassU.h"

void Tcsv::sep(std::uint8_t lock_1, const QString &dt1)
{
    // A mismatch changes t[1] alone; end_pos and the other slots keep the earlier line.
    if (lock_1 != Lock_csv) {
        t[1] = QStringLiteral("<<<Lock Error>>>:");
        return;
    }
    for (int k = 1; k <= end_pos; ++k)
        t[k].clear();

    int k = 1;
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = k < max_fields ? dt1.indexOf(QLatin1Char(','), start) : -1;
        if (comma < 0) {
            t[k] = dt1.mid(start);
            break;
        }
        t[k] = dt1.mid(start, comma - start);
        start = comma + 1;
        ++k;
    }
    // Slots past end_pos may hold old text; clearing this one stops toText(0) here at the latest.
    if (k < max_fields)
        t[k + 1].clear();
    end_pos = static_cast<std::uint8_t>(k);
}

QString Tcsv::toText(std::uint8_t last_1) const
{
    QString text = t[1];
    if (last_1 == 0) {
        for (int k = 2; k <= max_fields && !t[k].isEmpty(); ++k)
            text += QLatin1Char(',') + t[k];
        return text;
    }
    const int last = last_1 > max_fields ? max_fields : last_1;
    for (int k = 2; k <= last; ++k)
        text += QLatin1Char(',') + t[k];
    return text;
}

// Locking while a lock is held stores 99: after 5 then 7, sep refuses both until Unlock.
void Tcsv::Lock(std::uint8_t lock_1) { Lock_csv = Lock_csv == 0 ? lock_1 : 99; }
