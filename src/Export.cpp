/*
 * Turns the bytes of a data file into Requirement values and writes such values out as CSV or as
 * an iCalendar to-do list. Export_Requirements does the reading, Export_Pick narrows its result to
 * chosen numbers, and Export_Csv and Export_ICalendar each build the whole output in memory and
 * return its bytes. No state is kept between calls, and saving the bytes is left to the caller.
 * The column order stands both in the titles and in the rows of Export_Csv, so the two must change
 * together.
 */
#include "Export.h"
#include "DataFile.h"

#include "os/Clock.h"
#include "os/TextFile.h"

#include <QHash>
#include <QTimeZone>

using namespace records;

std::vector<Requirement> Export_Requirements(QByteArrayView bytes, int kugiri, const Kanri_Items &items)
{
    // QHash::insert overwrites, so the walk runs backwards: with number 3 in rows 0 and 2, row 2
    // goes in first and row 0 then replaces it.
    QHash<int, QString> names;
    for (int i = items.count() - 1; i >= 0; --i)
        names.insert(items.No_t[i], items.kanri_SL[i]); // the first row of a number names it, as the list checks it
    std::vector<Requirement> list;
    std::vector<QByteArrayView> fields;
    for (RecordCursor records(bytes, kugiri); records.next();) {
        const Record &r = records.record;
        Requirement q;
        SplitFields(r.header, fields);
        // A header without a number field hands over an empty view cut from its own end, which
        // still points into the file's bytes.
        q.number = FieldInt(fields.size() > 1 ? fields[1] : r.header.sliced(r.header.size()));
        // The two marks are read differently: a mark of 2 leaves the requirement not done, but
        // counts as deleted.
        q.done = fields.size() > 2 && FieldInt(fields[2]) == 1;
        q.deleted = fields.size() > 3 && FieldInt(fields[3]) != 0;
        if (fields.size() > 4) {
            // Kept before the conversion is tried: when that throws, date stays invalid and
            // Export_Csv falls back on this text.
            q.dateText = LineText(fields[4]);
            try {
                q.date = os::TextToDate(q.dateText);
            } catch (const os::ConvertError &) {
                // Written as it stands: the file is the user's to mend, and an export hides nothing.
            }
        }
        // The lines of the record up to the next header: tag line, title, details; a missing one is empty.
        LineCursor lines(r.lines);
        // The tag line's fields go into the same vector, so whatever is needed from the header
        // must be read before this point.
        if (lines.next()) {
            SplitFields(lines.text, fields);
            for (const QByteArrayView f : fields) {
                if (f.isEmpty())
                    continue;
                // A 0 is no tag. With only item 3 known, the tag line "0,3,9" gives the name of
                // item 3 and the text "9".
                const int n = FieldInt(f);
                if (n != 0)
                    q.items << names.value(n, QString::number(n));
            }
        }
        if (lines.next())
            q.title = LineText(lines.text);
        while (lines.next())
            q.details << LineText(lines.text);
        list.push_back(std::move(q));
    }
    return list;
}

// The result follows the order and the repeats of numbers: for {5, 2, 5} without a record 2 it
// holds record 5 twice, and missing becomes 1. The reversed walk lets the first record of a
// repeated number win. The hash points into all, but the result holds copies.
std::vector<Requirement> Export_Pick(const std::vector<Requirement> &all, const std::vector<int> &numbers, int *missing)
{
    QHash<int, const Requirement *> byNumber;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        byNumber.insert(it->number, &*it);
    std::vector<Requirement> picked;
    picked.reserve(numbers.size());
    int gone = 0;
    for (const int n : numbers) {
        if (const Requirement *q = byNumber.value(n))
            picked.push_back(*q);
        else
            ++gone;
    }
    if (missing)
        *missing = gone;
    return picked;
}

QStringList Export_CsvTitles()
{
    return {QStringLiteral("番号"),     QStringLiteral("完了"), QStringLiteral("削除"), QStringLiteral("登録日"),
            QStringLiteral("管理項目"), QStringLiteral("要件"), QStringLiteral("詳細")};
}

// Quotes a field only when it needs it, doubling the quotes inside: a"b becomes "a""b".
// Import_SplitCsv undoes this.
QString Export_CsvField(const QString &text)
{
    bool quote = false;
    for (const QChar c : text)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    if (!quote)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QByteArray Export_Csv(const std::vector<Requirement> &list, CsvEncoding encoding)
{
    QString text;
    text.reserve(qsizetype(list.size()) * 64 + 64);
    text += Export_CsvTitles().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const Requirement &q : list) {
        text += QString::number(q.number);
        text += q.done ? QStringLiteral(",1") : QStringLiteral(",0");
        text += q.deleted ? QStringLiteral(",1,") : QStringLiteral(",0,");
        text += Export_CsvField(q.date.isValid() ? q.date.toString(QStringLiteral("yyyy/MM/dd")) : q.dateText);
        text += QLatin1Char(',');
        // Several items, like several detail lines, share one field with LF between them; the LF
        // makes Export_CsvField quote it, so it cannot be taken for the end of the row.
        text += Export_CsvField(q.items.join(QLatin1Char('\n')));
        text += QLatin1Char(',');
        text += Export_CsvField(q.title);
        text += QLatin1Char(',');
        text += Export_CsvField(q.details.join(QLatin1Char('\n')));
        text += QStringLiteral("\r\n");
    }
    if (encoding == CsvEncoding::CodePage)
        return os::Encode(text);
    // The mark is what decodeFile goes by on import; without it the bytes would be taken for code
    // page text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Works character by character, so a backslash it adds is not escaped again: "a,b" becomes "a\,b".
// A CR is dropped as a control character, so CR LF leaves just the "\n" mark.
QString Export_IcalText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u';': out += QStringLiteral("\\;"); break;
        case u',': out += QStringLiteral("\\,"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += c; break;
        default:
            // A TEXT value holds no other control character; a calendar would refuse the whole file.
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
                out += c;
        }
    }
    return out;
}

QByteArray Export_IcalFold(const QByteArray &line)
{
    // At most 75 octets a line, the space that begins a continuation line included. A cut never falls
    // before a UTF-8 continuation byte, so every character stays whole on one line.
    QByteArray out;
    out.reserve(line.size() + line.size() / 70 * 3 + 2);
    qsizetype from = 0;
    qsizetype room = 75;
    // 160 ASCII bytes come out as 75, 74 and 11; the later lines have room for 74 because their
    // leading space takes one octet.
    while (line.size() - from > room) {
        qsizetype cut = from + room;
        // line[cut] is the first byte of the next line and exists because more than room bytes are
        // left. UTF-8 has at most three continuation bytes in a row, so cut stays well beyond
        // from.
        while ((uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + from, cut - from).append("\r\n ");
        from = cut;
        room = 74;
    }
    out.append(line.constData() + from, line.size() - from).append("\r\n");
    return out;
}

QByteArray Export_ICalendar(const std::vector<Requirement> &list, const QString &folderKey, const QDateTime &now)
{
    const auto utc = [](const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1(); };
    const QByteArray stamp = utc(now);
    const QByteArray key = folderKey.toUtf8();
    QByteArray out;
    out.reserve(qsizetype(list.size()) * 200 + 100);
    out += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velm//Velm//JA\r\nCALSCALE:GREGORIAN\r\n";
    for (const Requirement &q : list) {
        if (q.deleted)
            continue;
        out += "BEGIN:VTODO\r\n";
        // The same number and folderKey give the same UID at each export, by which a calendar can
        // recognise an entry it already has.
        out += Export_IcalFold("UID:" + QByteArray::number(q.number) + '-' + key + "@velm");
        out += "DTSTAMP:" + stamp + "\r\n";
        // The local midnight that begins the day, in UTC: nine hours ahead of UTC, the 2nd becomes
        // 15:00 on the 1st.
        if (q.date.isValid())
            out += "CREATED:" + utc(q.date.startOfDay()) + "\r\n";
        out += Export_IcalFold("SUMMARY:" + Export_IcalText(q.title).toUtf8());
        if (!q.details.isEmpty())
            out += Export_IcalFold("DESCRIPTION:" + Export_IcalText(q.details.join(QLatin1Char('\n'))).toUtf8());
        if (!q.items.isEmpty()) {
            // Escaped one by one before joining, so that only a comma inside a name gets a
            // backslash: "a,b" and "c" give "a\,b,c".
            QStringList escaped;
            for (const QString &name : q.items)
                escaped << Export_IcalText(name);
            out += Export_IcalFold("CATEGORIES:" + escaped.join(QLatin1Char(',')).toUtf8());
        }
        out += q.done ? "STATUS:COMPLETED\r\n" : "STATUS:NEEDS-ACTION\r\n";
        out += "END:VTODO\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
}
