/*
 * Writes requirements out as CSV or as iCalendar tasks. An ExportSource splits the data into
 * records once, can be narrowed by pick, and decodes a record into a Requirement each time at is
 * called, so both exporters walk it row by row instead of holding every decoded row. Text that
 * cannot be read as a date, rule or reminder is kept beside the empty value, and the CSV writes it
 * as it stands, while the calendar leaves it out. Bytes that do not decode are marked on the
 * Requirement; the exporters count them through note, and the code page CSV throws instead.
 */
#include "Export.h"
#include "DataFile.h"
#include "Vtodo.h"
#include "VtodoLines.h"

#include "os/Clock.h"
#include "os/TextFile.h"

#include <QHash>
#include <QTimeZone>
#include <algorithm>

using namespace records;

// Looks the field up by its bytes and parses only on a miss. A failure is stored too, as a null
// date, so a bad text that recurs is tried once.
QDate ExportSource::DateCache::read(QByteArrayView field)
{
    const auto it = read_.constFind(field.toByteArray());
    if (it != read_.cend())
        return *it;
    QDate date;
    try {
        date = os::TextToDate(LineText(field));
    } catch (const os::ConvertError &) {
        // Written as it stands: the file is the user's to mend, and an export hides nothing.
    }
    read_.insert(field.toByteArray(), date);
    return date;
}

namespace {

// "yyyy/MM/dd", the spreadsheets' own form whatever the user's separator.
QString csvDate(const QDate &date)
{
    // One table per thread, so no lock is needed. Callers pass valid dates only: the registration
    // date is checked first, and a due comes out of ParseDue.
    static thread_local QHash<qint64, QString> written;
    const auto it = written.constFind(date.toJulianDay());
    if (it != written.cend())
        return *it;
    const QString text = date.toString(QStringLiteral("yyyy/MM/dd"));
    written.insert(date.toJulianDay(), text);
    return text;
}

} // namespace

ExportSource::ExportSource(QByteArrayView bytes, int kugiri, const Kanri_Items &items)
{
    // Runs backwards because insert replaces an earlier entry, which leaves the first row's name
    // standing.
    for (int i = items.count() - 1; i >= 0; --i)
        names_.insert(items.No_t[i], items.kanri_SL[i]); // the first row of a number names it, as the list checks it
    for (RecordCursor records(bytes, kugiri); records.next();)
        records_.push_back(records.record);
}

qsizetype ExportSource::bytesSize() const
{
    qsizetype size = 0;
    for (const Record &r : records_)
        size += r.bytes.size();
    return size;
}

// Narrows the source to the numbers asked, in their order, and returns how many were not found. A
// number given twice yields its record twice. The rest are dropped, so a later pick sees only what
// this one kept.
int ExportSource::pick(const std::vector<int> &numbers)
{
    QHash<int, qsizetype> byNumber;
    std::vector<QByteArrayView> fields;
    // Backwards again, so that of several records with one number the first is taken.
    for (qsizetype i = qsizetype(records_.size()) - 1; i >= 0; --i)
        byNumber.insert(HeaderNumber(records_[i].header), i);
    std::vector<Record> picked;
    picked.reserve(numbers.size());
    int missing = 0;
    for (const int n : numbers) {
        if (const auto it = byNumber.constFind(n); it != byNumber.cend())
            picked.push_back(records_[*it]);
        else
            ++missing;
    }
    records_ = std::move(picked);
    return missing;
}

Requirement ExportSource::at(qsizetype i) const
{
    const Record &r = records_[i];
    Requirement q;
    const auto text = [&q](QByteArrayView line) {
        bool lossy = false;
        QString s = os::Decode(line, &lossy);
        // Only the first failure is kept, and it points to the start of the field or line, not to
        // the bad byte itself.
        if (lossy && !q.undecodable)
            q.undecodable = line.data();
        return s;
    };
    std::vector<QByteArrayView> fields;
    SplitFields(r.header, fields);
    // An empty view at the end of the header stands in for a missing number, so FieldInt still
    // gets a position in the header.
    q.number = FieldInt(fields.size() > 1 ? fields[1] : r.header.sliced(r.header.size()));
    // The two marks are read differently: done takes exactly 1, while deleted takes any value but
    // 0.
    q.done = fields.size() > 2 && FieldInt(fields[2]) == 1;
    q.deleted = fields.size() > 3 && FieldInt(fields[3]) != 0;
    // The raw text is kept only when no date could be read, so a valid date leaves dateText empty.
    if (fields.size() > 4) {
        q.date = dates_.read(fields[4]);
        if (!q.date.isValid())
            q.dateText = text(fields[4]);
    }
    if (fields.size() > dates::dueField) {
        const dates::Fields read = dates::Read(fields);
        q.due = read.due;
        q.repeat = read.repeat;
        q.remind = read.remind;
        // bad is filled only when a non-empty field failed, so the usual record skips decoding the
        // three texts again.
        if (!read.bad.isEmpty()) {
            const auto unread = [&](int field, bool readIt) {
                return readIt || field >= int(fields.size()) ? QString() : text(fields[field]);
            };
            q.dueText = unread(dates::dueField, bool(q.due));
            q.repeatText = unread(dates::repeatField, bool(q.repeat));
            q.remindText = unread(dates::remindField, bool(q.remind));
        }
    }
    // The lines of the record up to the next header: tag line, title, details; a missing one is empty.
    LineCursor lines(r.lines);
    if (lines.next()) {
        // Reuses fields, so everything needed from the header has to be read before this point.
        SplitFields(lines.text, fields);
        for (const QByteArrayView f : fields) {
            if (f.isEmpty())
                continue;
            const int n = FieldInt(f);
            // Zero means no item and is skipped; a number without a name in the list is shown as
            // the number itself.
            if (n != 0)
                q.items << names_.value(n, QString::number(n));
        }
    }
    if (lines.next())
        q.title = text(lines.text);
    while (lines.next())
        q.details << text(lines.text);
    return q;
}

std::vector<Requirement> ExportSource::all() const
{
    std::vector<Requirement> list;
    list.reserve(records_.size());
    for (qsizetype i = 0; i < size(); ++i)
        list.push_back(at(i));
    return list;
}

QStringList Export_CsvTitles()
{
    // The order must match the columns as Export_Csv appends them.
    return {QStringLiteral("番号"),     QStringLiteral("完了"), QStringLiteral("削除"), QStringLiteral("登録日"),
            QStringLiteral("管理項目"), QStringLiteral("要件"), QStringLiteral("詳細"), QStringLiteral("期限"),
            QStringLiteral("繰り返し"), QStringLiteral("通知")};
}

QString Export_DueText(const Requirement &q)
{
    // Without a readable due, the field's own text is given, which is empty when nothing was set.
    if (!q.due)
        return q.dueText;
    // The spreadsheets' own form, as the registration date's.
    QString text = csvDate(q.due->date);
    if (q.due->time)
        text += QLatin1Char(' ') + q.due->time->toString(QStringLiteral("HH:mm"));
    return text;
}

QString Export_RuleText(const Requirement &q) { return q.repeat ? dates::RuleText(*q.repeat) : q.repeatText; }

QString Export_RemindText(const Requirement &q) { return q.remind ? QString::number(*q.remind) : q.remindText; }

namespace {

void appendCsvField(QString &out, const QString &text)
{
    // Quotes are added only for a comma, a quote or a line break. The guard goes inside them: =1,2
    // becomes "'=1,2".
    const bool quote = std::any_of(text.begin(), text.end(),
                                   [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
    if (!quote) {
        if (Export_CsvNeedsGuard(text))
            out += u'\'';
        out += text;
        return;
    }
    out += u'"';
    if (Export_CsvNeedsGuard(text))
        out += u'\'';
    for (const QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

// The parts joined by LF, as one field.
void appendCsvLines(QString &out, const QStringList &parts)
{
    // A single part may go without quotes; two or more always need them, because the LF between
    // them is part of the field.
    if (parts.size() == 1)
        return appendCsvField(out, parts[0]);
    if (parts.isEmpty())
        return;
    out += u'"';
    // Only the first part is looked at, since the cell's text begins with it.
    if (Export_CsvNeedsGuard(parts[0]))
        out += u'\'';
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += u'\n';
        for (const QChar c : parts[i]) {
            if (c == u'"')
                out += u'"';
            out += c;
        }
    }
    out += u'"';
}

void note(Undecodable *undecodable, const Requirement &q)
{
    if (!q.undecodable || !undecodable)
        return;
    // Counts requirements, not bytes, and remembers the number and place of the first one only.
    if (undecodable->count++ == 0) {
        undecodable->number = q.number;
        undecodable->at = q.undecodable;
    }
}

} // namespace

bool Export_CsvNeedsGuard(QStringView text)
{
    qsizetype i = 0;
    // Leading apostrophes are passed over, so a text that already looks guarded is guarded again:
    // '=x is written as ''=x, and Export_CsvUnguard takes one off to give '=x back.
    while (i < text.size() && text[i] == u'\'')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text[i];
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString Export_CsvUnguard(const QString &field)
{
    // An apostrophe not followed by one of the guarded characters belongs to the text and stays,
    // as in 'abc.
    return field.startsWith(u'\'') && Export_CsvNeedsGuard(field) ? field.mid(1) : field;
}

QString Export_CsvField(const QString &text)
{
    QString out;
    appendCsvField(out, text);
    return out;
}

QByteArray Export_Csv(const ExportSource &source, CsvEncoding encoding, Undecodable *undecodable)
{
    QByteArray out = encoding == CsvEncoding::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    // About the size of the records (the UTF-8 of Japanese text half as long again), so that the bytes are
    // not copied into twice the room as they grow.
    out.reserve((encoding == CsvEncoding::Utf8Bom ? 3 : 2) * source.bytesSize() / 2 + 1024);
    QString text = Export_CsvTitles().join(u',') + QStringLiteral("\r\n");
    // Encoded a piece at a time, so that the text of every row is never held beside the bytes of every row.
    auto flush = [&] {
        out += encoding == CsvEncoding::CodePage ? os::Encode(text) : text.toUtf8();
        text.clear();
    };
    for (qsizetype i = 0; i < source.size(); ++i) {
        const Requirement q = source.at(i);
        // Checked before anything of the row is added. Deleted records are part of the CSV, so one
        // of them can stop the export as well.
        if (q.undecodable && encoding == CsvEncoding::CodePage)
            throw FieldError(QStringLiteral("要件 No:%1 にコード932の文字として読めないバイトがあります。Excel 用 CSV "
                                            "には書き出せません (CSV (UTF-8) と iCalendar には U+FFFD (�) "
                                            "に置き換えて書き出せます)")
                                 .arg(q.number),
                             q.undecodable);
        note(undecodable, q);
        text += QString::number(q.number);
        text += q.done ? u",1" : u",0";
        text += q.deleted ? u",1," : u",0,";
        appendCsvField(text, q.date.isValid() ? csvDate(q.date) : q.dateText);
        text += u',';
        appendCsvLines(text, q.items);
        text += u',';
        appendCsvField(text, q.title);
        text += u',';
        appendCsvLines(text, q.details);
        text += u',';
        appendCsvField(text, Export_DueText(q));
        text += u',';
        appendCsvField(text, Export_RuleText(q));
        text += u',';
        appendCsvField(text, Export_RemindText(q));
        text += u"\r\n";
        // Measured in UTF-16 units after a whole row, so one long row can carry the text past this
        // size before it is encoded.
        if (text.size() > 256 * 1024)
            flush();
    }
    // Writes what is left below the limit, which for an empty source is the title row alone.
    flush();
    return out;
}

namespace {

void appendProperty(QByteArray &out, QByteArrayView name, const QString &value)
{
    QByteArray line;
    // One UTF-16 unit takes at most three bytes in UTF-8, so the line does not grow while it is
    // built.
    line.reserve(name.size() + value.size() * 3);
    line.append(name).append(value.toUtf8());
    vtodo::ical::FoldInto(out, line);
}

QByteArray icalDates(const Requirement &q)
{
    // The repeat and the reminder hang on the due, so without one none of the three is written.
    if (!q.due)
        return {};
    const QByteArray due = vtodo::ical::DueValue(*q.due);
    QByteArray out;
    // A recurrence rule in iCalendar counts from DTSTART, so a repeating task gets one with the
    // same value as its due.
    if (q.repeat)
        out += "DTSTART" + due + "\r\n";
    out += "DUE" + due + "\r\n";
    if (q.repeat)
        out += vtodo::ical::RuleLine(*q.repeat, q.due->date) + "\r\n";
    if (q.remind)
        out += vtodo::ical::AlarmLines(*q.due, *q.remind, q.title, QTimeZone::systemTimeZone());
    return out;
}

} // namespace

QByteArray Export_ICalendar(const ExportSource &source, const QString &identity, const QDateTime &now,
                            Undecodable *undecodable)
{
    const auto utc = [](const QDateTime &t) {
        return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    };
    // Taken once, so that every task in the file carries the same stamp.
    const QByteArray stamp = utc(now);
    QHash<qint64, QByteArray> created; // a registration date's line: dates repeat
    QByteArray out;
    out.reserve(3 * source.bytesSize() / 2 + source.size() * 160 + 1024); // see Export_Csv
    out += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velm//Velm//JA\r\nCALSCALE:GREGORIAN\r\n";
    for (qsizetype i = 0; i < source.size(); ++i) {
        const Requirement q = source.at(i);
        // Skipped before note, so undecodable bytes in a deleted record are not counted here,
        // unlike in the CSV.
        if (q.deleted)
            continue;
        note(undecodable, q);
        out += "BEGIN:VTODO\r\n";
        out += "UID:";
        out += vtodo::Uid(q.number, identity).toUtf8();
        out += "\r\n";
        out += "DTSTAMP:";
        out += stamp;
        out += "\r\n";
        if (q.date.isValid()) {
            // CREATED is the start of the registration day in local time, written in UTC: nine
            // hours ahead of UTC, 2024/12/20 becomes 20241219T150000Z.
            auto it = created.constFind(q.date.toJulianDay());
            if (it == created.cend())
                it = created.insert(q.date.toJulianDay(), "CREATED:" + utc(q.date.startOfDay()) + "\r\n");
            out += *it;
        }
        appendProperty(out, "SUMMARY:", vtodo::ical::TextValue(q.title));
        if (!q.details.isEmpty())
            appendProperty(out, "DESCRIPTION:", vtodo::ical::TextValue(q.details.join(QLatin1Char('\n'))));
        if (!q.items.isEmpty()) {
            QStringList escaped;
            // Each name goes through TextValue before the join, so that a comma inside a name is
            // not taken for the one between names.
            for (const QString &name : q.items)
                escaped << vtodo::ical::TextValue(name);
            appendProperty(out, "CATEGORIES:", escaped.join(QLatin1Char(',')));
        }
        out += q.done ? "STATUS:COMPLETED\r\n" : "STATUS:NEEDS-ACTION\r\n";
        out += icalDates(q);
        out += "END:VTODO\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
}
