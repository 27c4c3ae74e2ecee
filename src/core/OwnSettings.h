#pragma once
// Velm.ini: the settings that are Velm's own, beside its three files, where the programs that share Kanri1
// never see them. Sections of key=value lines in UTF-8 ([Exchange] holds what the export, import and print
// dialogs chose last). Each unit reads and writes its own keys of its own section: a write keeps every other
// line as it stands. The file is saved whole, atomically, readable and writable by the user alone.

#include <QList>
#include <QPair>
#include <QString>

// The settings file of the folder of the three files.
QString OwnSettings_Path(const QString &folder);
// The value of key in section; empty when the file, the section or the key is not there.
QString OwnSettings_Get(const QString &path, const QString &section, const QString &key);
// Sets the keys of section to the values (a line break in a value is written as a space). Raises os::Error
// when the file cannot be saved; it then holds what it held.
void OwnSettings_Put(const QString &path, const QString &section, const QList<QPair<QString, QString>> &values);
