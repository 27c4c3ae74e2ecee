#pragma once
// Conversions between decimal text and 32-bit integers.

#include <QString>
#include <optional>

namespace os {

// The text as a 32-bit integer: an optional sign and decimal digits, nothing else.
// Raises ConvertError naming the text otherwise (an empty text included).
int StrToInt(const QString &text);

// The same rule without raising: nothing when the text is not a whole decimal number.
std::optional<int> TryStrToInt(const QString &text);

// The same rule on bytes (fields of the data files are read without decoding them).
std::optional<int> TryBytesToInt(const char *begin, const char *end);

// Raises the ConvertError that names a text which is not a whole decimal number.
[[noreturn]] void ThrowNotInteger(const QString &text);

inline QString IntToStr(int value) { return QString::number(value); }

} // namespace os
