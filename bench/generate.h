#pragma once

#include <QByteArray>

// A data file of n requirements as users' files are (code page 932, CR LF): 0 to 4 of the 50 management
// items 10 to 59 each, 0 to 3 detail lines, Japanese titles, about one in ten done and one in fifty
// deleted. The same n always gives the same bytes.
QByteArray GenerateData(int n);
