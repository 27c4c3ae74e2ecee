#pragma once
// The sectioned settings file: a section header is any line whose first character is "[", its name the
// line without its first and last character; every other line belongs to the nearest header above it.
// No widget is involved.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Appends the lines of every section named code_1, in file order, to SL1. A missing file or section
// appends nothing; two headers of that name with no other header between them end the reading.
void ini_get(const QString &code_1, const QString &file_1, QStringList &SL1);

// Makes every section named code_1 hold exactly the lines of SL1, adding the section at the end when it
// is absent and creating the file when it is missing. The file is replaced atomically; a file that
// cannot be read back faithfully is never written over.
void ini_put(const QString &code_1, const QString &file_1, const QStringList &SL1);

// The same for several sections, in the order given, in one save: the file gets the bytes that one
// ini_put per section would give, but a failure leaves all of them as they were.
using IniSection = std::pair<QString, QStringList>;
void ini_put_sections(const QString &file_1, const std::vector<IniSection> &sections);

// The section name of a header line, or nothing when the line is not a header.
bool ini_is_header(const QString &line);
QString ini_section_name(const QString &header);
