/*
 * Looks up and rewrites settings as plain lines of text, with no parsed copy kept between calls:
 * each lookup and each write starts from the file as it is now. A lookup walks the lines and
 * tracks which section it is in; a write edits the list of lines and saves the whole text again.
 */
#include "OwnSettings.h"

#include "os/Errors.h"
#include "os/OwnFile.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// A Velm.ini that is not plainly the user's own (a link, another account's file) is read as none: what
// another account puts there is never applied, and the next save replaces it with a file of the user's.
QStringList readLines(const QString &path)
{
    const std::optional<QByteArray> bytes = os::ReadOwnFile(path);
    if (!bytes)
        return {};
    QString text = QString::fromUtf8(*bytes);
    // Without this, a file with CR LF ends would give values with a stray CR at their end.
    text.remove(QLatin1Char('\r'));
    return text.split(QLatin1Char('\n'));
}

bool isSection(const QString &line) { return line.startsWith(u'[') && line.trimmed().endsWith(u']'); }

} // namespace

QString OwnSettings_Path(const QString &folder) { return QDir(folder).filePath(QStringLiteral("Velm.ini")); }

QString OwnSettings_Get(const QString &path, const QString &section, const QString &key)
{
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    bool inSection = false;
    for (const QString &line : readLines(path)) {
        if (isSection(line))
            inSection = line.trimmed() == header;
        else if (inSection && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

void OwnSettings_Put(const QString &path, const QString &section, const QList<QPair<QString, QString>> &values)
{
    QStringList lines = readLines(path);
    // The split leaves an empty piece after the final LF; unless it goes, each save would add a
    // blank line.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    qsizetype at = lines.indexOf(header);
    if (at < 0) {
        lines << header;
        at = lines.size() - 1;
    }
    for (const auto &[key, raw] : values) {
        const QString line = key + QLatin1Char('=') + QString(raw).replace(QLatin1Char('\n'), QLatin1Char(' '));
        qsizetype i = at + 1;
        // Stops at the key's line, the next section or the end; in the last two cases the key is
        // new and goes in there. With [A], x=1, [B], putting y into A stops at index 2, so y lands
        // before [B].
        while (i < lines.size() && !isSection(lines[i]) && !lines[i].startsWith(key + QLatin1Char('=')))
            ++i;
        if (i < lines.size() && !isSection(lines[i]))
            lines[i] = line;
        else
            lines.insert(i, line);
    }
    os::SaveOwnFile(path, (lines.join(QLatin1Char('\n')) + u'\n').toUtf8(), QStringLiteral("保存できません"));
}
