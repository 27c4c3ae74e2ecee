#pragma once
// Definition store: named values grouped under keys, in the lines of a text file. A key line is any line
// that does not begin with ","; the value lines ",name=value" that follow it without interruption are its
// block. No widget is involved.

#include <QString>
#include <QStringList>
#include <optional>

extern QStringList Teigi_SL; // the store's lines
extern int Teigi_Count;      // always the number of lines of Teigi_SL
extern QString Teigi_File1;  // the file of the last successful load
extern QString Atai_R;       // the value of the value line parsed last

// Loads the store from the file, or creates the file empty and empties the store when it is missing.
// A file that cannot be read raises a file error; the store and Teigi_File1 stay as they were.
void Teigi_Load_Create(const QString &File_nm);
// "*" for a key line (the block ends), "-" for a value line without "=", else the value line's name,
// with Atai_R set to its value. para2 takes no part.
QString Teigi_para2_Get(const QString &para2, const QString &d1);
// Sets name para2 under key para1 to atai1, adding the key at the end when it is absent.
void Teigi_Mod1(const QString &para1, const QString &para2, const QString &atai1);
// Sets name para2 in the block of the key line at index i: replaced in place, or added as the block's
// last value line.
void Teigi_para2_Mod(int i, const QString &para2, const QString &atai1);
// The value of name para2 under key para1, or nothing when the key or the name is absent.
std::optional<QString> Teigi_Get1(const QString &para1, const QString &para2);
// Writes the store back to Teigi_File1 atomically, in the encoding it was loaded in (code page 932,
// or the byte-order mark and Unicode form of the file). Nothing saves on its own: changes stay in
// memory until this is called. A store loaded from bytes that did not decode is not written.
void Teigi_Save();

void Teigi_Reset();
