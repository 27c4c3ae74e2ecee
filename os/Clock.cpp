#include "os/Clock.h"
#include "os/Errors.h"

#include <QLocale>
#include <QRegularExpression>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace os {

namespace {
std::optional<QDateTime> fixedNow;
}

QDateTime Now() { return fixedNow ? *fixedNow : QDateTime::currentDateTime(); }

void SetNowForTests(std::optional<QDateTime> now) { fixedNow = std::move(now); }

// On Windows Qt's system locale is the user's regional settings, their time format included.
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

namespace {

QChar userDateSeparator()
{
#ifdef Q_OS_WIN
    wchar_t buffer[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDATE, buffer, 8) == 2) {
        const QChar c{char16_t(buffer[0])};
        // One printable ASCII character that is neither a digit nor the files' field separator: anything
        // else could not be written into a header line and read back.
        if (c.unicode() > 0x20 && c.unicode() < 0x7F && !c.isDigit() && c != QLatin1Char(','))
            return c;
    }
#endif
    return QLatin1Char('/');
}

} // namespace

// Read once: the list reads a date in every header it shows.
QChar DateSeparator()
{
    static const QChar sep = userDateSeparator();
    return sep;
}

QString DateText(const QDate &date)
{
    const QChar sep = DateSeparator();
    return date.toString(QStringLiteral("yyyy/MM/dd")).replace(QLatin1Char('/'), sep);
}

QDate TextToDate(const QString &text)
{
    // The user's separator, or "/" as in files written under other settings.
    static const QString sep = QRegularExpression::escape(QString(DateSeparator()));
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,4})(?:/|%1)(\\d{1,2})(?:/|%1)(\\d{1,2})$").arg(sep));
    const auto m = pattern.match(text);
    QDate date;
    if (m.hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        throw ConvertError(QStringLiteral("'%1' は日付ではありません").arg(text));
    return date;
}

} // namespace os
