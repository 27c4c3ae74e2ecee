// The message catalog: every line of the file is one entry, none merged or split, whatever its line ends;
// a code finds the text of its first line; "@" marks take the arguments; a failed load keeps the catalog.
#include "Fuzz.h"

#include "UAlogCatalog.h"

#include "os/Errors.h"
#include "os/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const QString dir = fuzz::Scratch();
    fuzz::Write(dir + QStringLiteral("catalog"), file);
    Catalog_Reset();
    Msg_Load(dir + QStringLiteral("catalog"));
    FUZZ_CHECK(Code_max() == Code_Lines().size(), "Code_max %d, %lld lines", Code_max(),
               qlonglong(Code_Lines().size()));

    // One line per line end (CR LF, LF or CR), and one for a last line without an end.
    if (!file.startsWith("\xEF\xBB\xBF") && !file.startsWith("\xFF\xFE") && !file.startsWith("\xFE\xFF")) {
        qsizetype ends = 0;
        for (qsizetype i = 0; i < file.size(); ++i)
            ends += file[i] == '\n' || (file[i] == '\r' && (i + 1 == file.size() || file[i + 1] != '\n'));
        const bool open = !file.isEmpty() && !file.endsWith('\n') && !file.endsWith('\r');
        FUZZ_CHECK(Code_max() == ends + open, "%d lines from %lld line ends", Code_max(), qlonglong(ends));
    }
    for (const QString &line : Code_Lines())
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), "a line end in a line");

    const QStringList &lines = Code_Lines();
    auto codeOf = [](const QString &line) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        return comma < 0 ? QString() : line.left(comma);
    };
    for (int i = 0; i < Code_max(); ++i) {
        const QString &line = lines[i];
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const QString code = comma < 0 ? QString() : line.left(comma);
        int first = 0;
        while (first < i && codeOf(lines[first]) != code)
            ++first;
        const QString &owner = lines[first];
        const QString expected =
            owner.indexOf(QLatin1Char(',')) < 0 ? QString() : owner.mid(owner.indexOf(QLatin1Char(',')) + 1);
        FUZZ_CHECK(Msg_get(code) == expected, "line %d: the text of code '%s' differs", i, qPrintable(code));
        const qsizetype marks = expected.count(QLatin1Char('@'));
        const QString edited = Msg_Edit(expected, QStringLiteral("A"), QStringLiteral("BB"), QStringLiteral("CCC"));
        FUZZ_CHECK(!edited.contains(QLatin1Char('@')), "a mark left");
        FUZZ_CHECK(edited.size() == expected.size() - marks + (marks > 0) + 2 * (marks > 1) + 3 * (marks > 2),
                   "arguments filled in wrong");
    }
    FUZZ_CHECK(Msg_get(QStringLiteral("\n")) == QStringLiteral("? \n"), "a code with a line end found");

    // A load that fails leaves what was loaded.
    const QStringList loaded = Code_Lines();
    try {
        Msg_Load(dir + QStringLiteral("missing"));
        FUZZ_CHECK(false, "a missing catalog loaded");
    } catch (const os::FileError &) {
    }
    FUZZ_CHECK(Code_Lines() == loaded && Code_max() == loaded.size(), "a failed load changed the catalog");
    return 0;
}
