#pragma once
// Definition store: named values grouped under keys, in the lines of a text file. A key line is any line
// that does not begin with ","; the value lines ",name=value" that follow it without interruption are its
// block. No widget is involved; the store in memory stays private to its source.

#include <QString>
#include <QStringList>
#include <optional>

// Loads the store from the file, or creates the file empty and empties the store when it is missing.
// A file that cannot be read raises a file error; the store and its loaded file stay as they were.
void Teigi_Load_Create(const QString &File_nm);
// "*" for a key line (the block ends), "-" for a value line without "=", else the value line's name,
// whose value becomes the last value (Teigi_Last_Value). para2 takes no part.
QString Teigi_para2_Get(const QString &para2, const QString &d1);
// Sets name para2 under key para1 to atai1, adding the key at the end when it is absent.
void Teigi_Mod1(const QString &para1, const QString &para2, const QString &atai1);
// Sets name para2 in the block of the key line at index i: replaced in place, or added as the block's
// last value line.
void Teigi_para2_Mod(int i, const QString &para2, const QString &atai1);
// The value of name para2 under key para1, or nothing when the key or the name is absent.
std::optional<QString> Teigi_Get1(const QString &para1, const QString &para2);
// Writes the store back to the file of the last load atomically, in the encoding it was loaded in (code
// page 932, or the byte-order mark and Unicode form of the file). Nothing saves on its own: changes stay
// in memory until this is called. A store loaded from bytes that did not decode is not written.
void Teigi_Save();

// The store's lines and their number.
const QStringList &Teigi_Lines();
int Teigi_Count();
// The file of the last successful load; empty before the first.
const QString &Teigi_Loaded_File();
// The value of the value line parsed last; "*" after a lookup whose key is absent.
const QString &Teigi_Last_Value();
// Empties the store and forgets its file, as before the first load.
void Teigi_Reset();
