#include "USelectSearch.h"
#include "UInputRecords.h"

#include "os/CodePage.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>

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
        table->single[u'\r'] = 0;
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

} // namespace

QStringList SearchWords(const QString &typed)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\x{3000}]+"));
    return typed.split(spaces, Qt::SkipEmptyParts);
}

QString SearchFold(QStringView text)
{
    QString out = text.toString();
    foldTail(out, 0);
    return out;
}

void SearchRecords(QByteArrayView bytes, int kugiri, const QStringList &words, std::vector<ListedRow> &rows)
{
    // Every record's title and detail lines, folded, one after another with a line end between lines.
    struct Found {
        std::array<int, 3> entry;
        QByteArrayView title;
        qsizetype start; // where its lines begin in the folded text
    };
    std::vector<Found> records;
    QString text;
    text.reserve(bytes.size() + 1);
    std::vector<QByteArrayView> fields;
    // The records are found header to header, without looking at the lines between; the title and detail
    // lines of each are decoded and folded in one piece (a CR is left out, a LF stays between lines).
    if (kugiri <= 0 || kugiri > int(sizeof(separator) - 1))
        return;
    const QByteArrayView sep(separator, kugiri);
    const QByteArray needle = "\n" + sep.toByteArray();
    const std::boyer_moore_horspool_searcher headers(needle.begin(), needle.end());
    const auto nextHeader = [&](qsizetype from) -> qsizetype {
        const auto hit = std::search(bytes.begin() + from, bytes.end(), headers);
        return hit == bytes.end() ? -1 : hit - bytes.begin() + 1;
    };
    const auto lineEnd = [&](qsizetype from, qsizetype limit) {
        const qsizetype lf = bytes.indexOf('\n', from);
        return lf < 0 || lf > limit ? limit : lf;
    };
    const auto withoutCr = [&](qsizetype from, qsizetype end) {
        return bytes.sliced(from, end - from).chopped(end > from && bytes[end - 1] == '\r' ? 1 : 0);
    };
    for (qsizetype at = bytes.startsWith(sep) ? 0 : nextHeader(0); at >= 0;) {
        const qsizetype following = nextHeader(at);
        const qsizetype end = following < 0 ? bytes.size() : following;
        const qsizetype headerEnd = lineEnd(at, end);
        SplitFields(withoutCr(at, headerEnd), fields);
        const std::array<int, 3> entry{FieldInt(fields.size() > 1 ? fields[1] : QByteArrayView()),
                                       FieldInt(fields.size() > 2 ? fields[2] : QByteArrayView()),
                                       fields.size() >= 4 ? FieldInt(fields[3]) : 0};
        records.push_back({entry, {}, text.size()});
        const qsizetype tagEnd = headerEnd < end ? lineEnd(headerEnd + 1, end) : end;
        if (tagEnd < end) {
            const qsizetype titleStart = tagEnd + 1;
            records.back().title = withoutCr(titleStart, lineEnd(titleStart, end));
            const qsizetype from = text.size();
            os::AppendDecoded(bytes.sliced(titleStart, end - titleStart), text, foldTable().single.data());
            composeTail(text, from);
        }
        text.append(QLatin1Char('\n'));
        at = following;
    }

    // A record matches when every word stands in it. The first word is looked for through the whole text,
    // and after a hit the rest of that record is skipped; each further word only in the records that hold
    // all the words before it.
    std::vector<int> wordsFound(records.size(), 0);
    const auto recordAt = [&](qsizetype pos) {
        const auto it = std::upper_bound(records.begin(), records.end(), pos,
                                         [](qsizetype p, const Found &f) { return p < f.start; });
        return static_cast<qsizetype>(it - records.begin()) - 1;
    };
    const auto recordEnd = [&](qsizetype r) {
        return r + 1 < qsizetype(records.size()) ? records[r + 1].start : text.size();
    };
    const std::u16string_view hay(reinterpret_cast<const char16_t *>(text.constData()), text.size());
    for (int w = 0; w < words.size(); ++w) {
        const QString word = SearchFold(words[w]);
        const std::u16string_view needle(reinterpret_cast<const char16_t *>(word.constData()), word.size());
        const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
        if (w == 0) {
            for (auto from = hay.begin();;) {
                const auto hit = std::search(from, hay.end(), search);
                if (hit == hay.end())
                    break;
                const qsizetype r = recordAt(hit - hay.begin());
                wordsFound[r] = 1;
                from = hay.begin() + recordEnd(r);
            }
            continue;
        }
        for (qsizetype r = 0; r < qsizetype(records.size()); ++r) {
            if (wordsFound[r] != w)
                continue;
            const auto end = hay.begin() + recordEnd(r);
            if (std::search(hay.begin() + records[r].start, end, search) != end)
                wordsFound[r] = w + 1;
        }
    }
    for (size_t r = 0; r < records.size(); ++r) {
        if (wordsFound[r] != words.size())
            continue;
        const Found &f = records[r];
        rows.push_back({f.entry, RowText(LineText(f.title), f.entry[2] != 0), f.entry[1] == 1});
    }
}
