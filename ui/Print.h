#pragma once
// A table printed on paper through the system's print dialog: a heading and the column titles on every page,
// rows that break their lines within their column (between words, and within a word too wide for the column),
// a page number at the foot of every page. Where the PDF writer makes the output, the text of the PDF reads
// back as the characters printed.

#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class QPrinter;

namespace ui {

struct PrintTable {
    QString document;              // the job's name in the printer's queue
    QStringList heading;           // lines above the table on every page
    QStringList columns;           // the column titles
    std::vector<int> widths;       // the columns' shares of the page's width
    int strongColumn = -1;         // the column whose first line is printed bold
    std::vector<QStringList> rows; // a text per column; a text may hold several lines
    QFont font;                    // the face and size of the text
};

// Asks the system's print dialog for a printer and prints the table there; false when the user cancelled.
// pdfFile, where given: the file a print into a PDF is offered (where the dialog is the toolkit's own: the
// system's dialog of Windows asks for the file itself); after the print, the file printed into, empty when the
// table went to a printer.
bool PrintWithDialog(const PrintTable &table, QString *pdfFile = nullptr);
// Prints the table on the printer as it is set; gives the number of pages.
int PrintOn(QPrinter &printer, const PrintTable &table);

} // namespace ui
