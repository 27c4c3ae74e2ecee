#pragma once
// Finding requirements by their words: the records of a data file whose title or detail lines hold every
// word, compared without regard to letter case and to full-width and half-width forms. No widget is
// involved; the selection window lists what this finds, as it lists any search of the items.

#include "USelectList.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

// The words of what the user typed, split at ASCII and ideographic spaces; empty when there are none.
QStringList SearchWords(const QString &typed);

// The text with letter case, full-width ASCII and half-width katakana folded to one form, as the search
// compares them: "ＡＢＣ" and "abc" fold alike, and so do "ｶﾞｲﾄﾞ" and "ガイド". A CR is left out.
QString SearchFold(QStringView text);

// Appends the rows of the records whose title or detail lines hold every word, each word within one line,
// in file order: every record, done and deleted ones too. The records are read as the list reads them,
// so a field that is not an integer raises the conversion error; then nothing is appended.
void SearchRecords(QByteArrayView bytes, int kugiri, const QStringList &words, std::vector<ListedRow> &rows);
