// Code page 932 both ways. Decoding keeps every line end and comma where it stands (the data files are cut
// into lines and fields as bytes); decoded text encodes and decodes to itself; text that encodes without
// a refusal decodes to itself.
#include "Fuzz.h"

#include "os/CodePage.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(bytes), qsizetype(size));
    bool lossy = false;
    const QString text = os::DecodeCodePage(in, &lossy);
    for (const char c : {'\r', '\n', ','})
        FUZZ_CHECK(in.count(c) == text.count(QLatin1Char(c)), "'%c' moved", c);
    if (!lossy) {
        QString bad;
        const QByteArray again = os::EncodeCodePage(text, &bad);
        FUZZ_CHECK(bad.isEmpty(), "decoded text not encodable");
        FUZZ_CHECK(os::DecodeCodePage(again) == text, "decode, encode, decode changed the text");
    }
    // The bytes as UTF-16 text (odd lengths drop the last byte).
    const QString utf16(reinterpret_cast<const QChar *>(in.constData()), in.size() / 2);
    QString bad;
    const QByteArray encoded = os::EncodeCodePage(utf16, &bad);
    if (bad.isEmpty())
        FUZZ_CHECK(os::DecodeCodePage(encoded) == utf16, "encode, decode changed the text");
    for (const QChar c : bad)
        FUZZ_CHECK(utf16.contains(c), "a character listed as not encodable that the text lacks");
    return 0;
}
