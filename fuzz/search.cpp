// The search: the records it finds are those whose lines, each decoded and folded on its own, hold every
// word. Records passed over undecoded because they lack a word's bytes must be exactly those; a file that
// the readers refuse is refused by the search too.
#include "Fuzz.h"

#include "DataFile.h"
#include "USelectSearch.h"

#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"

#include <QCoreApplication>
#include <array>
#include <optional>
#include <vector>

namespace {

// The records holding every word, found the slow way: line by line over the bytes every reader reads.
std::vector<ListedRow> slowSearch(const QByteArray &bytes, const QStringList &words)
{
    std::vector<ListedRow> rows;
    std::vector<QByteArrayView> fields;
    struct Open {
        std::array<int, 3> entry;
        int line = 0; // lines after the header
        QByteArrayView title;
        std::vector<bool> held;
    };
    std::optional<Open> open;
    const auto close = [&] {
        if (open && open->line >= 2 && std::find(open->held.begin(), open->held.end(), false) == open->held.end())
            rows.push_back(
                {open->entry, RowText(records::LineText(open->title), open->entry[2] != 0), open->entry[1] == 1});
    };
    for (records::LineCursor line(bytes); line.next();) {
        if (records::IsHeader(line.text, records::wholeSeparatorLength)) {
            close();
            records::SplitFields(line.text, fields);
            open = Open{RowEntry(fields), 0, {}, std::vector<bool>(words.size(), false)};
            continue;
        }
        if (!open || ++open->line < 2)
            continue;
        if (open->line == 2)
            open->title = line.text;
        const QString folded = SearchFold(os::DecodeCodePage(line.text));
        for (int w = 0; w < words.size(); ++w)
            if (folded.contains(SearchFold(words[w])))
                open->held[w] = true;
    }
    close();
    return rows;
}

// The numbers of the rows, for a message.
QByteArray numbers(const std::vector<ListedRow> &rows)
{
    QByteArray out;
    for (const ListedRow &r : rows)
        out += QByteArray::number(r.entry[0]) + ' ';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_search", *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    fuzz::Input in(data, size);
    in.byte(); // once the size of the pieces of a reading in pieces: kept, so that the corpus reads the same
    const QStringList words = SearchWords(os::DecodeCodePage(in.part(in.byte() % 12)));
    if (words.isEmpty())
        return 0; // the command refuses empty words before it searches
    const QByteArray file = in.rest();
    const QString path = fuzz::Scratch() + QStringLiteral("Data1");
    fuzz::Write(path, file);

    std::optional<QByteArray> lines;
    std::vector<ListedRow> expected;
    bool refused = false;
    try {
        lines = records::DataFile(path, records::wholeSeparatorLength).form();
        expected = slowSearch(*lines, words);
    } catch (const os::Error &) {
        refused = true;
    }
    std::vector<ListedRow> found;
    bool searchRefused = false;
    try {
        SearchDataFile(path, records::wholeSeparatorLength, words, found);
    } catch (const os::Error &) {
        searchRefused = true;
    }
    FUZZ_CHECK(refused == searchRefused, "refused by the readers: %d, by the search: %d", refused, searchRefused);
    if (refused) {
        FUZZ_CHECK(found.empty(), "rows appended before the refusal");
        return 0;
    }
    FUZZ_CHECK(found == expected, "found %s, expected %s in %s", numbers(found).constData(),
               numbers(expected).constData(), fuzz::Quote(file).constData());
    return 0;
}
