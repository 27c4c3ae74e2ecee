#pragma once
// A folder of the program's own beside the user's files (the backups), worked on through a handle of the
// folder itself, so that nothing another account puts in the way is followed: a link at a name is never
// taken for what it leads to, a folder is used only when it is the user's own and no one else may write into
// it, and what the program makes there is private to the user (mode 0700 for folders; on Windows an access
// list that names the user alone).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#ifndef Q_OS_WIN
struct stat;
#endif

namespace os {

#ifndef Q_OS_WIN
// Why a folder is not one of the user's own, from its state taken without following a link (a link, not a
// folder, another account's); empty when it is. And a mode as the messages show it (0700).
QString NotOwnFolder(const struct stat &st);
QString OctalMode(unsigned mode);
#endif

class PrivateFolder {
public:
    // Opens the folder at path (made with mode 0700 when missing and create is true) without following a link.
    // Refused, with FileError naming the folder and why: a link, not a folder, another user's, or writable by
    // every account. A folder of the user's own that its group may write into is made private (0700) before it
    // is used: the program made it, under a wider umask.
    static PrivateFolder Open(const QString &path, bool create);
    // Nothing when no folder stands at path.
    static std::optional<PrivateFolder> OpenExisting(const QString &path);

    PrivateFolder(PrivateFolder &&other) noexcept;
    PrivateFolder &operator=(PrivateFolder &&other) noexcept;
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    ~PrivateFolder();

    QString path() const { return path_; }

    // The names of the folders in it that pass the checks of Open (links and others' folders are left out).
    QStringList folders() const;
    // A folder in it, as Open checks it; nothing when none stands at name. Raises for one that is refused.
    std::optional<PrivateFolder> folder(const QString &name, bool create = false) const;
    // Whether anything stands at name (a link counts, and is not followed).
    bool has(const QString &name) const;
    // Whether a plain file stands at name.
    bool hasFile(const QString &name) const;

    // Reads the plain file at name, never through a link; raises FileError for anything else at the name, a file
    // of another account when own is set, or one larger than limit bytes (read no further than that).
    QByteArray readFile(const QString &name, qint64 limit = -1, bool own = false) const;
    // The permission bits of the plain file at name (0600 when they cannot be had).
    int fileMode(const QString &name) const;
    // Makes a new file at name (never over anything that stands there) with mode, writes bytes and syncs it; a
    // failure removes what it made and raises FileError.
    void writeNewFile(const QString &name, const QByteArray &bytes, int mode) const;
    // Gives the plain file name of from a second name here (a hard link, never to what a link leads to); false
    // where the file system has none or refuses.
    bool linkFrom(const PrivateFolder &from, const QString &name) const;
    // Removes the plain file at name, or a link itself; anything else stays. False when nothing was removed.
    bool removeFile(const QString &name) const;
    // Removes the folder at name when it is empty; a folder holding anything stays.
    void removeEmptyFolder(const QString &name) const;
    // Renames from to to within this folder; raises FileError.
    void rename(const QString &from, const QString &to) const;
    // Makes renames and removals in the folder lasting.
    void sync() const;

private:
    PrivateFolder() = default;
    QString at(const QString &name) const;

    QString path_;
#ifndef Q_OS_WIN
    int fd_ = -1;
#endif
};

} // namespace os
