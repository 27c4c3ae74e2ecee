// Writes os/CodePage932Table.cpp from this machine's converter: cmake --build build --target codepage932 &&
// ./build/tools/codepage/codepage932 > os/CodePage932Table.cpp
#include "CodePage932Source.h"

#include <cstdio>

int main()
{
    const QByteArray source = CodePage932Source();
    if (source.isEmpty()) {
        std::fputs("This Qt has no converter for code page 932 (Windows-31J): it needs ICU.\n", stderr);
        return 1;
    }
    std::fwrite(source.constData(), 1, size_t(source.size()), stdout);
    return 0;
}
