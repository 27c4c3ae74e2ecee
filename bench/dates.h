#pragma once

#include <QString>

// The measurements of the due dates at one size, in a process of their own, on source: a file of
// GenerateDatedData's.
int measureDates(int argc, char **argv, int n, const QString &source);
