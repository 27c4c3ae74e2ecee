#include "USelectList.h"
#include "DataFile.h"
#include "DataFileRecords.h"

using namespace records;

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
    return {entry, RowText(titled ? LineText(lines.text) : QString(), entry[2] != 0), entry[1] == 1, tag};
}

void ListRecords(QByteArrayView bytes, int separatorLength, const int *search, int searchCount, bool andMode,
                 bool hideDone, std::vector<ListedRow> &rows)
{
    std::vector<QByteArrayView> fields;
    std::vector<int> tags;
    for (RecordCursor records(bytes, separatorLength); records.next();) {
        const QByteArrayView header = records.record.header;
        SplitFields(header, fields);
        const std::array<int, 3> entry = RowEntry(fields);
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
    }
}
