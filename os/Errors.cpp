#include "os/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <cerrno>

namespace os {

Error::Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

void throwListIndex(qsizetype index)
{
    throw ListIndexError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

namespace {

struct CommonError {
    int errnum;
    const char16_t *text;
};

constexpr const char16_t *noSuchFile = u"ファイルまたはフォルダがありません";
constexpr const char16_t *denied = u"アクセス権がありません";
constexpr const char16_t *readOnly = u"読み取り専用のファイルシステムです";
constexpr const char16_t *noSpace = u"ディスクに空きがありません";
constexpr const char16_t *folder = u"ファイルの場所にフォルダがあります";
constexpr const char16_t *tooMany = u"開いているファイルが多すぎます";

// The errors a user meets with files, and what they mean in the user's words. On Windows the file object
// reports the system's error codes, a few of them (2, 13, 24, 28) by the same texts as the C library's.
constexpr CommonError commonErrors[] = {
#ifdef Q_OS_WIN
    {2, noSuchFile},                                                  // ERROR_FILE_NOT_FOUND
    {3, noSuchFile},                                                  // ERROR_PATH_NOT_FOUND
    {5, denied},                                                      // ERROR_ACCESS_DENIED
    {EACCES, denied},  {19, readOnly},                                // ERROR_WRITE_PROTECT
    {112, noSpace},                                                   // ERROR_DISK_FULL
    {39, noSpace},                                                    // ERROR_HANDLE_DISK_FULL
    {ENOSPC, noSpace}, {4, tooMany},                                  // ERROR_TOO_MANY_OPEN_FILES
    {EMFILE, tooMany}, {32, u"他のプログラムがファイルを使用中です"}, // ERROR_SHARING_VIOLATION
#else
    {ENOENT, noSuchFile}, {EACCES, denied}, {EPERM, denied},   {EROFS, readOnly},
    {ENOSPC, noSpace},    {EISDIR, folder}, {EMFILE, tooMany}, {ENFILE, tooMany},
#endif
};

// The texts of the toolkit's atomic save that stand for one of the common errors: the file in place
// cannot be written, or is a folder. Matched in English and in the translation in use.
struct SaveText {
    const char *source;
    const char16_t *text;
};
constexpr SaveText saveTexts[] = {
    {QT_TRANSLATE_NOOP("QSaveFile", "Existing file %1 is not writable"), denied},
    {QT_TRANSLATE_NOOP("QSaveFile", "Filename refers to a directory"), folder},
};

bool matchesSaveText(const QString &platformText, const char *source, const QString &path)
{
    for (const QString &form : {QString::fromLatin1(source), QCoreApplication::translate("QSaveFile", source)}) {
        if (!form.contains(QLatin1String("%1"))) {
            if (platformText == form)
                return true;
            continue;
        }
        for (const QString &name : {path, QDir::toNativeSeparators(path)})
            if (platformText == form.arg(name))
                return true;
    }
    return false;
}

} // namespace

QString FileReason(int errnum)
{
    for (const CommonError &e : commonErrors)
        if (e.errnum == errnum)
            return QString::fromUtf16(e.text);
    return qt_error_string(errnum);
}

QString FileReason(const QString &platformText, const QString &path)
{
    // The file object keeps only the text of the system's error, which the toolkit builds from the error
    // number alone: the text tells the number back.
    for (const CommonError &e : commonErrors)
        if (platformText == qt_error_string(e.errnum))
            return QString::fromUtf16(e.text);
    for (const SaveText &t : saveTexts)
        if (matchesSaveText(platformText, t.source, path))
            return QString::fromUtf16(t.text);
    return platformText;
}

} // namespace os
