#pragma once
// The clock and the regional formats of times and dates.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace os {

QDateTime Now();
// Tests fix the clock; nothing else calls this.
void SetNowForTests(std::optional<QDateTime> now);

// The user's long time format without a time-zone name; "H:mm:ss" where the system has none.
QString LongTimeFormat();
QString LongTimeText(const QTime &time);

// The user's date separator on Windows (when one ASCII character other than a digit or comma), else "/".
QChar DateSeparator();
// Registration dates: "yyyy/MM/dd", the "/" standing for the user's date separator on Windows.
QString DateText(const QDate &date);
// Raises ConvertError naming the text when it is not such a date; "/" is taken as well as the user's
// separator, for files written under other settings.
QDate TextToDate(const QString &text);

} // namespace os
