/*
 * Walks the records of a data file's form, decides from header and tag line which ones a listing
 * takes, and builds a row for each. ListByRule picks the walk; each walk splits the header, turns
 * it into the three-number entry, applies its own test and hands the record to RowOf. The walks
 * append to the caller's rows, and only the one by items also reports on the numbers it passed.
 */
#include "USelectList.h"
#include "DataFile.h"
#include "DataFileRecords.h"
#include "USelectSearch.h"

using namespace records;

// AND mode compares the count of equal pairs with the table's size: search 10, 12 against tags 0,
// 10, 12 counts 2 of 2. An empty table matches everything in AND mode and nothing in OR mode.
bool TagsMatch(const int *search, int searchCount, const std::vector<int> &tags, bool andMode)
{
    int m_count = 0;
    for (int i = 0; i < searchCount; ++i) {
        for (const int tag : tags) {
            if (search[i] == tag) {
                ++m_count;
                if (!andMode)
                    break; // in OR mode an entry counts once
            }
        }
    }
    return andMode ? m_count == searchCount : m_count > 0;
}

// A missing number or done mark goes to FieldInt as an empty field, while a missing deleted mark
// is simply 0, as shorter headers are accepted.
std::array<int, 3> RowEntry(const std::vector<QByteArrayView> &fields)
{
    return {FieldInt(fields.size() > 1 ? fields[1] : QByteArrayView()),
            FieldInt(fields.size() > 2 ? fields[2] : QByteArrayView()), fields.size() >= 4 ? FieldInt(fields[3]) : 0};
}

QString RowText(const QString &title, bool deleted) { return deleted ? QStringLiteral("<削除>") + title : title; }

ListedRow RowOf(const Record &r, const std::array<int, 3> &entry)
{
    LineCursor lines(r.lines);
    const bool tagged = lines.next();
    const size_t tag = TagLineHash(tagged ? lines.text : QByteArrayView());
    const bool titled = tagged && lines.next();
    // The row is checked for a done mark of exactly 1, whereas hideDone in ListRecords leaves out
    // any mark other than 0.
    ListedRow row{entry, {}, entry[1] == 1, tag};
    row.title = titled ? LineText(lines.text) : QString();
    row.text = RowText(row.title, entry[2] != 0);
    // The date fields are read only where the header has them: most headers end at the registration date.
    std::vector<QByteArrayView> fields;
    SplitFields(r.header, fields);
    if (fields.size() > 4)
        row.registered = dates::ParseDate(LineText(fields[4])).value_or(QDate());
    if (fields.size() > size_t(dates::dueField)) {
        const dates::Fields read = dates::Read(fields);
        row.due = read.due;
        row.repeats = read.repeat.has_value();
        row.badDates = read.bad;
    }
    return row;
}

void ListDated(QByteArrayView bytes, int separatorLength, const QDate &today, std::vector<ListedRow> &rows)
{
    std::vector<QByteArrayView> fields;
    for (RecordCursor records(bytes, separatorLength); records.next();) {
        const QByteArrayView header = records.record.header;
        // Most records have no due: their headers end before field 6, and nothing more of them is read.
        SplitFields(header, fields);
        // This test stands before RowEntry, so a header without a due raises no conversion error
        // here, whatever its number or marks hold.
        if (fields.size() <= size_t(dates::dueField) || fields[dates::dueField].isEmpty())
            continue;
        const std::array<int, 3> entry = RowEntry(fields);
        const std::optional<dates::Due> due = dates::ParseDue(LineText(fields[dates::dueField]));
        if (!dates::InDatedListing(due, entry[1], entry[2], today))
            continue;
        rows.push_back(RowOf(records.record, entry));
    }
    // The sort takes in all of rows, including those that were there before the call.
    SortRows(rows, {dates::SortOrder::Due, false});
}

void ListNumbered(QByteArrayView bytes, int separatorLength, int first, int last, std::vector<ListedRow> &rows)
{
    std::vector<QByteArrayView> fields;
    for (RecordCursor records(bytes, separatorLength); records.next();) {
        SplitFields(records.record.header, fields);
        const std::array<int, 3> entry = RowEntry(fields);
        // Both ends are included; a rule's default of 0 to -1 takes no record.
        if (entry[0] >= first && entry[0] <= last)
            rows.push_back(RowOf(records.record, entry));
    }
}

void SortRows(std::vector<ListedRow> &rows, const dates::SortOrder &order)
{
    if (order == dates::SortOrder{} || rows.size() < 2)
        return;
    std::vector<dates::SortItem> items(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        items[i] = {int(i), rows[i].due, rows[i].registered, rows[i].title, rows[i].entry[1] == 1};
    // The order must name each index exactly once, because the rows are moved out of the old list:
    // a second visit would find an emptied row.
    const std::vector<int> at = dates::SortedIndexes(items, order);
    std::vector<ListedRow> sorted;
    sorted.reserve(rows.size());
    for (const int i : at)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

HeaderNumbers ListRecords(QByteArrayView bytes, int separatorLength, const int *search, int searchCount, bool andMode,
                          bool hideDone, std::vector<ListedRow> &rows)
{
    std::vector<QByteArrayView> fields;
    std::vector<int> tags;
    HeaderNumbers numbers;
    std::optional<int> previous;
    for (RecordCursor records(bytes, separatorLength); records.next();) {
        const QByteArrayView header = records.record.header;
        SplitFields(header, fields);
        const std::array<int, 3> entry = RowEntry(fields);
        // Numbers are judged before the filter, so records not shown count too. The comparison is
        // strict: 3, 5, 5 clears the flag, and it stays cleared.
        numbers.ascending = numbers.ascending && (!previous || entry[0] > *previous);
        numbers.highest = std::max(numbers.highest, entry[0]);
        previous = entry[0];
        // The tag line is the line after the header, whatever it is: a header there is no number, and the
        // list stops at it. Missing at the end of the file, it reads as empty (at the header's end, which an
        // error then names).
        LineCursor lines(records.afterHeader());
        SplitFields(lines.next() ? lines.text : header.sliced(header.size()), fields);
        tags.clear();
        for (const QByteArrayView f : fields)
            tags.push_back(FieldInt(f));

        if (!TagsMatch(search, searchCount, tags, andMode) || (hideDone && entry[1] != 0))
            continue;
        // A shown record without a title line gets an empty row, so that rows and entries stay paired.
        rows.push_back(RowOf(records.record, entry));
        // The offset holds because the record's bytes are a view into the same buffer as bytes,
        // not a copy.
        rows.back().at = records.record.bytes.data() - bytes.data();
    }
    return numbers;
}

std::optional<HeaderNumbers> ListByRule(QByteArrayView bytes, int separatorLength, const ListingRule &rule,
                                        const QDate &today, std::vector<ListedRow> &rows)
{
    switch (rule.kind) {
    case ListingRule::Kind::Items:
        return ListRecords(bytes, separatorLength, rule.items.data(), int(rule.items.size()), rule.andMode,
                           rule.hideDone, rows);
    case ListingRule::Kind::Words:
        SearchRecords(bytes, separatorLength, rule.words, rows);
        break;
    case ListingRule::Kind::Dated:
        ListDated(bytes, separatorLength, today, rows);
        break;
    case ListingRule::Kind::Numbers:
        ListNumbered(bytes, separatorLength, rule.first, rule.last, rows);
        break;
    }
    // The other listings collect no numbers, so the caller gets no value rather than a highest of
    // 0.
    return std::nullopt;
}
