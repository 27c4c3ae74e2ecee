#include "UInputRecords.h"
#include "UMainState.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFileInfo>
#include <cstring>

namespace records {

bool LineCursor::next()
{
    if (p_ >= end_)
        return false;
    const char *lf = static_cast<const char *>(std::memchr(p_, '\n', end_ - p_));
    const char *stop = lf ? lf : end_;
    if (rule_ == Ends::Whole) {
        if (const char *cr = static_cast<const char *>(std::memchr(p_, '\r', stop - p_))) {
            text = QByteArrayView(p_, cr - p_);
            crlf = cr + 1 == lf;
            p_ = crlf ? lf + 1 : cr + 1;
            return true;
        }
        text = QByteArrayView(p_, stop - p_);
        crlf = false;
    } else {
        const bool endsWithCr = lf && lf > p_ && lf[-1] == '\r';
        text = QByteArrayView(p_, stop - p_ - (endsWithCr ? 1 : 0));
        crlf = endsWithCr && !text.contains('\r');
    }
    p_ = lf ? lf + 1 : end_;
    return true;
}

void LineWriter::line(const LineCursor &line)
{
    const QByteArrayView text = line.text;
    if (line.crlf) {
        // Extend the run of lines copied as they stand, or start a new one.
        if (text.data() != end_) {
            flush();
            begin_ = text.data();
        }
        end_ = text.data() + text.size() + 2;
        return;
    }
    flush();
    if (text.contains('\r')) {
        for (char c : text)
            if (c != '\r')
                out_.append(c);
    } else {
        out_.append(text);
    }
    out_.append("\r\n", 2);
}

void LineWriter::raw(QByteArrayView bytes)
{
    flush();
    out_.append(bytes);
}

void LineWriter::flush()
{
    if (begin_)
        out_.append(begin_, end_ - begin_);
    begin_ = end_ = nullptr;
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
    {
        LineWriter w(out);
        bool add_flag = true;
        bool cl_flag = false;
        std::vector<QByteArrayView> fields;
        for (LineCursor line(old, Ends::Reader); line.next();) {
            if (!IsHeader(line.text)) {
                if (add_flag)
                    w.line(line);
                continue;
            }
            if (headerNumber(line.text, fields) == No_1) {
                w.line(line);
                w.raw(tag);
                w.raw(body);
                cl_flag = true;
                add_flag = false;
            } else if (fields.size() >= 4 && fields[3] == "1") {
                add_flag = false; // a deleted record is purged with all its lines
            } else {
                w.line(line);
                add_flag = true;
            }
        }
        if (!cl_flag) {
            QByteArray header = separator;
            header.append(',').append(QByteArray::number(No_1)).append(",0,0,").append(date).append("\r\n");
            w.raw(header);
            w.raw(tag);
            w.raw(body);
        }
    }
    os::SaveBytes(file_1, out);
}

bool Data_checked(int No_1, int check_1, int del_1)
{
    const QByteArray bytes = ReadDataFile(data_file);
    bool delM_flag = false;
    bool done = false;
    QByteArray out;
    out.reserve(bytes.size() + 16);
    {
        LineWriter w(out);
        std::vector<QByteArrayView> fields;
        for (LineCursor line(bytes, Ends::Whole); line.next();) {
            if (done || !IsHeader(line.text) || headerNumber(line.text, fields) != No_1) {
                w.line(line);
                continue;
            }
            const bool wasDeleted = fields.size() >= 4 && fields[3] == "1";
            delM_flag = !wasDeleted;
            const int newDel = wasDeleted ? 0 : del_1;
            // Separator and number as they were, the two marks, then the date and any further fields.
            QByteArray changed = fields[0].toByteArray();
            changed.append(',').append(fields[1]);
            changed.append(',').append(QByteArray::number(check_1)).append(',').append(QByteArray::number(newDel));
            if (fields.size() >= 5)
                changed.append(',').append(line.text.sliced(fields[4].data() - line.text.data()));
            w.raw(changed.append("\r\n"));
            done = true;
        }
    }
    os::SaveBytes(data_file, out);
    return delM_flag;
}

std::optional<RecordRead> Data_Get_Read(int No_1, const QString &file_1, const QDateTime &Date_now)
{
    const QByteArray bytes = ReadDataFile(file_1);
    std::vector<QByteArrayView> fields;
    qsizetype index = 0;
    for (LineCursor line(bytes, Ends::Whole); line.next(); ++index) {
        if (!IsHeader(line.text) || headerNumber(line.text, fields) != No_1)
            continue;
        RecordRead r;
        // The tag and title lines are taken as they are, header lines or not.
        if (!line.next())
            os::throwListIndex(index + 1);
        r.tag = LineText(line.text);
        if (!line.next())
            os::throwListIndex(index + 2);
        r.title = LineText(line.text);
        while (line.next() && !IsHeader(line.text))
            r.details << LineText(line.text);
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
    {
        LineWriter keeper(keep), mover(moved);
        bool moving = false;
        std::vector<QByteArrayView> fields;
        for (LineCursor line(bytes, Ends::Whole); line.next();) {
            if (IsHeader(line.text)) {
                SplitFields(line.text, fields);
                moving = fields.size() >= 3 && fields[2] == "1";
                count += moving;
            }
            (moving ? mover : keeper).line(line);
        }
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
