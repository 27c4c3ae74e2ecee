#pragma once
// The filter of the selection list: which records of a data file match the search table, and the row
// each one gets. No widget is involved; the selection window shows what this finds.

#include <QByteArrayView>
#include <QString>
#include <array>
#include <vector>

// What the list shows for one record: the row and its entry of select_tbl.
struct ListedRow {
    std::array<int, 3> entry; // requirement number, done mark, deleted mark
    QString text;             // the title, after "<削除>" when the record is deleted
    bool checked;             // done mark exactly 1
    bool operator==(const ListedRow &) const = default;
};

// The entry of a record's row from the fields of its header line: its number, done mark and deleted
// mark (0 when the header has no fourth field). A field that is not an integer raises a conversion error.
std::array<int, 3> RowEntry(const std::vector<QByteArrayView> &fields);

// The text of a row: the title, after "<削除>" when the requirement is deleted.
QString RowText(const QString &title, bool deleted);

// Whether a tag line's numbers match the search table: all of its entries (AND, every equal pair
// counted) or any of them (OR).
bool TagsMatch(const int *search, int searchCount, const std::vector<int> &tags, bool andMode);

// Appends the rows of the records in the data file's bytes (as ReadDataFile gives them) that match the
// search, in file order. A field that is not an integer raises a conversion error; the rows appended
// before it stay in rows.
void ListRecords(QByteArrayView bytes, int kugiri, const int *search, int searchCount, bool andMode,
                 bool hideDone, std::vector<ListedRow> &rows);
