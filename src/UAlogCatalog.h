#pragma once
// Message catalog: short message codes turned into texts read from a file, one "code,text" per line,
// with up to three arguments filled in at the text's "@" marks. No widget is involved; the log window
// logs the texts (TAlog::Add, Add1, Add2).

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// The loaded catalog. The tables grow with the file, so a catalog of any length fits.
extern QStringList Code_LB;                   // the lines of the catalog file
extern int Code_max;                          // their number
extern std::vector<QString> Code_t;           // Code_t[i]: the code of line i
extern std::vector<std::array<int, 3>> Code_p; // Code_p[i][1]: 1-based start of the text, [2]: its length

// Replaces the catalog by the lines of the file. A file that does not exist or cannot be read raises a
// file error and leaves the loaded catalog as it was.
void Msg_Load(const QString &File_nm);
// The text of the first line with the code, or "? " and the code when the catalog lacks it.
QString Msg_get(const QString &code_1);
// msg_1 with its first three "@" marks replaced by msg_a, msg_b and msg_c; later marks vanish.
QString Msg_Edit(const QString &msg_1, const QString &msg_a, const QString &msg_b, const QString &msg_c);
QString Msg_Get1(const QString &code_1, const QString &msg_a);

void Catalog_Reset();
