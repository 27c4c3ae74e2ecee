/*
 * Gives a folder a random UUID that lasts, kept in its settings file. The file must first prove
 * absent or plain and readable; then a stored identity is returned if it parses, and otherwise one
 * is made, saved and read back. A check that fails throws os::FileError, so no identity is
 * returned that the file did not give back.
 */
#include "FolderIdentity.h"
#include "OwnSettings.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>
#include <array>

namespace {

const QString section = QStringLiteral("Folder"), key = QStringLiteral("identity");

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw os::FileError(QStringLiteral("フォルダの識別子を %1 に保てません (%2)").arg(os::NativePath(path), why));
}

// Version 4 (random) of RFC 4122, from the system's source of randomness.
QString made()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), 16);
    // Four bits become the version (0xA7 turns into 0x47), and below two become the variant (0xFF
    // into 0xBF).
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// Only the spelling that made() writes passes: upper case or braces parse, but do not come back
// the same.
bool reads(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == text;
}

// Velm.ini is read only as a file of its own at its name: a settings file that cannot be read must not pass
// for one without an identity.
void checkReadable(const QString &path)
{
    const QFileInfo info(path);
    // Asked before exists(), which follows links and would take a dangling one for a missing file.
    if (info.isSymLink())
        refuse(path, QStringLiteral("リンクです。Velm の設定ファイルはリンクを通して読み書きしません"));
    if (!info.exists())
        return;
    if (!info.isFile())
        refuse(path, QStringLiteral("ファイルではありません"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, os::FileReason(file.errorString(), path));
}

} // namespace

QString FolderIdentity_Get(const QString &folder)
{
    const QString path = OwnSettings_Path(folder);
    checkReadable(path);
    if (const QString kept = OwnSettings_Get(path, section, key).trimmed(); !kept.isEmpty()) {
        if (!reads(kept))
            refuse(path, QStringLiteral("[%1] %2=%3 が UUID として読めません。この行を消すと新しい識別子が作られ、"
                                        "カレンダーの ToDo は新しい UID になります")
                             .arg(section, key, kept));
        return kept;
    }
    const QString identity = made();
    OwnSettings_Put(path, section, {{key, identity}});
    if (OwnSettings_Get(path, section, key) != identity)
        refuse(path, QStringLiteral("保存した識別子が読み戻せません"));
    return identity;
}
