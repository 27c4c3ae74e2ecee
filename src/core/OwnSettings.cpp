#include "OwnSettings.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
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
        while (i < lines.size() && !isSection(lines[i]) && !lines[i].startsWith(key + QLatin1Char('=')))
            ++i;
        if (i < lines.size() && !isSection(lines[i]))
            lines[i] = line;
        else
            lines.insert(i, line);
    }
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write((lines.join(QLatin1Char('\n')) + u'\n').toUtf8()) >= 0 &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.commit();
    if (!saved)
        throw os::Error(QStringLiteral("%1 に保存できません: %2").arg(os::NativePath(path), file.errorString()));
}
