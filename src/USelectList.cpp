#include "USelectList.h"
#include "UInputRecords.h"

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

void ListRecords(QByteArrayView bytes, int kugiri, const int *search, int searchCount, bool andMode,
                 bool hideDone, std::vector<ListedRow> &rows)
{
    std::vector<QByteArrayView> fields;
    std::vector<int> tags;
    bool add_flag = false; // the last entry still waits for its title
    auto addRow = [&](const QString &title) {
        ListedRow &r = rows.back();
        r.text = RowText(title, r.entry[2] != 0);
        add_flag = false;
    };
    for (LineCursor line(bytes); line.next();) {
        if (!IsHeader(line.text, kugiri)) {
            if (add_flag)
                addRow(LineText(line.text));
            continue;
        }
        // A shown record without a title line gets an empty row, so that rows and entries stay paired.
        if (add_flag)
            addRow(QString());

        const QByteArrayView header = line.text;
        SplitFields(header, fields);
        const std::array<int, 3> entry = RowEntry(fields);
        // The tag line follows without a test for the end of the file: missing, it reads as empty (at the
        // header's end, which an error then names).
        SplitFields(line.next() ? line.text : header.sliced(header.size()), fields);
        tags.clear();
        for (const QByteArrayView f : fields)
            tags.push_back(FieldInt(f));

        if (!TagsMatch(search, searchCount, tags, andMode) || (hideDone && entry[1] != 0))
            continue; // a hidden record leaves add_flag as it was
        rows.push_back({entry, QString(), entry[1] == 1});
        add_flag = true;
    }
    if (add_flag)
        addRow(QString());
}
