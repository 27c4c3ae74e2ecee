#include "DataFileRecords.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>

namespace records {

namespace {

// The number field of a header line when it is one to nine digits, read in one pass: where it ends (at a comma
// or the line's end), or nothing for any other field, which the callers read by the general rule.
std::optional<std::pair<int, const char *>> shortNumber(QByteArrayView header)
{
    const char *p = header.data(), *end = p + header.size();
    const char *comma = p ? static_cast<const char *>(std::memchr(p, ',', end - p)) : nullptr;
    if (!comma)
        return std::nullopt;
    const char *number = comma + 1, *q = number;
    int n = 0;
    while (q < end && q - number < 9 && unsigned(*q - '0') < 10)
        n = n * 10 + (*q++ - '0');
    if (q == number || (q < end && *q != ','))
        return std::nullopt;
    return std::pair{n, q};
}

// Moves the cursor to the first record numbered No_1; false when none has it. The headers before it are read
// as every reader reads them: a number that is not an integer raises the conversion error.
// highest, when given, gets the highest number of the headers read, so that a writer that numbers a new record
// walks the file once.
bool toNumbered(RecordCursor &records, int No_1, int *highest = nullptr)
{
    while (records.next()) {
        const auto quick = shortNumber(records.record.header);
        const int n = quick ? quick->first : HeaderNumber(records.record.header);
        if (highest)
            *highest = std::max(*highest, n);
        if (n == No_1)
            return true;
    }
    return false;
}

// The highest number of the headers after the one a cursor stands on, read as DataFile::highestNumber reads them.
int highestAfter(RecordCursor records)
{
    int highest = 0;
    while (records.next()) {
        std::optional<int> n;
        if (const auto quick = shortNumber(records.record.header))
            n = quick->first;
        else if (const QByteArrayView number = FieldAt(records.record.header, 1); !number.isEmpty())
            n = os::TryBytesToInt(number.begin(), number.end());
        if (n)
            highest = std::max(highest, *n);
    }
    return highest;
}

bool deleted(QByteArrayView header) { return FieldAt(header, 3) == "1"; }

// The number of a header line and whether it is marked deleted (HeaderNumber and deleted above), in one pass
// over its first fields: a store reads both of every header. A number of up to nine digits is read here; any
// other field is read by FieldInt, which raises for what is no number.
std::pair<int, bool> numberAndDeleted(QByteArrayView header)
{
    const char *end = header.data() + header.size();
    int n = 0;
    const char *q = nullptr;
    if (const auto quick = shortNumber(header)) {
        std::tie(n, q) = *quick;
    } else {
        const char *comma =
            header.data() ? static_cast<const char *>(std::memchr(header.data(), ',', header.size())) : nullptr;
        if (!comma)
            return {FieldInt(QByteArrayView()), false};
        const QByteArrayView field = FieldAt(QByteArrayView(comma + 1, end), 0);
        n = FieldInt(field);
        q = field.end();
    }
    if (q == end)
        return {n, false};
    for (++q; q < end && *q != ',';) // the done mark
        ++q;
    return {n, end - q >= 2 && q[1] == '1' && (end - q == 2 || q[2] == ',')};
}

int markOf(QByteArrayView field)
{
    return os::TryBytesToInt(field.begin(), field.end()).value_or(std::numeric_limits<int>::min());
}

QByteArray lineOf(const QString &text)
{
    QByteArray line = os::Encode(text);
    return line.append("\r\n");
}

// The one way a step changes one part of one record: the form loaded and checked, the record numbered No_1
// found, edit gives the new bytes for the part it names (or nothing: the step is refused) and the file is
// replaced with every other byte as it stands, and then the bytes edit put into appended, if any, at its end.
// False when no record has the number.
// highest, when given, gets the highest number of the headers up to the record's (none when place found it: the
// headers before it were not read); highestAfter, when edit sets it, is the file's highest number once replaced.
template <class Edit>
bool changeRecord(DataFile &file, int No_1, Edit edit, const std::function<void()> &beforeReplace = {},
                  std::optional<int> *highest = nullptr, const std::optional<int> *highestAfter = nullptr,
                  const std::optional<RecordPlace> &place = std::nullopt)
{
    const QByteArray &form = file.formToWrite();
    RecordCursor records(form, file.separatorLength());
    bool placed = false;
    if (place && file.state().same(place->state)) {
        // The file as the listing read it: the record is where the listing found it.
        records = RecordCursor::At(form, file.separatorLength(), place->at);
        const auto quick = records.next() ? shortNumber(records.record.header) : std::nullopt;
        placed = quick && quick->first == No_1;
    }
    if (!placed) {
        records = RecordCursor(form, file.separatorLength());
        int before = 0;
        if (!file.naming([&] { return toNumbered(records, No_1, &before); }))
            return false;
        if (highest)
            *highest = before;
    }
    QByteArrayView part;
    QByteArray appended;
    const std::optional<QByteArray> with = edit(records, part, appended);
    if (!with)
        return true;
    Pieces pieces;
    pieces.copy(QByteArrayView(form.begin(), part.begin()));
    pieces.add(*with);
    pieces.copy(QByteArrayView(part.end(), form.end()));
    if (!appended.isEmpty())
        pieces.add(std::move(appended));
    file.replace(std::move(pieces), beforeReplace, highestAfter ? *highestAfter : std::nullopt);
    return true;
}

} // namespace

MarksSeen MarksOf(const std::vector<QByteArrayView> &fields)
{
    return {fields.size() > 2 ? markOf(fields[2]) : std::numeric_limits<int>::min(),
            fields.size() >= 4 ? markOf(fields[3]) : 0};
}

size_t TagLineHash(QByteArrayView tagLine) { return qHash(tagLine); }

QByteArray &AppendHeader(QByteArray &out, int number, bool done, bool deleted, QByteArrayView date)
{
    return out.append(separator)
        .append(',')
        .append(QByteArray::number(number))
        .append(done ? ",1" : ",0")
        .append(deleted ? ",1," : ",0,")
        .append(date);
}

Outcome Data_put(int No_1, const QString &file_1, const QStringList &SL1, const QString &tag, int separatorLength,
                 Put mode, const std::function<void()> &beforeReplace, const std::optional<QByteArray> &seenLines,
                 int *numbered, const std::function<QByteArray(QByteArrayView)> &header, QByteArray *added)
{
    // Everything new is encoded first: a text the code page cannot hold stops the store untouched.
    const QByteArray lines = lineOf(tag) + os::EncodeLines(SL1);
    const QByteArray date = os::DateText(os::Now().date()).toLatin1();

    DataFile file(file_1, separatorLength);
    const QByteArray form = file.exists() ? file.formToWrite() : QByteArray();
    Pieces pieces;
    int number = No_1;
    const Outcome outcome = file.naming([&] {
        bool replaced = false;
        int highest = 0;
        RecordCursor records(form, separatorLength);
        pieces.copy(records.before());
        while (records.next()) {
            const Record &r = records.record;
            const auto [n, isDeleted] = numberAndDeleted(r.header);
            highest = std::max(highest, n);
            if (n == No_1 && mode != Put::Next) {
                if (mode == Put::Add)
                    return Outcome::Refused;
                if (seenLines && !replaced && r.lines != *seenLines)
                    return Outcome::Changed;
                // The record keeps its header line (but for the date fields a header edit gives); its lines are
                // the new ones.
                const QByteArray edited = header ? header(r.header) : QByteArray();
                if (!header || edited == r.header)
                    pieces.copy(r.headerLine());
                else
                    pieces.add(edited + "\r\n");
                pieces.add(lines);
                replaced = true;
            } else if (!isDeleted) {
                pieces.copy(r.bytes); // a deleted record is purged with all its lines
            }
        }
        if (!replaced) {
            if (mode == Put::Replace)
                return Outcome::Refused;
            if (mode == Put::Next && highest >= No_1) {
                if (highest == std::numeric_limits<int>::max())
                    return Outcome::Refused;
                number = highest + 1;
            }
            QByteArray line;
            AppendHeader(line, number, false, false, date);
            if (header)
                line = header(line);
            QByteArray record = line + "\r\n" + lines;
            if (added)
                *added = record;
            pieces.add(std::move(record));
        }
        return Outcome::Written;
    });
    if (numbered)
        *numbered = number;
    if (outcome == Outcome::Written)
        file.replace(std::move(pieces), beforeReplace);
    return outcome;
}

Marks Data_checked(const QString &file_1, int No_1, int check_1, int del_1, int separatorLength,
                   const std::optional<MarksSeen> &seen, Occurrence *next, const std::optional<RecordPlace> &place)
{
    DataFile file(file_1, separatorLength);
    Marks marks;
    std::optional<int> highestBefore;
    std::optional<int> highestAfterwards;
    const auto edit = [&](RecordCursor &records, QByteArrayView &part, QByteArray &appended) {
        // The header line with the two marks set: separator and number as they were, then the date and any
        // further fields. A deleted record is restored whatever del_1 says.
        const Record &r = records.record;
        std::vector<QByteArrayView> fields;
        SplitFields(r.header, fields);
        marks.now = MarksOf(fields);
        if (seen && *seen != marks.now) {
            marks.changed = true;
            return std::optional<QByteArray>();
        }
        const bool wasDeleted = deleted(r.header);
        marks.delM_flag = !wasDeleted;
        marks.now = {check_1, wasDeleted ? 0 : del_1};
        QByteArray line = fields[0].toByteArray();
        line.append(',').append(fields[1]);
        line.append(',').append(QByteArray::number(marks.now[0])).append(',').append(QByteArray::number(marks.now[1]));
        if (fields.size() >= 5)
            line.append(',').append(QByteArrayView(fields[4].begin(), r.header.end()));
        part = r.headerLine();
        // Setting marks changes no number: the file's highest, where known, stays known.
        highestAfterwards = file.knownHighestNumber();
        if (next && next->brings(r.header)) {
            // The next occurrence: the record's lines as they stand under a new header, numbered as a store numbers,
            // above the file's highest (walked for here unless known).
            const int highest = highestAfterwards ? *highestAfterwards
                                : highestBefore   ? std::max(*highestBefore, highestAfter(records))
                                                  : file.highestNumber();
            highestAfterwards = highest;
            if (highest >= next->least && highest == std::numeric_limits<int>::max()) {
                next->usedUp = true;
            } else {
                const int number = highest < next->least ? next->least : highest + 1;
                QByteArray base;
                AppendHeader(base, number, false, false, os::DateText(os::Now().date()).toLatin1());
                next->number = number;
                highestAfterwards = std::max(highest, number);
                appended = next->header(base, r.header) + "\r\n" + r.lines.toByteArray();
                next->record = appended;
            }
        }
        return std::optional(line.append("\r\n"));
    };
    marks.found = changeRecord(
        file, No_1, edit,
        [&] {
            if (next && next->number != 0 && next->beforeReplace)
                next->beforeReplace(next->number);
        },
        &highestBefore, &highestAfterwards, place);
    return marks;
}

std::optional<RecordRead> ReadRecord(int No_1, const QString &file_1, const QDateTime &Date_now, int separatorLength)
{
    DataFile file(file_1, separatorLength);
    const QByteArray &bytes = file.form();
    return file.naming([&]() -> std::optional<RecordRead> {
        RecordCursor records(bytes, separatorLength);
        if (!toNumbered(records, No_1))
            return std::nullopt;
        const Record &r = records.record;
        RecordRead read;
        read.lines = r.lines.toByteArray();
        read.header = r.header.toByteArray();
        // A record whose next header follows before its tag or title line has none: the next record's lines
        // are never shown as this one's, so that a store of it cannot write them twice. Past the file's last
        // line a missing line is an error, which names the line it would be.
        LineCursor lines(r.lines);
        int after = 0;
        for (QString *line : {&read.tag, &read.title}) {
            ++after;
            if (!lines.next()) {
                if (records.last())
                    os::throwListIndex(std::count(bytes.begin(), r.header.begin(), '\n') + after);
                break;
            }
            *line = LineText(lines.text);
        }
        while (lines.next())
            read.details << LineText(lines.text);
        std::vector<QByteArrayView> fields;
        SplitFields(r.header, fields);
        read.marks = MarksOf(fields);
        if (fields.size() >= 5) {
            // Both moments on the local wall clock, as if every day had 24 hours.
            const QDate registered = os::TextToDate(LineText(fields[4]));
            const QDateTime from(registered, QTime(0, 0), Qt::UTC);
            const QDateTime to(Date_now.date(), Date_now.time(), Qt::UTC);
            const qint64 days = std::abs(from.msecsTo(to)) / (24 * 60 * 60 * 1000);
            if (days > 1)
                read.days = QString::number(days);
        }
        return read;
    });
}

Outcome Retag(const QString &file_1, int No_1, const QString &tag, int separatorLength,
              const std::optional<size_t> &seenTag)
{
    const QByteArray tagLine = lineOf(tag);
    DataFile file(file_1, separatorLength);
    bool changed = false;
    const bool found = changeRecord(file, No_1, [&](RecordCursor &records, QByteArrayView &part, QByteArray &) {
        // The line after the header is the tag line, and the title and details follow as they stand. A header
        // on the last line has none: the record gains its tag line.
        // What a list row saw is the record's own tag line (none when its lines are empty).
        LineCursor own(records.record.lines);
        if (seenTag && *seenTag != TagLineHash(own.next() ? own.text : QByteArrayView())) {
            changed = true;
            return std::optional<QByteArray>();
        }
        const QByteArrayView after = records.afterHeader();
        LineCursor line(after);
        part = line.next() ? QByteArrayView(after.begin(), line.rest().begin()) : after.first(0);
        return std::optional(tagLine);
    });
    return !found ? Outcome::Refused : changed ? Outcome::Changed : Outcome::Written;
}

int Archive_Done(const QString &file_1, const QString &archive_file, int separatorLength)
{
    if (QFileInfo(file_1).canonicalFilePath() == QFileInfo(archive_file).canonicalFilePath() &&
        QFileInfo::exists(archive_file))
        throw os::Error(QStringLiteral("削除分を閲覧中は分離できません (読み込み元と削除分が同じファイルです)。"));
    DataFile data(file_1, separatorLength);
    const QByteArray &bytes = data.formToWrite();
    Pieces keep, moved;
    int count = 0;
    {
        RecordCursor records(bytes, separatorLength);
        keep.copy(records.before());
        while (records.next()) {
            const bool done = FieldAt(records.record.header, 2) == "1";
            count += done;
            (done ? moved : keep).copy(records.record.bytes);
        }
    }

    // The archive is read as the data file is: one whose records are in doubt is not written over. Its bytes
    // stay as they stand unless a lone CR had to be dropped.
    DataFile archive(archive_file, separatorLength);
    const bool existed = archive.exists();
    const QByteArray old = existed ? archive.bytes() : QByteArray();
    const QByteArray kept = existed ? archive.bytesToKeep() : QByteArray();
    if (existed)
        archive.checkCodePageText();
    // Records already at the archive's end were moved by an archiving that stopped before the data file
    // was replaced: they are not written a second time.
    const QByteArray movedBytes = moved.joined();
    const bool append = !movedBytes.isEmpty() && !kept.endsWith(movedBytes);
    std::optional<DataFile::Replacement> newArchive;
    if (!existed || append || kept != old) {
        Pieces pieces;
        pieces.copy(kept);
        pieces.keep(kept);
        if (append) {
            if (!kept.isEmpty() && !kept.endsWith('\n'))
                pieces.add("\r\n"); // the last line keeps its text whole
            pieces.add(movedBytes);
        }
        newArchive.emplace(archive, std::move(pieces));
    }
    keep.keep(bytes);
    DataFile::Replacement newData(data, std::move(keep));
    if (newArchive)
        newArchive->commit();
    try {
        newData.commit();
    } catch (const os::Error &e) {
        if (!newArchive)
            throw;
        try {
            if (existed)
                os::SaveBytes(archive_file, old);
            else
                QFile::remove(archive_file);
        } catch (const os::Error &undo) {
            throw os::FileError(e.message() + QLatin1Char('\n') + undo.message() +
                                QStringLiteral("\n分離した要件は %1 と %2 の両方に残っています。")
                                    .arg(os::NativePath(archive_file), os::NativePath(file_1)));
        }
        throw;
    }
    return count;
}

int HighestNumber(const QString &file_1, int separatorLength)
{
    DataFile file(file_1, separatorLength);
    return file.exists() ? file.highestNumber() : 0;
}

} // namespace records
