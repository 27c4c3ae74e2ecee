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

constexpr char16_t voiced = 0xFF9E, semiVoiced = 0xFF9F; // the half-width sound marks

struct FoldTable {
    std::array<char16_t, 65536> single{};
    // A half-width kana followed by a sound mark, as one full-width character (0 when there is none).
    std::array<std::array<char16_t, 2>, 0x40> marked{};
};

// Built once: every character folded to its lower-case form, and the full-width and half-width forms
// block (and the ideographic space) to their compatibility forms first.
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
        for (char16_t kana = 0xFF61; kana <= 0xFF9F; ++kana) {
            for (int m = 0; m < 2; ++m) {
                const QString pair = QString(QChar(kana)) + QChar(m == 0 ? voiced : semiVoiced);
                const QString composed = pair.normalized(QString::NormalizationForm_KC);
                table->marked[kana - 0xFF60][m] = composed.size() == 1 ? composed[0].unicode() : 0;
            }
        }
        return table;
    }();
    return *t;
}

// Folds the characters of out from `from` on, in place (the text can only get shorter).
void foldTail(QString &out, qsizetype from)
{
    const FoldTable &t = foldTable();
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    const qsizetype n = out.size();
    qsizetype w = from;
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'\r')
            continue;
        if (c >= 0xFF61 && c <= 0xFF9D && i + 1 < n && (p[i + 1] == voiced || p[i + 1] == semiVoiced)) {
            if (const char16_t m = t.marked[c - 0xFF60][p[i + 1] == semiVoiced]) {
                p[w++] = m;
                ++i;
                continue;
            }
        }
        p[w++] = t.single[c];
    }
    out.truncate(w);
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
            os::AppendDecoded(bytes.sliced(titleStart, end - titleStart), text);
            foldTail(text, from);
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
