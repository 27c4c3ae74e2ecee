#pragma once

#include <QByteArray>
#include <QDate>

// A data file of n requirements as users' files are (code page 932, CR LF): 0 to 4 of the 50 management
// items 10 to 59 each, 0 to 3 detail lines, Japanese titles, about one in ten done and one in fifty
// deleted. The same n always gives the same bytes.
QByteArray GenerateData(int n);
// The same file with a fifth of the requirements dated (each fifth number), due from 30 days before today to
// 60 days after it, every third of them at a time of day; each twenty-fifth, not done and not deleted, repeats
// weekly with a reminder 15 minutes before. Only the headers differ from GenerateData's.
QByteArray GenerateDatedData(int n, QDate today);
