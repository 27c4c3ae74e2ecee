#include "DataFile.h"

#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#endif

namespace records {

namespace {

bool startsWithByteOrderMark(QByteArrayView bytes) { return os::ByteOrderMark(bytes) != os::Bom::None; }

// Whether every CR of the bytes is followed by LF and every LF follows a CR, as far as both bytes of the
// pair stand in them. Sixteen pairs at a time where the processor allows: every reading looks through the
// whole file.
bool pairedLineEnds(QByteArrayView bytes)
{
    const char *p = bytes.data(), *end = p + bytes.size();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p > 16; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        if (_mm_movemask_epi8(_mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(after, lf))))
            return false;
    }
#endif
    for (; end - p > 1; ++p)
        if ((p[0] == '\r') != (p[1] == '\n'))
            return false;
    return true;
}

// Whether the bytes are in the form already: every line ends in CR LF, the last one too.
bool inForm(QByteArrayView bytes)
{
    return bytes.isEmpty() || (bytes.front() != '\n' && bytes.back() == '\n' && pairedLineEnds(bytes));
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

// Bytes that are not in the form brought to it by the rule of line ends; loneCr says whether a CR that ends
// no line was met (and dropped, or taken as a line end).
QByteArray toForm(QByteArrayView bytes, int kugiri, const QString &path, bool &loneCr)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + 2);
    const char lineEnd = bytes.contains('\n') ? '\n' : '\r';
    loneCr = lineEnd == '\r' && bytes.contains('\r');
    QByteArray joined;
    for (qsizetype from = 0, number = 1; from < bytes.size(); ++number) {
        qsizetype end = bytes.indexOf(lineEnd, from);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(from, end - from);
        from = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
            loneCr = loneCr || end == bytes.size(); // a CR that ends the file ends no line
        }
        if (!line.contains('\r')) {
            out.append(line);
        } else if (sameHeaderEitherWay(line, kugiri, joined)) {
            out.append(joined);
            loneCr = true;
        } else {
            throw os::FileError(QStringLiteral("%1 は %2 行目の途中に CR だけの改行があり、要件の区切りが決められません。"
                                               "このファイルは読み書きしません (行末を CR LF にそろえてください)。")
                                    .arg(os::NativePath(path))
                                    .arg(number));
        }
        out.append("\r\n", 2);
    }
    return out;
}

} // namespace

QByteArray InForm(const QByteArray &bytes, int kugiri, const QString &path, bool *loneCr)
{
    bool dropped = false;
    QByteArray lines = bytes;
    if (!startsWithByteOrderMark(bytes) && !inForm(bytes))
        lines = toForm(bytes, kugiri, path, dropped);
    // Checked again once lone CRs are gone: they may stand before the mark, and a writer would then put it
    // at the file's start.
    if (startsWithByteOrderMark(bytes) || startsWithByteOrderMark(lines))
        throw os::FileError(QStringLiteral("%1 はバイトオーダーマーク付きの Unicode のファイルです。"
                                           "このファイルは読み書きしません (コード932で保存し直してください)。")
                                .arg(os::NativePath(path)));
    if (loneCr)
        *loneCr = dropped;
    return lines;
}

QByteArray ReadDataFile(const QString &path, int kugiri) { return InForm(os::ReadAll(path), kugiri, path); }

bool ReadDataFilePieces(const QString &path, const std::function<void(QByteArrayView)> &piece)
{
    bool asItStands = true, first = true;
    char lastByte = '\n';
    os::ReadPieces(path, [&](QByteArrayView bytes) {
        // A CR at the end of one piece has its LF at the start of the next.
        if ((first && startsWithByteOrderMark(bytes)) || (bytes.front() == '\n') != (lastByte == '\r') ||
            !pairedLineEnds(bytes))
            return asItStands = false;
        first = false;
        lastByte = bytes.back();
        piece(bytes);
        return true;
    });
    if (!asItStands || lastByte == '\r')
        return false;
    if (lastByte != '\n')
        piece(QByteArrayView("\r\n", 2));
    return true;
}

namespace {

// The files this program saved last, by path, each with what the system said of it right after the save.
QHash<QString, QByteArray> savedHere;

// The file's identity, size and times of change as the system gives them now; empty when it cannot be read.
QByteArray fileState(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ':' + QByteArray::number(qint64(st.st_ctim.tv_sec)) +
           '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
#else
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QByteArray::number(info.size()) + ':' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ':' +
           QByteArray::number(info.birthTime().toMSecsSinceEpoch());
#endif
}

} // namespace

void NoteCodePageText(const QString &path)
{
    if (QByteArray state = fileState(path); !state.isEmpty())
        savedHere.insert(path, std::move(state));
}

void CheckCodePageText(QByteArrayView bytes, const QString &path)
{
    // Scanning 13 MB costs as much as a tenth of a save: a file this program saved and nobody touched since
    // holds what it wrote. Another writer's change gives the file a new identity, size or time of change.
    if (const auto known = savedHere.constFind(path); known != savedHere.cend()) {
        if (*known == fileState(path))
            return;
        savedHere.erase(known);
    }
    const qsizetype at = os::FirstNonCodePageByte(bytes);
    if (at < 0)
        return;
    // The decoder decodes when its result is taken, and only then knows whether the bytes were UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString asUtf8 = utf8.decode(bytes);
    const qsizetype line = std::count(bytes.begin(), bytes.begin() + at, '\n') + 1;
    throw os::FileError(
        QStringLiteral("%1 はコード932 (Shift_JIS) のテキストではありません (%2 行目に読めないバイトがあります)%3。"
                       "このファイルには書き込みません (コード932で保存し直してください)。")
            .arg(os::NativePath(path))
            .arg(line)
            .arg(utf8.hasError() ? QString() : QStringLiteral("。UTF-8 で保存されたファイルのようです")));
}

qsizetype BytesFinder::in(QByteArrayView hay, qsizetype from) const
{
    const char *p = hay.data(), *n = bytes_.constData();
    const qsizetype size = hay.size(), last = bytes_.size() - 1;
    // The bytes between the first and the last compared in place: a call here would cost the loop below its
    // registers.
    const auto between = [&](const char *at) {
        for (qsizetype k = 1; k < last; ++k)
            if (at[k] != n[k])
                return false;
        return true;
    };
    qsizetype i = std::max(qsizetype(0), from);
#if defined(__SSE2__)
    // Sixteen places are tried at once where the processor allows: those where the first and the last byte
    // stand. Each byte is spread over the vector by a multiplication, which keeps it out of memory.
    const __m128i first = _mm_set1_epi32(int(0x01010101u * quint8(n[0])));
    const __m128i end = _mm_set1_epi32(int(0x01010101u * quint8(n[last])));
    for (; i + last + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + last));
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end))));
             mask; mask &= mask - 1) {
            const qsizetype at = i + std::countr_zero(mask);
            if (between(p + at))
                return at;
        }
    }
#endif
    for (; i + last < size; ++i)
        if (p[i] == n[0] && p[i + last] == n[last] && between(p + i))
            return i;
    return -1;
}

bool LineCursor::next()
{
    if (p_ >= end_)
        return false;
    const char *lf = static_cast<const char *>(std::memchr(p_, '\n', end_ - p_));
    const char *stop = lf ? lf : end_;
    text = QByteArrayView(p_, stop - p_ - (lf && lf > p_ && lf[-1] == '\r' ? 1 : 0));
    p_ = lf ? lf + 1 : end_;
    return true;
}

Record RecordAt(QByteArrayView bytes)
{
    LineCursor line(bytes);
    line.next();
    return {bytes, line.text, line.rest()};
}

RecordCursor::RecordCursor(QByteArrayView bytes, int kugiri) : bytes_(bytes)
{
    if (kugiri > 0 && kugiri <= separatorLength)
        headers_.emplace("\n" + QByteArray(separator, kugiri));
    first_ = next_ = headers_ && bytes.startsWith(QByteArrayView(separator, kugiri)) ? 0 : headerFrom(0);
}

qsizetype RecordCursor::headerFrom(qsizetype from) const
{
    const qsizetype hit = headers_ ? headers_->in(bytes_, from) : -1;
    return hit < 0 ? bytes_.size() : hit + 1;
}

bool RecordCursor::next()
{
    if (next_ == bytes_.size())
        return false;
    const qsizetype begin = next_;
    LineCursor header(bytes_.sliced(begin));
    header.next();
    const qsizetype lines = header.rest().data() - bytes_.data();
    // The next header begins after a line end: the search starts at the one that ends this header.
    next_ = lines > begin && bytes_[lines - 1] == '\n' ? headerFrom(lines - 1) : bytes_.size();
    record = {bytes_.sliced(begin, next_ - begin), header.text, bytes_.sliced(lines, next_ - lines)};
    return true;
}

bool IsHeader(QByteArrayView line, int kugiri)
{
    return kugiri > 0 && kugiri <= separatorLength && line.startsWith(QByteArrayView(separator, kugiri));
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

int HeaderNumber(QByteArrayView header, std::vector<QByteArrayView> &fields)
{
    SplitFields(header, fields);
    return FieldInt(fields.size() > 1 ? fields[1] : QByteArrayView());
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

} // namespace records
