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

// The errors a user meets with files, and what they mean in the user's words.
constexpr CommonError commonErrors[] = {
    {ENOENT, u"ファイルまたはフォルダがありません"},
    {EACCES, u"アクセス権がありません"},
    {EPERM, u"アクセス権がありません"},
    {EROFS, u"読み取り専用のファイルシステムです"},
    {ENOSPC, u"ディスクに空きがありません"},
    {EISDIR, u"ファイルの場所にフォルダがあります"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENFILE, u"開いているファイルが多すぎます"},
};

// The texts of the toolkit's atomic save that stand for one of the common errors: the file in place
// cannot be written, or is a folder. Matched in English and in the translation in use.
struct SaveText {
    const char *source;
    int errnum;
};
constexpr SaveText saveTexts[] = {
    {QT_TRANSLATE_NOOP("QSaveFile", "Existing file %1 is not writable"), EACCES},
    {QT_TRANSLATE_NOOP("QSaveFile", "Filename refers to a directory"), EISDIR},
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
            return FileReason(t.errnum);
    return platformText;
}

} // namespace os
