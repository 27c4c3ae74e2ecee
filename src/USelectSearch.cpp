#include "USelectSearch.h"
#include "UInputRecords.h"

#include "os/CodePage.h"
#include "os/Errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace records;

namespace {

constexpr char16_t voiced = 0x3099, semiVoiced = 0x309A; // the combining sound marks

struct FoldTable {
    // Every character's folded form; 0 for a CR, which is left out.
    std::array<char16_t, 65536> single{};
    // A kana followed by a sound mark, as one character (0 when there is none).
    std::array<std::array<char16_t, 2>, 0x100> marked{};
};

// Built once: every character folded to its lower-case form, and the full-width and half-width forms
// block (and the ideographic space) to their compatibility forms first. A half-width sound mark becomes
// the combining one, which the kana before it then takes in.
const FoldTable &foldTable()
{
    static const std::unique_ptr<FoldTable> t = [] {
        auto table = std::make_unique<FoldTable>();
        for (int c = 0; c < 65536; ++c) {
            QChar ch{char16_t(c)};
            if ((c >= 0xFF00 && c <= 0xFFEF) || c == 0x3000) {
                const QString compat = QString(ch).normalized(QString::NormalizationForm_KC);
                if (compat.size() == 1)
                    ch = compat[0];
            }
            table->single[c] = ch.isSurrogate() ? char16_t(c) : ch.toCaseFolded().unicode();
        }
        // A character that the code page stores as another folds as that one: "〜" finds the "～" it was
        // stored as.
        for (const os::Counterpart &p : os::CodePageCounterparts())
            table->single[p.typed] = table->single[p.stored];
        table->single[u'\r'] = 0;
        table->single[0] = 0xFFFF; // a NUL stays, as a character no text has: 0 would leave it out
        for (char16_t kana = 0x3000; kana <= 0x30FF; ++kana) {
            for (int m = 0; m < 2; ++m) {
                const QString pair = QString(QChar(kana)) + QChar(m == 0 ? voiced : semiVoiced);
                const QString composed = pair.normalized(QString::NormalizationForm_C);
                table->marked[kana - 0x3000][m] = composed.size() == 1 ? composed[0].unicode() : 0;
            }
        }
        return table;
    }();
    return *t;
}

// Lets the kana of out from `from` on take in the sound marks that follow them.
void composeTail(QString &out, qsizetype from)
{
    const QStringView tail = QStringView(out).sliced(from);
    if (!tail.contains(QChar(voiced)) && !tail.contains(QChar(semiVoiced)))
        return;
    const FoldTable &t = foldTable();
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    qsizetype w = from;
    for (qsizetype i = from; i < out.size(); ++i) {
        const char16_t c = p[i];
        if ((c == voiced || c == semiVoiced) && w > from && p[w - 1] >= 0x3000 && p[w - 1] <= 0x30FF) {
            if (const char16_t m = t.marked[p[w - 1] - 0x3000][c == semiVoiced]) {
                p[w - 1] = m;
                continue;
            }
        }
        p[w++] = c;
    }
    out.truncate(w);
}

// Folds the characters of out from `from` on, in place.
void foldTail(QString &out, qsizetype from)
{
    const FoldTable &t = foldTable();
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    qsizetype w = from;
    for (qsizetype i = from; i < out.size(); ++i)
        if (const char16_t c = t.single[p[i]])
            p[w++] = c;
    out.truncate(w);
    composeTail(out, from);
}

// For every character of the folded text, the code it can only have come from: the one character of the
// code page that folds to it (its byte, or its lead byte times 256 plus its trail byte), when there is
// exactly one and no kana with a sound mark can make it either; 0 for the others (a letter and its other
// case and width, a katakana and its half-width form).
const std::array<quint16, 65536> &soleSources()
{
    static const std::unique_ptr<std::array<quint16, 65536>> sources = [] {
        const FoldTable &t = foldTable();
        auto codes = std::make_unique<std::array<quint16, 65536>>();
        std::vector<quint8> count(65536, 0);
        os::ForEachCodePageCharacter([&](QByteArrayView bytes, char16_t c) {
            const char16_t folded = t.single[c];
            if (count[folded] < 2 && ++count[folded] == 1)
                (*codes)[folded] = bytes.size() == 1 ? quint8(bytes[0]) : quint8(bytes[0]) * 256 + quint8(bytes[1]);
        });
        for (const auto &pair : t.marked)
            for (const char16_t made : pair)
                count[made] = 2;
        for (int c = 0; c < 65536; ++c)
            if (count[c] != 1)
                (*codes)[c] = 0;
        return codes;
    }();
    return *sources;
}

// The bytes that every record whose folded lines hold the folded word holds too: its longest run of
// characters with a sole source, encoded. A record without them is passed over undecoded. Empty when no
// character of the word has a sole source.
QByteArray anchorOf(QStringView word)
{
    const std::array<quint16, 65536> &sources = soleSources();
    QByteArray best, run;
    for (const QChar c : word) {
        const quint16 code = sources[c.unicode()];
        if (code == 0) {
            run.clear();
            continue;
        }
        if (code > 0xFF)
            run += char(code >> 8);
        run += char(code & 0xFF);
        if (run.size() > best.size())
            best = run;
    }
    return best;
}

} // namespace

// A byte string looked for many times.
class BytesFinder {
public:
    explicit BytesFinder(QByteArray bytes) : bytes_(std::move(bytes)) {}
    const QByteArray &bytes() const { return bytes_; }

    // Where it first stands in hay from `from` on; -1 when nowhere. Sixteen places are tried at once where
    // the processor allows: those where the first and the last byte stand, the rest compared after.
    qsizetype in(QByteArrayView hay, qsizetype from = 0) const
    {
        const char *p = hay.data(), *n = bytes_.constData();
        const qsizetype size = hay.size(), last = bytes_.size() - 1;
        qsizetype i = std::max(qsizetype(0), from);
#if defined(__SSE2__)
        const __m128i first = _mm_set1_epi8(n[0]), end = _mm_set1_epi8(n[last]);
        for (; i + last + 16 <= size; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + last));
            for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end))));
                 mask; mask &= mask - 1) {
                const qsizetype at = i + std::countr_zero(mask);
                if (std::memcmp(p + at, n, last) == 0)
                    return at;
            }
        }
#endif
        for (; i + last < size; ++i)
            if (p[i] == n[0] && p[i + last] == n[last] && std::memcmp(p + i, n, last) == 0)
                return i;
        return -1;
    }

private:
    const QByteArray bytes_;
};

QStringList SearchWords(const QString &typed)
{
    // A line end parts words too: no word stands across two lines.
    static const QRegularExpression spaces(QStringLiteral("[ \\x{3000}\\r\\n]+"));
    return typed.split(spaces, Qt::SkipEmptyParts);
}

QString SearchFold(QStringView text)
{
    QString out = text.toString();
    foldTail(out, 0);
    return out;
}

RecordSearch::RecordSearch(int kugiri, const QStringList &words)
{
    if (kugiri > 0 && kugiri <= separatorLength)
        headers_ = std::make_unique<BytesFinder>("\n" + QByteArray(separator, kugiri));
    for (const QString &word : words) {
        words_.push_back(SearchFold(word));
        if (QByteArray anchor = anchorOf(words_.back()); !anchor.isEmpty())
            anchors_.push_back(std::make_unique<BytesFinder>(std::move(anchor)));
    }
}

RecordSearch::~RecordSearch() = default;

void RecordSearch::add(QByteArrayView bytes)
{
    if (!headers_)
        return;
    pending_.append(bytes);
    const QByteArray &needle = headers_->bytes();
    const QByteArrayView sep = QByteArrayView(needle).sliced(1);
    // A header begins a line: after a LF, or at the file's start.
    const auto nextHeader = [&](qsizetype from) {
        const qsizetype hit = headers_->in(pending_, std::max(from, scanned_));
        scanned_ = hit < 0 ? std::max(qsizetype(0), pending_.size() - needle.size() + 1) : hit;
        return hit < 0 ? hit : hit + 1;
    };
    if (open_ < 0) {
        open_ = atFileStart_ && pending_.startsWith(sep) ? 0 : nextHeader(0);
        if (open_ < 0) {
            // No record has begun: what stands before the first header is no requirement's. Only the bytes
            // that may still be the start of a header are kept.
            if (!(atFileStart_ && sep.startsWith(pending_))) {
                drop(pending_.size() - (needle.size() - 1));
                atFileStart_ = false;
            }
            return;
        }
    }
    for (qsizetype next; (next = nextHeader(open_ + 1)) >= 0; open_ = next)
        record(QByteArrayView(pending_).sliced(open_, next - open_));
    // Only the record still open is kept, with the LF before its header.
    if (open_ > 1) {
        drop(open_ - 1);
        open_ = 1;
    }
}

void RecordSearch::drop(qsizetype count)
{
    if (count <= 0)
        return;
    pending_.remove(0, count);
    scanned_ = std::max(qsizetype(0), scanned_ - count);
    atFileStart_ = false;
}

void RecordSearch::finish(std::vector<ListedRow> &rows)
{
    if (open_ >= 0)
        record(QByteArrayView(pending_).sliced(open_));
    rows.insert(rows.end(), std::make_move_iterator(found_.begin()), std::make_move_iterator(found_.end()));
}

void RecordSearch::record(QByteArrayView bytes)
{
    const auto lineEnd = [&](qsizetype from) {
        const qsizetype lf = bytes.indexOf('\n', from);
        return lf < 0 ? bytes.size() : lf;
    };
    const auto withoutCr = [&](qsizetype from, qsizetype end) {
        return bytes.sliced(from, end - from).chopped(end > from && bytes[end - 1] == '\r' ? 1 : 0);
    };
    const qsizetype headerEnd = lineEnd(0);
    SplitFields(withoutCr(0, headerEnd), fields_);
    const std::array<int, 3> entry = RowEntry(fields_);
    const qsizetype tagEnd = headerEnd < bytes.size() ? lineEnd(headerEnd + 1) : bytes.size();
    if (tagEnd >= bytes.size())
        return; // no title line: there is nothing to find
    // The title and detail lines decoded and folded in one piece: a CR is left out, a LF stays between
    // lines, so that no word is found across two of them.
    const qsizetype titleStart = tagEnd + 1;
    for (const auto &anchor : anchors_)
        if (anchor->in(bytes, titleStart) < 0)
            return;
    text_.truncate(0);
    os::AppendDecoded(bytes.sliced(titleStart), text_, foldTable().single.data());
    composeTail(text_, 0);
    for (const QString &word : words_)
        if (!QStringView(text_).contains(word))
            return;
    const QByteArrayView title = withoutCr(titleStart, lineEnd(titleStart));
    found_.push_back({entry, RowText(LineText(title), entry[2] != 0), entry[1] == 1});
}

void SearchDataFile(const QString &path, int kugiri, const QStringList &words, std::vector<ListedRow> &rows)
{
    try {
        RecordSearch search(kugiri, words);
        if (ReadDataFilePieces(path, [&](QByteArrayView piece) { search.add(piece); })) {
            search.finish(rows);
            return;
        }
    } catch (const os::ConvertError &) {
        // A header field that is not an integer. A later piece may still hold what makes ReadDataFile
        // refuse the whole file, which is said first: the whole reading below raises what applies.
    }
    // Lines that every reader takes otherwise: searched as ReadDataFile gives them, or refused by it.
    const QByteArray bytes = ReadDataFile(path, kugiri);
    try {
        RecordSearch whole(kugiri, words);
        whole.add(bytes);
        whole.finish(rows);
    } catch (const FieldError &e) {
        // The search reads a copy of the bytes: the line is found again in the file's own.
        std::vector<QByteArrayView> fields;
        for (LineCursor line(bytes); line.next();) {
            if (!IsHeader(line.text, kugiri))
                continue;
            SplitFields(line.text, fields);
            NamingFile(path, bytes, [&] { RowEntry(fields); });
        }
        throw NamedFieldError(path, bytes, e);
    }
}
