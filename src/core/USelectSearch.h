#pragma once
// Finding requirements by their words: the records of a data file whose title or detail lines hold every
// word, compared without regard to letter case and to full-width and half-width forms. No widget is
// involved; the selection window lists what this finds, as it lists any search of the items.

#include "DataFile.h"
#include "USelectList.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

// The words of what the user typed, split at ASCII and ideographic spaces (and line ends, which a pasted
// text may hold); empty when there are none.
QStringList SearchWords(const QString &typed);

// The text with letter case, full-width ASCII and half-width katakana folded to one form, as the search
// compares them: "ＡＢＣ" and "abc" fold alike, and so do "ｶﾞｲﾄﾞ" and "ガイド". A CR is left out.
QString SearchFold(QStringView text);

// Appends the rows of the records in a data file's form whose title or detail lines hold every word, each
// word within one line: every record, done and deleted ones too, in file order. A header field that is not
// an integer raises the conversion error, as the list raises it; then nothing is appended. The words are as
// SearchWords gives them: none is empty.
void SearchRecords(QByteArrayView form, int separatorLength, const QStringList &words, std::vector<ListedRow> &rows);

// The same for the data file at path (DataFile): raises what reading it raises, and names the file and the
// line of a header field that is not an integer.
void SearchDataFile(const QString &path, int separatorLength, const QStringList &words, std::vector<ListedRow> &rows);
