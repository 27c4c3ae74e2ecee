#pragma once
// The files' code page, 932 (Windows-31J), by table in both directions: the data files are read a title at
// a time, and the tables make that as cheap as copying. They are built once, at the first use, from the
// checked-in table (os/CodePage932Table.h), so that every platform reads and writes the same bytes.

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace os {

// Decodes the bytes; lossy (when given) becomes true when some bytes are not a character of the code page.
QString DecodeCodePage(QByteArrayView bytes, bool *lossy = nullptr);
// Appends the decoded bytes to out; bytes that are no character of the code page become U+FFFD. With a
// map, each character c is appended as map[c], and not at all when that is 0.
void AppendDecoded(QByteArrayView bytes, QString &out, const char16_t *map = nullptr);
// Encodes the text, a character with a counterpart (above) as that; the characters the code page cannot
// hold are left out of the bytes and listed, once each, in bad (when given).
QByteArray EncodeCodePage(QStringView text, QString *bad = nullptr);
// A character that input methods and web pages give in place of one the code page holds under another
// code point, and that character ("〜" U+301C for "～" U+FF5E at 0x8160, say); nothing else has one.
struct Counterpart {
    char16_t typed;
    char16_t stored;
};
// The seven pairs, as other converters of this code page store them.
const Counterpart (&CodePageCounterparts())[7];
// The character that c is stored as: its counterpart in the code page, or c itself.
char16_t StoredCharacter(char16_t c);
// The text with every character that has a counterpart replaced by it: what the code page will hold.
QString AsStored(QString text);
// Where the first byte stands that begins no character of the code page (a lead byte at the end included);
// -1 when every byte is a part of one.
qsizetype FirstNonCodePageByte(QByteArrayView bytes);
// Calls f with the bytes of every character of the code page (one byte, or a lead and a trail byte) and the
// character they decode to. Several byte sequences may give one character.
void ForEachCodePageCharacter(const std::function<void(QByteArrayView, char16_t)> &f);

// The system's ANSI code page: GetACP() on Windows; 932 elsewhere, where the files are 932 by rule. The
// files are 932 whatever this says: they move between Japanese systems, and a Windows set to another code
// page would otherwise write files that no other copy of the program reads back. The program says so in
// its log where the two differ.
int SystemCodePage();

} // namespace os
