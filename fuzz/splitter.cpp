// The field splitter: a line cut at its commas joins back to itself, up to 30 fields and beyond; the data
// files' byte splitter cuts the same fields; a wrong lock code cuts nothing.
#include "Fuzz.h"

#include "ClassU.h"
#include "DataFile.h"

#include "os/CodePage.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const QString line = os::DecodeCodePage(in);
    Tcsv csv;
    csv.sep(0, line);
    FUZZ_CHECK(csv.end_pos >= 1 && csv.end_pos <= Tcsv::max_fields, "end_pos %d", csv.end_pos);
    FUZZ_CHECK(csv.toText(csv.end_pos) == line, "the fields do not join back to the line");
    std::vector<QByteArrayView> fields;
    records::SplitFields(in, fields);
    FUZZ_CHECK(qsizetype(fields.size()) == in.count(',') + 1, "byte fields");
    for (int k = 1; k < csv.end_pos; ++k)
        FUZZ_CHECK(csv.t[k] == os::DecodeCodePage(fields[k - 1]), "field %d differs", k);
    // A second cut of a shorter line leaves no field of the first behind.
    csv.sep(0, QStringLiteral("a"));
    FUZZ_CHECK(csv.end_pos == 1 && csv.toText(0) == QStringLiteral("a"), "a field of the longer line stayed");
    Tcsv locked;
    locked.Lock(7);
    locked.sep(0, line);
    FUZZ_CHECK(locked.t[1] == QStringLiteral("<<<Lock Error>>>:"), "a locked splitter cut");
    return 0;
}
