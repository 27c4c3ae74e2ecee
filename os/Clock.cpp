#include "os/Clock.h"
#include "os/Errors.h"

#include <QLocale>
#include <QRegularExpression>

namespace os {

namespace {
std::optional<QDateTime> fixedNow;
}

QDateTime Now() { return fixedNow ? *fixedNow : QDateTime::currentDateTime(); }

void SetNowForTests(std::optional<QDateTime> now) { fixedNow = std::move(now); }

QString LongTimeFormat()
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Drop the time-zone name ("t", with the blank before it) that some locales append.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(zone);
    format = format.trimmed();
    if (!format.contains(QLatin1Char('h'), Qt::CaseInsensitive) || !format.contains(QLatin1Char('s')))
        return QStringLiteral("H:mm:ss");
    return format;
}

QString LongTimeText(const QTime &time) { return QLocale::system().toString(time, LongTimeFormat()); }

QString DateText(const QDate &date) { return date.toString(QStringLiteral("yyyy/MM/dd")); }

QDate TextToDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})/(\\d{1,2})/(\\d{1,2})$"));
    const auto m = pattern.match(text);
    QDate date;
    if (m.hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

} // namespace os
