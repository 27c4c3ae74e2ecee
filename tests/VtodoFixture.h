#pragma once
// What the tests of the sync's to-dos share: the fields shown in a failed comparison, a VCALENDAR of one to-do
// made of the lines given, a text's unfolded lines, and the to-do read and written on a fixed clock in Tokyo.

#include "Vtodo.h"

#include <QTest>

Q_DECLARE_METATYPE(vtodo::Fields)

QT_BEGIN_NAMESPACE
namespace QTest {
template <> inline char *toString(const vtodo::Fields &f)
{
    return qstrdup(
        QString("'%1' [%2] {%3} done %4 del %5 due '%6' repeat '%7' remind %8")
            .arg(f.title, f.details.join('|'), f.items.join('|'))
            .arg(f.done)
            .arg(f.deleted)
            .arg(f.due ? dates::DueText(*f.due) : QString(), f.repeat ? dates::RuleText(*f.repeat) : QString())
            .arg(f.remind ? *f.remind : -1)
            .toUtf8()
            .constData());
}
} // namespace QTest
QT_END_NAMESPACE

namespace vtodofixture {

const QTimeZone tokyo("Asia/Tokyo");
const QDateTime now(QDate(2026, 12, 15), QTime(1, 30), QTimeZone::utc());

inline vtodo::Fields titled(const QString &title)
{
    vtodo::Fields f;
    f.title = title;
    return f;
}

// A VCALENDAR of one to-do (UID u1) with the lines given, and the calendar's lines before it.
inline QByteArray calendar(const QList<QByteArray> &todo, const QList<QByteArray> &outside = {})
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (const QByteArray &line : outside)
        out += line + "\r\n";
    out += "BEGIN:VTODO\r\nUID:u1\r\n";
    for (const QByteArray &line : todo)
        out += line + "\r\n";
    return out + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

inline QList<QByteArray> unfolded(const QByteArray &ics)
{
    QByteArray text = ics;
    text.replace("\r\n ", "");
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    lines.removeAll(QByteArray());
    return lines;
}

inline vtodo::Todo read(const QByteArray &ics) { return vtodo::Read(ics, tokyo); }
inline QByteArray write(const vtodo::Todo &todo) { return vtodo::Write(todo, now, tokyo); }

} // namespace vtodofixture
