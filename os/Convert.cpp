#include "os/Convert.h"
#include "os/Errors.h"

#include <climits>

namespace os {

std::optional<int> TryBytesToInt(const char *p, const char *end)
{
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        return std::nullopt;
    long long value = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> TryStrToInt(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray latin = text.toLatin1();
    return TryBytesToInt(latin.constData(), latin.constData() + latin.size());
}

void ThrowNotInteger(const QString &text)
{
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

int StrToInt(const QString &text)
{
    if (auto v = TryStrToInt(text))
        return *v;
    ThrowNotInteger(text);
}

} // namespace os
