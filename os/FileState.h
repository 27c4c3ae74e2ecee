#pragma once
// What the system says of a file at one moment: which file it is, its size and its times of change. Two
// equal states of one path say that nobody wrote it in between: every write changes the time of change
// (the system gives a time finer than its clock's tick to a change that follows a look at the file).

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace os {

class FileState {
public:
    FileState() = default;
    // Known: the system answered.
    bool known() const { return !text_.isEmpty(); }
    // Equal and known.
    bool same(const FileState &other) const { return known() && text_ == other.text_; }
    // Known and the same file (identity, size and time of the last write), whatever its time of change says.
    bool sameContent(const FileState &other) const;
    // Which file it is, whatever its name: "device:inode" (on Windows "volume:file index"); empty when unknown.
    QByteArray identity() const;

    explicit FileState(QByteArray text) : text_(std::move(text)) {}

private:
    QByteArray text_; // identity, size, time of the last write; then the time of change after a '|'
};

// The state of the file that an open device (a QFile, a QSaveFile) writes or reads, taken from its open
// handle, so that it is the state of the very file that was written or read, whatever its name shows now.
FileState StateOf(const QFileDevice &file);
// The same for a descriptor of the platform's C library.
FileState StateOfDescriptor(int fd);
// The state of the file that the path names now; unknown when there is none.
FileState StateAt(const QString &path);

// A handle of its own on the file that a device has open, kept after the device closes (a temporary file
// renamed into place): the state of that file, whatever its name shows meanwhile.
class FileHandle {
public:
    explicit FileHandle(const QFileDevice &file);
    ~FileHandle();
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    FileState state() const;

private:
    int fd_ = -1;
};

} // namespace os
