#include "DataFileRecords.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace records {

namespace {

// Builds a file from pieces of the bytes it replaces and new lines: pieces that stand side by side in the
// old bytes are copied in one run.
class Copier {
public:
    explicit Copier(QByteArray &out) : out_(out) {}
    ~Copier() { flush(); }
    // A piece of the old bytes.
    void copy(QByteArrayView bytes)
    {
        if (bytes.data() != end_) {
            flush();
            begin_ = bytes.data();
        }
        end_ = bytes.data() + bytes.size();
    }
    // New bytes.
    void add(QByteArrayView bytes)
    {
        flush();
        out_.append(bytes);
    }

private:
    void flush()
    {
        if (begin_)
            out_.append(begin_, end_ - begin_);
        begin_ = end_ = nullptr;
    }

    QByteArray &out_;
    const char *begin_ = nullptr;
    const char *end_ = nullptr;
};

// Moves the cursor to the first record numbered No_1; false when none has it. The headers before it are read
// as every reader reads them: a number that is not an integer raises the conversion error.
bool toNumbered(RecordCursor &records, int No_1)
{
    std::vector<QByteArrayView> fields;
    while (records.next())
        if (HeaderNumber(records.record.header, fields) == No_1)
            return true;
    return false;
}

// The bytes with a part of them put in place of with.
QByteArray replaced(QByteArrayView bytes, QByteArrayView part, QByteArrayView with)
{
    QByteArray out;
    out.reserve(bytes.size() - part.size() + with.size());
    out.append(QByteArrayView(bytes.begin(), part.begin())).append(with).append(QByteArrayView(part.end(), bytes.end()));
    return out;
}

bool deleted(const std::vector<QByteArrayView> &fields) { return fields.size() >= 4 && fields[3] == "1"; }

} // namespace

bool Data_put(int No_1, const QString &file_1, const QStringList &SL1, const QString &tag, int kugiri, Put mode,
              const std::function<void()> &beforeReplace)
{
    // Everything new is encoded first: a text the code page cannot hold stops the store untouched.
    QByteArray tagLine = os::Encode(tag);
    tagLine.append("\r\n");
    const QByteArray body = os::EncodeLines(SL1);
    const QByteArray date = os::DateText(os::Now().date()).toLatin1();

    const QByteArray old = os::FileExists(file_1) ? ReadDataFile(file_1, kugiri) : QByteArray();
    CheckCodePageText(old, file_1);
    QByteArray out;
    out.reserve(old.size() + body.size() + 64);
    const bool stored = NamingFile(file_1, old, [&] {
        Copier w(out);
        bool replaced = false;
        std::vector<QByteArrayView> fields;
        RecordCursor records(old, kugiri);
        w.copy(records.before());
        while (records.next()) {
            const Record &r = records.record;
            if (HeaderNumber(r.header, fields) == No_1) {
                if (mode == Put::Add)
                    return false;
                w.copy(r.headerLine()); // the record keeps its header line; its lines are the new ones
                w.add(tagLine);
                w.add(body);
                replaced = true;
            } else if (!deleted(fields)) {
                w.copy(r.bytes); // a deleted record is purged with all its lines
            }
        }
        if (!replaced) {
            if (mode == Put::Replace)
                return false;
            QByteArray header = separator;
            header.append(',').append(QByteArray::number(No_1)).append(",0,0,").append(date).append("\r\n");
            w.add(header);
            w.add(tagLine);
            w.add(body);
        }
        return true;
    });
    if (!stored)
        return false;
    os::PreparedSave save(file_1, out);
    if (beforeReplace)
        beforeReplace();
    save.commit();
    NoteCodePageText(file_1);
    return true;
}

Marks Data_checked(const QString &file_1, int No_1, int check_1, int del_1, int kugiri)
{
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    CheckCodePageText(bytes, file_1);
    RecordCursor records(bytes, kugiri);
    if (!NamingFile(file_1, bytes, [&] { return toNumbered(records, No_1); }))
        return {};
    // The header line with the two marks set: separator and number as they were, then the date and any
    // further fields. A deleted record is restored whatever del_1 says.
    const Record &r = records.record;
    std::vector<QByteArrayView> fields;
    SplitFields(r.header, fields);
    const bool wasDeleted = deleted(fields);
    QByteArray line = fields[0].toByteArray();
    line.append(',').append(fields[1]);
    line.append(',').append(QByteArray::number(check_1)).append(',').append(QByteArray::number(wasDeleted ? 0 : del_1));
    if (fields.size() >= 5)
        line.append(',').append(QByteArrayView(fields[4].begin(), r.header.end()));
    os::SaveBytes(file_1, replaced(bytes, r.headerLine(), line.append("\r\n")));
    NoteCodePageText(file_1);
    return {true, !wasDeleted};
}

std::optional<RecordRead> Data_Get_Read(int No_1, const QString &file_1, const QDateTime &Date_now, int kugiri)
{
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    return NamingFile(file_1, bytes, [&]() -> std::optional<RecordRead> {
        RecordCursor records(bytes, kugiri);
        if (!toNumbered(records, No_1))
            return std::nullopt;
        const Record &r = records.record;
        RecordRead read;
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

bool Retag(const QString &file_1, int No_1, const QString &tag, int kugiri)
{
    QByteArray tagLine = os::Encode(tag);
    tagLine.append("\r\n");
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    CheckCodePageText(bytes, file_1);
    RecordCursor records(bytes, kugiri);
    if (!NamingFile(file_1, bytes, [&] { return toNumbered(records, No_1); }))
        return false;
    // The line after the header is the tag line, and the title and details follow as they stand. A header on
    // the last line has none: the record gains its tag line.
    const QByteArrayView after = records.afterHeader();
    LineCursor line(after);
    const QByteArrayView old = line.next() ? QByteArrayView(after.begin(), line.rest().begin()) : after.first(0);
    os::SaveBytes(file_1, replaced(bytes, old, tagLine));
    NoteCodePageText(file_1);
    return true;
}

int Archive_Done(const QString &file_1, const QString &archive_file, int kugiri)
{
    if (QFileInfo(file_1).canonicalFilePath() == QFileInfo(archive_file).canonicalFilePath() &&
        QFileInfo::exists(archive_file))
        throw os::Error(QStringLiteral("削除分を閲覧中は分離できません (読み込み元と削除分が同じファイルです)。"));
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    CheckCodePageText(bytes, file_1);
    QByteArray keep, moved;
    keep.reserve(bytes.size());
    int count = 0;
    {
        Copier keeper(keep), mover(moved);
        std::vector<QByteArrayView> fields;
        RecordCursor records(bytes, kugiri);
        keeper.copy(records.before());
        while (records.next()) {
            SplitFields(records.record.header, fields);
            const bool done = fields.size() >= 3 && fields[2] == "1";
            count += done;
            (done ? mover : keeper).copy(records.record.bytes);
        }
    }

    // The archive is read as the data file is: one whose records are in doubt is not written over. Its bytes
    // stay as they stand unless a lone CR had to be dropped.
    const bool existed = os::FileExists(archive_file);
    const QByteArray old = existed ? os::ReadAll(archive_file) : QByteArray();
    bool loneCr = false;
    const QByteArray read = InForm(old, kugiri, archive_file, &loneCr);
    QByteArray archive = loneCr ? read : old;
    CheckCodePageText(archive, archive_file);
    // Records already at the archive's end were moved by an archiving that stopped before the data file
    // was replaced: they are not written a second time.
    if (!moved.isEmpty() && !archive.endsWith(moved)) {
        if (!archive.isEmpty() && !archive.endsWith('\n'))
            archive.append("\r\n"); // the last line keeps its text whole
        archive.append(moved);
    }

    std::optional<os::PreparedSave> newArchive;
    if (!existed || archive != old)
        newArchive.emplace(archive_file, archive);
    os::PreparedSave newData(file_1, keep);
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
    NoteCodePageText(file_1);
    if (newArchive)
        NoteCodePageText(archive_file);
    return count;
}

int HighestNumber(const QString &file_1, int kugiri)
{
    if (!os::FileExists(file_1) || kugiri <= 0)
        return 0;
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    int highest = 0;
    std::vector<QByteArrayView> fields;
    for (RecordCursor records(bytes, kugiri); records.next();) {
        SplitFields(records.record.header, fields);
        if (fields.size() > 1)
            if (auto n = os::TryBytesToInt(fields[1].begin(), fields[1].end()))
                highest = std::max(highest, *n);
    }
    return highest;
}

} // namespace records
