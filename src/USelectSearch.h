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

// Finds the records whose title or detail lines hold every word, each word within one line: every record,
// done and deleted ones too. The bytes of a data file, as ReadDataFile gives them, are added in pieces cut
// anywhere; finish() appends the rows of the records found, in file order. A header field that is not an
// integer raises the conversion error, as the list raises it; then nothing is appended. The words are as
// SearchWords gives them: none is empty.
class RecordSearch {
public:
    RecordSearch(int kugiri, const QStringList &words);
    void add(QByteArrayView bytes);
    void finish(std::vector<ListedRow> &rows);

private:
    void lines(QByteArrayView bytes);
    void record(const records::Record &r);

    int kugiri_;
    std::vector<QString> words_;                 // folded
    std::vector<records::BytesFinder> anchors_; // bytes a record must hold to be decoded at all
    QByteArray partial_;                         // the start of a line whose end has not come yet
    QByteArray open_;                            // the record still open: its lines from the header on
    std::vector<QByteArrayView> fields_;
    QString text_;                               // a record's lines, folded
    std::vector<ListedRow> found_;
};

// Appends the rows of the data file's records that hold every word, reading the file a piece at a time.
// Raises what ReadDataFile raises.
void SearchDataFile(const QString &path, int kugiri, const QStringList &words, std::vector<ListedRow> &rows);
