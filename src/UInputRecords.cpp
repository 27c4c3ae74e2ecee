#include "UInputRecords.h"
#include "UMainState.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFileInfo>
#include <cstring>

namespace records {

std::vector<QByteArrayView> SplitLines(QByteArrayView bytes, Ends rule)
{
    std::vector<QByteArrayView> lines;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
        if (rule == Ends::Whole) {
            const qsizetype limit = (lf ? lf : end) - p;
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', limit));
            if (cr) {
                lines.emplace_back(p, cr - p);
                p = cr + 1;
                if (p < end && *p == '\n')
                    ++p;
                continue;
            }
        }
        const char *lineEnd = lf ? lf : end;
        const char *textEnd = lineEnd;
        if (rule == Ends::Reader && textEnd > p && textEnd[-1] == '\r' && lf)
            --textEnd;
        lines.emplace_back(p, textEnd - p);
        p = lf ? lf + 1 : end;
    }
    return lines;
}

QByteArray ReadDataFile(const QString &path)
{
    QByteArray bytes = os::ReadAll(path);
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw os::FileError(QStringLiteral("%1 はバイトオーダーマーク付きの Unicode のファイルです。"
                                           "このファイルは読み書きしません (コード932で保存し直してください)。")
                                .arg(os::NativePath(path)));
    return bytes;
}

bool IsHeader(QByteArrayView line)
{
    const qsizetype n = kugiri_len;
    return n > 0 && line.size() >= n && std::memcmp(line.data(), separator, std::min<qsizetype>(n, 9)) == 0;
}

void SplitFields(QByteArrayView line, std::vector<QByteArrayView> &fields)
{
    fields.clear();
    const char *p = line.data();
    const char *end = p + line.size();
    for (;;) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', end - p));
        if (!comma) {
            fields.emplace_back(p, end - p);
            return;
        }
        fields.emplace_back(p, comma - p);
        p = comma + 1;
    }
}

int FieldInt(QByteArrayView field)
{
    if (auto v = os::TryBytesToInt(field.data(), field.data() + field.size()))
        return *v;
    throw os::ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(LineText(field)));
}

QString LineText(QByteArrayView line)
{
    if (!line.contains('\r'))
        return os::Decode(line);
    QByteArray copy = line.toByteArray();
    copy.replace("\r", "");
    return os::Decode(copy);
}

} // namespace records

using namespace records;

namespace {

// A line as a writer puts it: lone CRs dropped, CR LF after it.
void appendLine(QByteArray &out, QByteArrayView line)
{
    if (line.contains('\r')) {
        for (char c : line)
            if (c != '\r')
                out.append(c);
    } else {
        out.append(line);
    }
    out.append("\r\n", 2);
}

int headerNumber(QByteArrayView header, std::vector<QByteArrayView> &fields)
{
    SplitFields(header, fields);
    return FieldInt(fields.size() > 1 ? fields[1] : QByteArrayView());
}

} // namespace

void Data_put(int No_1, const QString &file_1, const QStringList &SL1)
{
    // Everything new is encoded first: a text the code page cannot hold stops the store untouched.
    QByteArray tag = os::Encode(check_str);
    tag.append("\r\n");
    const QByteArray body = os::EncodeLines(SL1);
    const QByteArray date = os::DateText(os::Now().date()).toLatin1();

    const QByteArray old = os::FileExists(file_1) ? ReadDataFile(file_1) : QByteArray();
    QByteArray out;
    out.reserve(old.size() + body.size() + 64);
    bool add_flag = true;
    bool cl_flag = false;
    std::vector<QByteArrayView> fields;
    for (const QByteArrayView line : SplitLines(old, Ends::Reader)) {
        if (!IsHeader(line)) {
            if (add_flag)
                appendLine(out, line);
            continue;
        }
        if (headerNumber(line, fields) == No_1) {
            appendLine(out, line);
            out.append(tag).append(body);
            cl_flag = true;
            add_flag = false;
        } else if (fields.size() >= 4 && fields[3] == "1") {
            add_flag = false; // a deleted record is purged with all its lines
        } else {
            appendLine(out, line);
            add_flag = true;
        }
    }
    if (!cl_flag) {
        out.append(separator).append(',').append(QByteArray::number(No_1)).append(",0,0,").append(date);
        out.append("\r\n").append(tag).append(body);
    }
    os::SaveBytes(file_1, out);
}

bool Data_checked(int No_1, int check_1, int del_1)
{
    const QByteArray bytes = ReadDataFile(data_file);
    std::vector<QByteArrayView> lines = SplitLines(bytes, Ends::Whole);
    bool delM_flag = false;
    QByteArray changed;
    std::vector<QByteArrayView> fields;
    for (QByteArrayView &line : lines) {
        if (!IsHeader(line) || headerNumber(line, fields) != No_1)
            continue;
        const bool wasDeleted = fields.size() >= 4 && fields[3] == "1";
        delM_flag = !wasDeleted;
        const int newDel = wasDeleted ? 0 : del_1;
        // Separator and number as they were, the two marks, then the date and any further fields.
        changed.append(fields[0]).append(',').append(fields[1]);
        changed.append(',').append(QByteArray::number(check_1)).append(',').append(QByteArray::number(newDel));
        if (fields.size() >= 5)
            changed.append(',').append(line.sliced(fields[4].data() - line.data()));
        line = changed;
        break;
    }
    QByteArray out;
    out.reserve(bytes.size() + 16);
    for (const QByteArrayView line : lines)
        out.append(line).append("\r\n", 2);
    os::SaveBytes(data_file, out);
    return delM_flag;
}

std::optional<RecordRead> Data_Get_Read(int No_1, const QString &file_1, const QDateTime &Date_now)
{
    const QByteArray bytes = ReadDataFile(file_1);
    const std::vector<QByteArrayView> lines = SplitLines(bytes, Ends::Whole);
    std::vector<QByteArrayView> fields;
    const qsizetype n = static_cast<qsizetype>(lines.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (!IsHeader(lines[i]) || headerNumber(lines[i], fields) != No_1)
            continue;
        if (i + 2 >= n)
            os::throwListIndex(i + 2); // the record has no tag or no title line
        RecordRead r;
        r.tag = LineText(lines[i + 1]);
        r.title = LineText(lines[i + 2]);
        for (qsizetype j = i + 3; j < n && !IsHeader(lines[j]); ++j)
            r.details << LineText(lines[j]);
        if (fields.size() >= 5) {
            const QDate registered = os::TextToDate(LineText(fields[4]));
            const qint64 ms = std::abs(QDateTime(registered, QTime(0, 0)).msecsTo(Date_now));
            const qint64 days = ms / (24 * 60 * 60 * 1000);
            if (days > 1)
                r.days = QString::number(days);
        }
        return r;
    }
    return std::nullopt;
}

int Archive_Done(const QString &file_1, const QString &archive_file)
{
    if (QFileInfo(file_1).canonicalFilePath() == QFileInfo(archive_file).canonicalFilePath() &&
        QFileInfo::exists(archive_file))
        throw os::Error(QStringLiteral("削除分を閲覧中は分離できません (読み込み元と削除分が同じファイルです)。"));
    const QByteArray bytes = ReadDataFile(file_1);
    QByteArray keep, moved;
    keep.reserve(bytes.size());
    int count = 0;
    bool moving = false;
    std::vector<QByteArrayView> fields;
    for (const QByteArrayView line : SplitLines(bytes, Ends::Whole)) {
        if (IsHeader(line)) {
            SplitFields(line, fields);
            moving = fields.size() >= 3 && fields[2] == "1";
            count += moving;
        }
        (moving ? moved : keep).append(line).append("\r\n", 2);
    }
    // An archive whose last line has no line end would swallow the first moved line.
    if (!moved.isEmpty() && os::FileExists(archive_file) && !os::EndsWithLineEnd(archive_file))
        moved.prepend("\r\n");
    const qint64 oldSize = os::AppendBytes(archive_file, moved);
    try {
        os::SaveBytes(file_1, keep);
    } catch (...) {
        os::TruncateFile(archive_file, oldSize);
        throw;
    }
    return count;
}
