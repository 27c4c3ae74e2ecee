#pragma once
// The source file os/CodePage932Table.cpp, as this machine's converter for code page 932 (ICU's
// Windows-31J, through Qt) gives it. tools/codepage writes it; a test on Linux compares it with the file.

#include <QByteArray>

// Empty when this Qt has no converter for the code page.
QByteArray CodePage932Source();
