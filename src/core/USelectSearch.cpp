#include "USelectSearch.h"
#include "DataFile.h"

#include "os/CodePage.h"
#include "os/Errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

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

namespace {

// The words folded, and the bytes a record must hold to be decoded at all.
class WordSearch {
public:
    explicit WordSearch(const QStringList &words)
    {
        for (const QString &word : words) {
            words_.push_back(SearchFold(word));
            if (QByteArray anchor = anchorOf(words_.back()); !anchor.isEmpty())
                anchors_.emplace_back(std::move(anchor));
        }
    }

    // Whether the title and detail lines (the lines after the tag line) hold every word.
    bool holds(const Record &r)
    {
        LineCursor lines(r.lines);
        if (!lines.next())
            return false; // no tag line, nor anything to find
        // The title and detail lines decoded and folded in one piece: a CR is left out, a LF stays between
        // lines, so that no word is found across two of them.
        const QByteArrayView text = lines.rest();
        for (const BytesFinder &anchor : anchors_)
            if (anchor.in(text) < 0)
                return false;
        text_.truncate(0);
        os::AppendDecoded(text, text_, foldTable().single.data());
        composeTail(text_, 0);
        for (const QString &word : words_)
            if (!QStringView(text_).contains(word))
                return false;
        return true;
    }

private:
    std::vector<QString> words_;
    std::vector<BytesFinder> anchors_;
    QString text_; // a record's lines, folded
};

} // namespace

void SearchRecords(QByteArrayView form, int separatorLength, const QStringList &words, std::vector<ListedRow> &rows)
{
    WordSearch search(words);
    std::vector<ListedRow> found;
    std::vector<QByteArrayView> fields;
    for (RecordCursor records(form, separatorLength); records.next();) {
        SplitFields(records.record.header, fields);
        const std::array<int, 3> entry = RowEntry(fields);
        if (search.holds(records.record))
            found.push_back(RowOf(records.record, entry));
    }
    rows.insert(rows.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

void SearchDataFile(const QString &path, int separatorLength, const QStringList &words, std::vector<ListedRow> &rows)
{
    DataFile file(path, separatorLength);
    const QByteArray &form = file.form();
    file.naming([&] { SearchRecords(form, separatorLength, words, rows); });
}
