#pragma once
// Message catalog: short message codes turned into texts read from a file, one "code,text" per line,
// with up to three arguments filled in at the text's "@" marks. No widget is involved; the log window
// logs the texts (TAlog::Add, Add1, Add2). The loaded catalog stays private to its source.

#include <QString>
#include <QStringList>

// Replaces the catalog by the lines of the file. A file that does not exist or cannot be read raises a
// file error and leaves the loaded catalog as it was. A catalog of any length fits.
void Msg_Load(const QString &File_nm);
// The text of the first line with the code, or "? " and the code when the catalog lacks it.
QString Msg_get(const QString &code_1);
// msg_1 with its first three "@" marks replaced by msg_a, msg_b and msg_c; later marks vanish.
QString Msg_Edit(const QString &msg_1, const QString &msg_a, const QString &msg_b, const QString &msg_c);
QString Msg_Get1(const QString &code_1, const QString &msg_a);

// The number of lines of the loaded catalog, and the lines.
int Code_max();
const QStringList &Code_Lines();
// Empties the catalog, as before the first load.
void Catalog_Reset();
