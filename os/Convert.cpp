/*
 * Turns decimal text into a 32-bit int through one parser that also tells why a text fails. The
 * QString functions narrow the text to bytes first, while TryBytesToInt hands its range straight
 * over. The Try functions fold every failure into nullopt; StrToInt throws instead, and the text
 * is then read a second time to word the message.
 */
#include "os/Convert.h"
#include "os/Errors.h"

#include <climits>

namespace os {

namespace {

enum class Reading { Integer, NotANumber, TooLarge, TooSmall };

// Reads the decimal number, however long: a number past the range is told from a text that is none.
Reading readDecimal(const char *p, const char *end, int *result)
{
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        return Reading::NotANumber;
    long long value = 0;
    bool past = false;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return Reading::NotANumber;
        if (!past)
            value = value * 10 + (*p - '0');
        // One above INT_MAX is still let through, because -2147483648 is read as 2147483648 before
        // its sign is applied. Once past is set, value stops growing and cannot overflow, but the
        // loop goes on: 99999999999x is NotANumber, not TooLarge.
        past = past || value > static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (past || value > INT_MAX)
        return negative ? Reading::TooSmall : Reading::TooLarge;
    if (value < INT_MIN)
        return Reading::TooSmall;
    *result = static_cast<int>(value);
    return Reading::Integer;
}

Reading readDecimal(const QString &text, int *result)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return Reading::NotANumber;
    const QByteArray latin = text.toLatin1();
    return readDecimal(latin.constData(), latin.constData() + latin.size(), result);
}

} // namespace

std::optional<int> TryBytesToInt(const char *p, const char *end)
{
    int value = 0;
    if (readDecimal(p, end, &value) != Reading::Integer)
        return std::nullopt;
    return value;
}

std::optional<int> TryStrToInt(const QString &text)
{
    int value = 0;
    if (readDecimal(text, &value) != Reading::Integer)
        return std::nullopt;
    return value;
}

QString NotIntegerReason(const QString &text)
{
    int value = 0;
    switch (readDecimal(text, &value)) {
    case Reading::Integer:
        break;
    case Reading::NotANumber:
        return QStringLiteral("'%1' は数値ではありません").arg(text);
    case Reading::TooLarge:
        // Only a sign and digits can get here, so the second arg finds no place marker inside the
        // inserted text.
        return QStringLiteral("'%1' は大きすぎます (%2 まで)").arg(text).arg(INT_MAX);
    case Reading::TooSmall:
        return QStringLiteral("'%1' は小さすぎます (%2 まで)").arg(text).arg(INT_MIN);
    }
    return {};
}

void ThrowNotInteger(const QString &text) { throw ConvertError(NotIntegerReason(text)); }

int StrToInt(const QString &text)
{
    if (auto v = TryStrToInt(text))
        return *v;
    ThrowNotInteger(text);
}

} // namespace os
