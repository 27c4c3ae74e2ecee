#pragma once
// The filter of the selection list: which records of a data file match the search table, and the row
// each one gets. No widget is involved; the selection window shows what this finds.

#include "DataFile.h"
#include "Dates.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// What the list shows for one record: the row and its entry of select_tbl.
struct ListedRow {
    std::array<int, 3> entry;      // requirement number, done mark, deleted mark
    QString text;                  // the title, after "<削除>" when the record is deleted
    bool checked;                  // done mark exactly 1
    size_t tagHash = 0;            // the record's tag line as it was listed (TagLineHash): what a re-tag overwrites
    std::optional<dates::Due> due; // header field 6, when it reads
    bool repeats = false;          // header field 7 holds a rule that reads
    QDate registered;              // header field 5, when it reads
    QString title;                 // the title alone
    QString badDates;              // the date fields that do not read, in words (Dates.h); empty when all read
    qsizetype at = -1;             // where its header begins in the form listed (ListRecords), else -1
    bool operator==(const ListedRow &o) const { return entry == o.entry && text == o.text && checked == o.checked; }
};

// The entry of a record's row from the fields of its header line: its number, done mark and deleted
// mark (0 when the header has no fourth field). A field that is not an integer raises a conversion error.
std::array<int, 3> RowEntry(const std::vector<QByteArrayView> &fields);

// The text of a row: the title, after "<削除>" when the requirement is deleted.
QString RowText(const QString &title, bool deleted);

// The row of a record whose header gave entry: its title is the line after the tag line (empty when the
// record has none), its tag line the line after the header.
ListedRow RowOf(const records::Record &r, const std::array<int, 3> &entry);

// The requirements of a data file's form that belong in the dated listing (dates::InDatedListing), in file
// order; a header whose number or marks are no integers raises a conversion error.
void ListDated(QByteArrayView bytes, int separatorLength, const QDate &today, std::vector<ListedRow> &rows);
// The requirements of a data file's form numbered first to last, in file order.
void ListNumbered(QByteArrayView bytes, int separatorLength, int first, int last, std::vector<ListedRow> &rows);

// Puts the rows in the order asked (dates::SortedIndexes); the file's order leaves them as they are.
void SortRows(std::vector<ListedRow> &rows, const dates::SortOrder &order);

// Whether a tag line's numbers match the search table: all of its entries (AND, every equal pair
// counted) or any of them (OR).
bool TagsMatch(const int *search, int searchCount, const std::vector<int> &tags, bool andMode);

// What a walk that read the number of every header found: the highest, and whether each is above the one before
// (then no number stands twice, and a row's place is the only record of its number).
struct HeaderNumbers {
    int highest = 0;
    bool ascending = true;
};
// Appends the rows of the records in a data file's form that match the search, in file order, each with its
// place. A field that is not an integer raises a conversion error; the rows appended before it stay in rows.
HeaderNumbers ListRecords(QByteArrayView bytes, int separatorLength, const int *search, int searchCount, bool andMode,
                          bool hideDone, std::vector<ListedRow> &rows);

// What a listing asks for: the requirements whose tag lines match the items (the search table, all of them or
// any, the done ones left out or not), or those that hold the words, or the dated listing (期限一覧), or those
// numbered first to last.
struct ListingRule {
    enum class Kind { Items, Words, Dated, Numbers } kind = Kind::Items;
    std::vector<int> items;
    bool andMode = false;
    bool hideDone = false;
    QStringList words;
    int first = 0, last = -1; // Numbers: the requirements numbered first to last (those an import stored)
};
// Appends the rows of the records of a data file's form that the listing takes: in file order, the dated listing
// by due. Raises as the listing's own walk does (ListRecords, SearchRecords, ListDated, ListNumbered). Gives what
// it found of the numbers where the listing read every header's (a listing by items), so that a writer after it
// need not walk the file for the highest (DataFile::noteHighestNumber) nor to the record (RecordPlace).
std::optional<HeaderNumbers> ListByRule(QByteArrayView bytes, int separatorLength, const ListingRule &rule,
                                        const QDate &today, std::vector<ListedRow> &rows);
