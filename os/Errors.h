#pragma once
// The platform's errors. Storage and conversions raise them; the one dispatch point in ui/ shows them.

#include <QByteArray>
#include <QString>
#include <exception>

namespace os {

// Base of every error the system raises on purpose; carries a message meant for the user.
class Error : public std::exception {
public:
    explicit Error(QString message);
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text that is not a whole decimal number (or not a date) where one is expected.
class ConvertError : public Error {
    using Error::Error;
};

// A file that cannot be opened, read, created or written.
class FileError : public Error {
    using Error::Error;
};

// A text that the code page cannot represent; raised before any file is touched.
class EncodingError : public Error {
    using Error::Error;
};

// A list index out of range.
class ListIndexError : public Error {
    using Error::Error;
};

[[noreturn]] void throwListIndex(qsizetype index);

// Why a file operation failed, for the user: a Japanese text of our own for the common errors (no such
// file, permission denied, read-only file system, no space, a folder where a file should be, too many
// open files), the platform's own text for the rest. platformText is what the file object reported
// (errorString()); path is the file it was about, for the texts that name it.
QString FileReason(const QString &platformText, const QString &path = {});
// The same for a system error number, where the caller has one.
QString FileReason(int errnum);

} // namespace os
