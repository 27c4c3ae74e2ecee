#pragma once
// Conversions between decimal text and 32-bit integers.

#include <QString>
#include <optional>

namespace os {

// The text as a 32-bit integer: an optional sign and decimal digits, nothing else.
// Raises ConvertError naming the text and saying why otherwise (an empty text included).
int StrToInt(const QString &text);

// The same rule without raising: nothing when the text is not a whole decimal number.
std::optional<int> TryStrToInt(const QString &text);

// The same rule on bytes (fields of the data files are read without decoding them).
std::optional<int> TryBytesToInt(const char *begin, const char *end);

// Why the text is no 32-bit integer, for the user, naming the text: "'x' は数値ではありません" for a text that is
// no decimal number at all, "大きすぎます" / "小さすぎます" with the limit for a number past the range;
// "" when the text is one.
QString NotIntegerReason(const QString &text);

// Raises the ConvertError of NotIntegerReason for a text which is not a 32-bit integer.
[[noreturn]] void ThrowNotInteger(const QString &text);

inline QString IntToStr(int value) { return QString::number(value); }

} // namespace os
