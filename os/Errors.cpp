#include "os/Errors.h"

namespace os {

Error::Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

void throwListIndex(qsizetype index)
{
    throw ListIndexError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace os
