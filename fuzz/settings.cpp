// The settings file: one section replaced. The section reads back as written (once for each of its
// headers that the reader reaches), every other section and the lines before the first header read as
// before, and a refused write leaves the file as it was.
//
// Input: a byte choosing the section (one of the file's own names or a fixed one), the length of the new
// lines, the new lines, then the file.
#include "Fuzz.h"

#include "UAlogIni.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    fuzz::Input in(bytes, size);
    const int choice = in.byte();
    QStringList lines;
    for (QString l : os::Decode(in.part(in.byte())).split(QLatin1Char('\n')))
        if (!l.remove(QLatin1Char('\r')).startsWith(QLatin1Char('['))) // such a line would be a header
            lines << l;
    const QByteArray file = in.rest();
    const QString path = fuzz::Scratch() + QStringLiteral("Kanri1");
    fuzz::Write(path, file);

    // The names of the file's sections, read as the reader reads the lines.
    const QStringList before = os::ReadLines(path);
    std::set<QString> names{QStringLiteral("Kanri"), QStringLiteral("No"), QStringLiteral("")};
    QStringList preamble;
    bool seenHeader = false;
    for (const QString &l : before) {
        seenHeader = seenHeader || ini_is_header(l);
        if (ini_is_header(l))
            names.insert(ini_section_name(l));
        else if (!seenHeader)
            preamble << l;
    }
    const std::vector<QString> all(names.begin(), names.end());
    QString code = all[choice % all.size()];
    code.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    std::map<QString, QStringList> sections;
    for (const QString &name : all) {
        ini_get(name, path, sections[name]);
    }

    try {
        ini_put(code, path, lines);
    } catch (const os::Error &) {
        FUZZ_CHECK(fuzz::Read(path) == file, "a refused write changed the file");
        return 0;
    }
    // Every header of the section got the lines; the reader gives them once per header it reaches.
    QStringList now;
    ini_get(code, path, now);
    FUZZ_CHECK(lines.isEmpty() ? now.isEmpty() : !now.isEmpty() && now.size() % lines.size() == 0,
               "the section does not read back as written");
    for (qsizetype i = 0; i < now.size(); ++i)
        FUZZ_CHECK(now[i] == lines[i % lines.size()], "the section does not read back as written");
    for (const QString &name : all) {
        if (name == code)
            continue;
        QStringList after;
        ini_get(name, path, after);
        FUZZ_CHECK(after == sections[name], "section '%s' changed", qPrintable(name));
    }
    QStringList preambleAfter;
    for (const QString &l : os::ReadLines(path)) {
        if (ini_is_header(l))
            break;
        preambleAfter << l;
    }
    FUZZ_CHECK(preambleAfter == preamble, "the lines before the first header changed");
    return 0;
}
