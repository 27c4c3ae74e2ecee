#include "UInputRecords.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <functional>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace records {

bool LineCursor::next()
{
    if (p_ >= end_)
        return false;
    const char *lf = static_cast<const char *>(std::memchr(p_, '\n', end_ - p_));
    const char *stop = lf ? lf : end_;
    crlf = lf && lf > p_ && lf[-1] == '\r';
    text = QByteArrayView(p_, stop - p_ - (crlf ? 1 : 0));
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
    out_.append(text);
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

namespace {

// The first CR not followed by LF, or nothing. Sixteen bytes at a time where the processor allows: every
// reader looks through the whole file for one.
const char *loneCr(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p > 16; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        if (const int lone = _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(here, cr))))
            return p + std::countr_zero(unsigned(lone));
    }
#endif
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, '\r', end - p));
        if (!p)
            return nullptr;
        if (p + 1 == end || p[1] != '\n')
            return p;
        p += 2;
    }
    return nullptr;
}

// Whether dropping the CRs of a line (its end left out) and ending a line at each of them find the same
// record header: the line is one either way, with the header's text first, or neither way.
bool sameHeaderEitherWay(QByteArrayView line, int kugiri, QByteArray &joined)
{
    joined.clear();
    int headers = 0;
    bool firstTextIsHeader = false, seenText = false;
    for (qsizetype from = 0;;) {
        qsizetype cr = line.indexOf('\r', from);
        const QByteArrayView part = line.sliced(from, (cr < 0 ? line.size() : cr) - from);
        const bool header = IsHeader(part, kugiri);
        headers += header;
        if (!seenText && !part.isEmpty()) {
            seenText = true;
            firstTextIsHeader = header;
        }
        joined.append(part);
        if (cr < 0)
            break;
        from = cr + 1;
    }
    const bool header = IsHeader(joined, kugiri);
    return headers == (header ? 1 : 0) && (!header || firstTextIsHeader);
}

// The bytes with lone CRs dropped, or each CR a line end when there is no LF, every line ending in CR LF.
QByteArray withOneKindOfLineEnd(const QByteArray &bytes, int kugiri, const QString &path)
{
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    if (!loneCr(p, end))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + 2);
    if (!bytes.contains('\n')) {
        while (p < end) {
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', end - p));
            if (!cr)
                cr = end;
            out.append(p, cr - p).append("\r\n", 2);
            p = cr == end ? end : cr + 1;
        }
        return out;
    }
    QByteArray joined;
    for (qsizetype number = 1; p < end; ++number) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
        if (!lf)
            lf = end;
        const char *next = lf == end ? end : lf + 1;
        QByteArrayView line(p, lf - p);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.contains('\r')) {
            out.append(line);
        } else if (sameHeaderEitherWay(line, kugiri, joined)) {
            out.append(joined);
        } else {
            throw os::FileError(QStringLiteral("%1 は %2 行目の途中に CR だけの改行があり、要件の区切りが決められません。"
                                               "このファイルは読み書きしません (行末を CR LF にそろえてください)。")
                                    .arg(os::NativePath(path))
                                    .arg(number));
        }
        out.append("\r\n", 2);
        p = next;
    }
    return out;
}

bool startsWithByteOrderMark(const QByteArray &bytes)
{
    return os::ByteOrderMark(bytes) != os::Bom::None;
}

QByteArray readable(const QByteArray &bytes, int kugiri, const QString &path)
{
    // Checked again once lone CRs are gone: they may stand before the mark, and a writer would then put
    // it at the file's start.
    QByteArray lines;
    if (startsWithByteOrderMark(bytes) || startsWithByteOrderMark(lines = withOneKindOfLineEnd(bytes, kugiri, path)))
        throw os::FileError(QStringLiteral("%1 はバイトオーダーマーク付きの Unicode のファイルです。"
                                           "このファイルは読み書きしません (コード932で保存し直してください)。")
                                .arg(os::NativePath(path)));
    return lines;
}

} // namespace

void CheckCodePageText(QByteArrayView bytes, const QString &path)
{
    const qsizetype at = os::FirstNonCodePageByte(bytes);
    if (at < 0)
        return;
    QStringDecoder utf8(QStringConverter::Utf8);
    (void)utf8.decode(bytes);
    const qsizetype line = std::count(bytes.begin(), bytes.begin() + at, '\n') + 1;
    throw os::FileError(
        QStringLiteral("%1 はコード932 (Shift_JIS) のテキストではありません (%2 行目に読めないバイトがあります)%3。"
                       "このファイルには書き込みません (コード932で保存し直してください)。")
            .arg(os::NativePath(path))
            .arg(line)
            .arg(utf8.hasError() ? QString() : QStringLiteral("。UTF-8 で保存されたファイルのようです")));
}

QByteArray ReadDataFile(const QString &path, int kugiri) { return readable(os::ReadAll(path), kugiri, path); }

bool ReadDataFilePieces(const QString &path, const std::function<void(QByteArrayView)> &piece)
{
    bool clean = true, first = true, crBefore = false; // crBefore: the piece before ended in a CR
    os::ReadPieces(path, [&](QByteArrayView bytes) {
        if ((first && os::ByteOrderMark(bytes) != os::Bom::None) || (crBefore && bytes.front() != '\n'))
            return clean = false;
        const char *from = bytes.data() + (crBefore ? 1 : 0), *end = bytes.data() + bytes.size();
        const char *lone = from < end ? loneCr(from, end) : nullptr;
        crBefore = lone == end - 1;
        if (lone && !crBefore)
            return clean = false;
        first = false;
        piece(bytes);
        return true;
    });
    return clean && !crBefore;
}

bool CleanLines(QByteArrayView bytes)
{
    // The file is clean when it has as many CRs and as many LFs as CR LF pairs. Counted sixteen bytes at a
    // time where the processor allows: the check runs on every change of a mark or a tag line.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype crs = 0, lfs = 0, pairs = 0, i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    unsigned carry = 0; // a CR in the last byte of the block before
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const unsigned crMask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        const unsigned lfMask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        crs += std::popcount(crMask);
        lfs += std::popcount(lfMask);
        pairs += std::popcount(((crMask << 1) | carry) & lfMask);
        carry = (crMask >> 15) & 1;
    }
#endif
    for (; i < n; ++i) {
        crs += p[i] == '\r';
        lfs += p[i] == '\n';
        pairs += p[i] == '\n' && i > 0 && p[i - 1] == '\r';
    }
    return crs == pairs && lfs == pairs;
}

namespace {

// The end of the line that begins at from: its CR LF, or the end of the bytes.
qsizetype lineEnd(QByteArrayView bytes, qsizetype from)
{
    const qsizetype cr = bytes.indexOf('\r', from);
    return cr < 0 ? bytes.size() : cr;
}

qsizetype afterLine(QByteArrayView bytes, qsizetype end) { return std::min(end + 2, bytes.size()); }

} // namespace

std::optional<Located> LocateClean(QByteArrayView bytes, int No_1, int kugiri)
{
    if (kugiri <= 0 || kugiri > 9)
        return std::nullopt; // no line can begin with the separator
    const QByteArrayView sep(separator, kugiri);
    const QByteArray needle = "\n" + sep.toByteArray();
    const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
    Located at;
    qsizetype from = bytes.startsWith(sep) ? 0 : -1;
    if (from < 0) {
        const auto hit = std::search(bytes.begin(), bytes.end(), search);
        from = hit == bytes.end() ? -1 : hit - bytes.begin() + 1;
    }
    while (from >= 0) {
        const qsizetype end = lineEnd(bytes, from);
        at.line = bytes.sliced(from, end - from);
        SplitFields(at.line, at.fields);
        if (FieldInt(at.fields.size() > 1 ? at.fields[1] : QByteArrayView()) == No_1) {
            at.header = from;
            at.next = afterLine(bytes, end);
            return at;
        }
        const auto hit = std::search(bytes.begin() + end, bytes.end(), search);
        from = hit == bytes.end() ? -1 : hit - bytes.begin() + 1;
    }
    return std::nullopt;
}

bool IsHeader(QByteArrayView line, int kugiri)
{
    const qsizetype n = kugiri;
    return n > 0 && line.size() >= n && std::memcmp(line.data(), separator, std::min<qsizetype>(n, 9)) == 0;
}

void SplitFields(QByteArrayView line, std::vector<QByteArrayView> &fields)
{
    fields.clear();
    if (line.isEmpty()) {
        fields.emplace_back(line.data(), 0); // memchr is not to be given the null pointer of an empty view
        return;
    }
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
    try {
        os::ThrowNotInteger(LineText(field));
    } catch (const os::ConvertError &e) {
        throw FieldError(e.message(), field.data());
    }
}

os::ConvertError NamedFieldError(const QString &path, QByteArrayView bytes, const FieldError &e)
{
    const char *begin = bytes.data(), *end = begin + bytes.size();
    if (e.at && e.at >= begin && e.at <= end)
        return os::ConvertError(QStringLiteral("%1 の %2 行目: %3")
                                    .arg(os::NativePath(path))
                                    .arg(std::count(begin, e.at, '\n') + 1)
                                    .arg(e.message()));
    return os::ConvertError(QStringLiteral("%1: %2").arg(os::NativePath(path), e.message()));
}

QString LineText(QByteArrayView line) { return os::Decode(line); }

namespace {

int headerNumber(QByteArrayView header, std::vector<QByteArrayView> &fields)
{
    SplitFields(header, fields);
    return FieldInt(fields.size() > 1 ? fields[1] : QByteArrayView());
}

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
        LineWriter w(out);
        bool add_flag = true;
        bool cl_flag = false;
        std::vector<QByteArrayView> fields;
        for (LineCursor line(old); line.next();) {
            if (!IsHeader(line.text, kugiri)) {
                if (add_flag)
                    w.line(line);
                continue;
            }
            if (headerNumber(line.text, fields) == No_1) {
                if (mode == Put::Add)
                    return false;
                w.line(line);
                w.raw(tagLine);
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
            if (mode == Put::Replace)
                return false;
            QByteArray header = separator;
            header.append(',').append(QByteArray::number(No_1)).append(",0,0,").append(date).append("\r\n");
            w.raw(header);
            w.raw(tagLine);
            w.raw(body);
        }
        return true;
    });
    if (!stored)
        return false;
    os::PreparedSave save(file_1, out);
    if (beforeReplace)
        beforeReplace();
    save.commit();
    return true;
}

namespace {

// The header line with the two marks set: separator and number as they were, then the date and any
// further fields. A deleted record is restored whatever del_1 says.
QByteArray markedHeader(QByteArrayView line, const std::vector<QByteArrayView> &fields, int check_1, int del_1,
                        Marks &result)
{
    const bool wasDeleted = fields.size() >= 4 && fields[3] == "1";
    result = {true, !wasDeleted};
    const int newDel = wasDeleted ? 0 : del_1;
    QByteArray changed = fields[0].toByteArray();
    changed.append(',').append(fields[1]);
    changed.append(',').append(QByteArray::number(check_1)).append(',').append(QByteArray::number(newDel));
    if (fields.size() >= 5)
        changed.append(',').append(line.sliced(fields[4].data() - line.data()));
    return changed.append("\r\n");
}

// Clean bytes with the lines [from, to) replaced: the rest stands as it was, the last line given its CR LF.
QByteArray replaced(QByteArrayView bytes, qsizetype from, qsizetype to, QByteArrayView with)
{
    QByteArray out;
    out.reserve(bytes.size() + with.size() + 2);
    out.append(bytes.first(from)).append(with).append(bytes.sliced(to));
    if (!out.isEmpty() && !out.endsWith('\n'))
        out.append("\r\n");
    return out;
}

// The marks set in the bytes of file_1, and the file saved when a record has the number.
Marks marked(const QString &file_1, const QByteArray &bytes, int No_1, int check_1, int del_1, int kugiri)
{
    Marks result;
    if (CleanLines(bytes)) {
        if (auto at = LocateClean(bytes, No_1, kugiri)) {
            const QByteArray line = markedHeader(at->line, at->fields, check_1, del_1, result);
            os::SaveBytes(file_1, replaced(bytes, at->header, at->next, line));
        }
        return result;
    }
    QByteArray out;
    out.reserve(bytes.size() + 16);
    {
        LineWriter w(out);
        std::vector<QByteArrayView> fields;
        for (LineCursor line(bytes); line.next();) {
            if (result.found || !IsHeader(line.text, kugiri) || headerNumber(line.text, fields) != No_1) {
                w.line(line);
                continue;
            }
            w.raw(markedHeader(line.text, fields, check_1, del_1, result));
        }
    }
    if (result.found)
        os::SaveBytes(file_1, out);
    return result;
}

} // namespace

Marks Data_checked(const QString &file_1, int No_1, int check_1, int del_1, int kugiri)
{
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    CheckCodePageText(bytes, file_1);
    return NamingFile(file_1, bytes, [&] { return marked(file_1, bytes, No_1, check_1, del_1, kugiri); });
}

namespace {

std::optional<RecordRead> readRecord(const QByteArray &bytes, int No_1, const QDateTime &Date_now, int kugiri)
{
    std::vector<QByteArrayView> fields;
    qsizetype index = 0;
    // In clean bytes the record is found without reading the lines between headers; the reading below
    // starts at its header then.
    qsizetype start = 0;
    if (CleanLines(bytes)) {
        auto at = LocateClean(bytes, No_1, kugiri);
        if (!at)
            return std::nullopt;
        start = at->header;
    }
    // The line number of a missing line, counted only for the message.
    const auto missing = [&](qsizetype after) {
        os::throwListIndex(std::count(bytes.begin(), bytes.begin() + start, '\n') + index + after);
    };
    for (LineCursor line(QByteArrayView(bytes).sliced(start)); line.next(); ++index) {
        if (!IsHeader(line.text, kugiri) || headerNumber(line.text, fields) != No_1)
            continue;
        RecordRead r;
        // A record whose next header follows before its tag or title line has none: the next record's
        // lines are never shown as this one's, so that a store of it cannot write them twice.
        if (!line.next())
            missing(1);
        bool ended = IsHeader(line.text, kugiri);
        if (!ended) {
            r.tag = LineText(line.text);
            if (!line.next())
                missing(2);
            ended = IsHeader(line.text, kugiri);
        }
        if (!ended) {
            r.title = LineText(line.text);
            while (line.next() && !IsHeader(line.text, kugiri))
                r.details << LineText(line.text);
        }
        if (fields.size() >= 5) {
            // Both moments on the local wall clock, as if every day had 24 hours.
            const QDate registered = os::TextToDate(LineText(fields[4]));
            const QDateTime from(registered, QTime(0, 0), Qt::UTC);
            const QDateTime to(Date_now.date(), Date_now.time(), Qt::UTC);
            const qint64 days = std::abs(from.msecsTo(to)) / (24 * 60 * 60 * 1000);
            if (days > 1)
                r.days = QString::number(days);
        }
        return r;
    }
    return std::nullopt;
}

// Puts tagLine in place of the record's tag line in the bytes of file_1 and saves them.
bool retagged(const QString &file_1, const QByteArray &bytes, int No_1, QByteArray tagLine, int kugiri)
{
    if (CleanLines(bytes)) {
        const auto at = LocateClean(bytes, No_1, kugiri);
        if (!at)
            return false;
        if (at->next == bytes.size() && !bytes.endsWith('\n'))
            tagLine.prepend("\r\n"); // the header was the last line, without its line end
        const qsizetype tagEnd = at->next < bytes.size() ? afterLine(bytes, lineEnd(bytes, at->next)) : at->next;
        os::SaveBytes(file_1, replaced(bytes, at->next, tagEnd, tagLine));
        return true;
    }
    QByteArray out;
    out.reserve(bytes.size() + tagLine.size());
    bool found = false;
    {
        LineWriter w(out);
        std::vector<QByteArrayView> fields;
        for (LineCursor line(bytes); line.next();) {
            w.line(line);
            if (found || !IsHeader(line.text, kugiri) || headerNumber(line.text, fields) != No_1)
                continue;
            found = true;
            w.raw(tagLine);
            if (!line.next())
                break; // the header was the last line: the record gains its tag line
            // The old tag line is replaced; the title and details follow as they stand.
        }
    }
    if (found)
        os::SaveBytes(file_1, out);
    return found;
}

} // namespace

std::optional<RecordRead> Data_Get_Read(int No_1, const QString &file_1, const QDateTime &Date_now, int kugiri)
{
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    return NamingFile(file_1, bytes, [&] { return readRecord(bytes, No_1, Date_now, kugiri); });
}

bool Retag(const QString &file_1, int No_1, const QString &tag, int kugiri)
{
    QByteArray tagLine = os::Encode(tag);
    tagLine.append("\r\n");
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    CheckCodePageText(bytes, file_1);
    return NamingFile(file_1, bytes, [&] { return retagged(file_1, bytes, No_1, tagLine, kugiri); });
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
        LineWriter keeper(keep), mover(moved);
        bool moving = false;
        std::vector<QByteArrayView> fields;
        for (LineCursor line(bytes); line.next();) {
            if (IsHeader(line.text, kugiri)) {
                SplitFields(line.text, fields);
                moving = fields.size() >= 3 && fields[2] == "1";
                count += moving;
            }
            (moving ? mover : keeper).line(line);
        }
    }

    // The archive is read as the data file is: one whose records are in doubt is not written over.
    const bool existed = os::FileExists(archive_file);
    const QByteArray old = existed ? os::ReadAll(archive_file) : QByteArray();
    QByteArray archive = readable(old, kugiri, archive_file);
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
    return count;
}

int HighestNumber(const QString &file_1, int kugiri)
{
    if (!os::FileExists(file_1) || kugiri <= 0)
        return 0;
    // Read as every reader reads it, every line ends at LF: a header line is one that begins the bytes or
    // follows an LF with the separator, found by a search that skips the lines between.
    const QByteArray bytes = ReadDataFile(file_1, kugiri);
    const QByteArrayView view(bytes);
    const QByteArrayView sep(separator, std::min(kugiri, separatorLength));
    const QByteArray needle = "\n" + sep.toByteArray();
    const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
    int highest = 0;
    std::vector<QByteArrayView> fields;
    // Reads the line that begins at from; gives where it ends.
    auto header = [&](qsizetype from) {
        const qsizetype lf = view.indexOf('\n', from);
        const qsizetype end = lf < 0 ? view.size() : lf;
        QByteArrayView line = view.sliced(from, end - from);
        if (line.endsWith('\r'))
            line.chop(1);
        if (IsHeader(line, kugiri)) {
            SplitFields(line, fields);
            if (fields.size() > 1)
                if (auto n = os::TryBytesToInt(fields[1].data(), fields[1].data() + fields[1].size()))
                    highest = std::max(highest, *n);
        }
        return end;
    };
    qsizetype at = view.startsWith(sep) ? header(0) : 0;
    for (;;) {
        const auto hit = std::search(view.begin() + at, view.end(), search);
        if (hit == view.end())
            return highest;
        at = header(hit - view.begin() + 1);
    }
}

} // namespace records
