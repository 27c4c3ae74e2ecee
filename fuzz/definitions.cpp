// The definition store: a value set under a key reads back, every other value reads as before, the line
// count stays true, and a save reloads to the same lines or, refused, leaves the file as it was.
//
// Input: the lengths of the key, the name and the value, those texts (code page 932), then the file.
#include "Fuzz.h"

#include "UAlogTeigi.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <map>

namespace {

QString text(fuzz::Input &in)
{
    QString t = os::Decode(in.part(in.byte() % 16));
    return t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

// Every (key, name) of the store with the value a look-up finds.
std::map<std::pair<QString, QString>, std::optional<QString>> values()
{
    std::map<std::pair<QString, QString>, std::optional<QString>> all;
    QString key;
    for (const QString &line : Teigi_Lines()) {
        if (!line.startsWith(QLatin1Char(','))) {
            key = line;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            all[{key, line.mid(1, eq - 1)}];
    }
    for (auto &[at, value] : all)
        value = Teigi_Get1(at.first, at.second);
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    fuzz::Input in(bytes, size);
    QString key = text(in);
    while (key.startsWith(QLatin1Char(',')))
        key.remove(0, 1); // a key never begins with a comma
    QString name = text(in).remove(QLatin1Char('='));
    if (name == QLatin1String("*") || name == QLatin1String("-"))
        name.clear(); // the markers are no names
    const QString value = text(in);
    const QByteArray file = in.rest();
    const QString path = fuzz::Scratch() + QStringLiteral("teigi");
    fuzz::Write(path, file);

    Teigi_Reset();
    Teigi_Load_Create(path);
    FUZZ_CHECK(Teigi_Count() == Teigi_Lines().size(), "count");
    auto before = values();
    Teigi_Mod1(key, name, value);
    FUZZ_CHECK(Teigi_Count() == Teigi_Lines().size(), "count after a change");
    FUZZ_CHECK(Teigi_Get1(key, name) == value, "the value does not read back");
    auto after = values();
    for (const auto &[at, v] : before)
        if (at != std::pair(key, name))
            FUZZ_CHECK(after[at] == v, "another value changed");

    const QStringList lines = Teigi_Lines();
    try {
        Teigi_Save();
    } catch (const os::Error &) {
        FUZZ_CHECK(fuzz::Read(path) == file, "a refused save changed the file");
        return 0;
    }
    Teigi_Reset();
    Teigi_Load_Create(path);
    FUZZ_CHECK(Teigi_Lines() == lines, "the saved store reloads to other lines");
    return 0;
}
