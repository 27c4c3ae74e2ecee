#pragma once
// Requirements brought in from a file of another program: a CSV or an Excel workbook in the columns Export.h
// writes, or a list of titles (a CSV or a workbook of one column, a plain text of one title per line). Reading checks
// the whole file before anything is written: a row that cannot be read refuses the import with the file, the line and
// why. Writing gives the requirements new numbers and adds the items the file names, in one save of each file. No
// widget is involved.
//
// Which form a file has: a zip archive is a workbook (and must be named *.xlsx: a workbook named *.csv is
// refused with a message that says what it is); its first sheet is read (Xlsx.h). A file whose first line is
// the CSV's title row is a CSV, and a file named *.csv must be one; any other file is plain text. Encoding: a
// UTF-8 byte-order mark means UTF-8; without one, bytes that are UTF-8 and go beyond ASCII are UTF-8, others
// the code page.
//
// A CSV or a sheet whose first row is not the title row and holds one column is a list of titles (a first
// cell 要件 is its heading): each cell is a requirement as a line of a plain text is, its lines after the
// first the detail lines. A CSV's text fields have the guard against formulas taken off (Export.h).
//
// CSV rows: the number is not used (every requirement gets a new one); 完了 and 削除 are 0, 1 or empty (0);
// 登録日 is a date (yyyy/MM/dd, yyyy-MM-dd, or as the registration dates are written here, the year in four
// digits: 26/01/05 is refused, not taken as the year 26) or empty (today);
// 管理項目 holds item names, one a line, at most importMaxRowItems different ones (a tag line holds no more);
// 要件 one line, not empty; 詳細 the detail lines. A row that is empty altogether (a blank line) is passed over.
// A file with a NUL byte is refused: no text holds one. The date columns may be left out altogether (a file of
// the seven columns written before they were); each of them may be empty. 期限 is a date as above, or a date
// and a time (14:30, 9:05, or with :00 seconds, as a spreadsheet saves it); 繰り返し a rule in the data file's
// words (毎日, 平日, 毎週, 毎月, 毎年, N日ごと, N週ごと, Nか月ごと, N年ごと); 通知 the minutes before the due.
// One that does not read refuses the file, as a registration date that does not read does: an import brings
// in what the file says or nothing. The requirement is written with them by the record's own rules (Dates.h).
//
// Plain text: every line that is not blank is the title of a requirement with no details, registered today,
// not done, with the items given for it (the items checked in the main window, as a store tags).

#include "Export.h"

#include "os/Errors.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The most items a row of a CSV may name: a tag line holds its leading 0 and at most 29 item numbers.
inline constexpr int importMaxRowItems = 29;

// What a file holds, read and checked, ready to be written: per requirement its marks, its date, its title and
// detail lines (in the code page, as the data file will hold them) and its items.
struct ImportPlan {
    struct Row {
        bool done = false;
        bool deleted = false;
        QDate date; // invalid: the day of the import
        std::optional<dates::Due> due;
        std::optional<dates::Rule> repeat;
        std::optional<int> remind;
        qsizetype textFrom = 0; // its title and detail lines in text
        qsizetype textTo = 0;
        int itemsFrom = 0; // its items in itemRefs
        int itemsTo = 0;
    };
    std::vector<Row> rows;
    QByteArray text;           // the title and detail lines of every row, CR LF after each
    std::vector<int> itemRefs; // places in names
    QStringList names;         // every item name the file gives, in the order it first gives them
    QStringList newItems;      // those that no item has
    bool titlesOnly = false;   // the rows are titles given the items for them, not rows of the export's columns
    qsizetype size() const { return qsizetype(rows.size()); }
};

// Reads the file's bytes (let go of once decoded); path names it in the messages. items are the items as they
// are now, textItems the names given to every requirement of a plain text. Raises os::Error naming the file,
// the line and why; the names of new items are checked by the item list's rules (no name that begins with
// "[", at most Kanri_Items::max_items items).
ImportPlan Import_Read(const QString &path, QByteArray bytes, const Kanri_Items &items, int kugiri,
                       const QStringList &textItems);

// How many rows of the plan have the title and registration date (today for a row without one) of a
// requirement in the data file's bytes already, and the first such title: an import made twice.
int Import_AlreadyThere(const ImportPlan &plan, QByteArrayView data, int kugiri, const QDate &today,
                        QString *first = nullptr);

// What an import wrote.
struct ImportDone {
    int first = 0; // the numbers given, first to last in file order
    int last = 0;
    Kanri_Items items; // the items as the settings file now holds them
};

// Writes the plan: every write of an import happens here, and nowhere else. New items are added to the
// settings file with the item list's rules; the requirements get numbers as a store gives them (above the
// counter and every number in the data file and the archive: requirements::NumbersTaken, the door being open on
// these files), and are appended to the data file after its records. The data file is written out beside
// itself first; then the counter is saved (never taken back), then the new items; then the data file is
// replaced, and the door tells its listeners. A failure of the last step puts the settings file back as it
// was. Raises os::Error, and then nothing has changed.
ImportDone Import_Write(const ImportPlan &plan, const Kanri_Items &items, const QString &Kanri_file,
                        const QString &data_file, const QDate &today, int kugiri);

// The rows of a CSV handed to take one by one: each row's fields and the line it begins on. A line break
// inside a quoted field is LF, whatever the file ends its lines with. Raises os::Error naming the line of a
// quote that is never closed, or of text after a closing quote.
struct CsvRow {
    QStringList fields;
    int line = 0;
};
void Import_SplitCsv(const QString &text, const QString &path, const std::function<void(const CsvRow &)> &take);
// A file's text by the rules above; raises os::Error naming the line of the first byte neither encoding reads.
QString Import_Decode(const QString &path, const QByteArray &bytes);
// The refusal of a file: its path, the line (none when line is 0) and why.
os::Error Import_Refusal(const QString &path, int line, const QString &why);
// The dates of the fields, as the file has them or as a spreadsheet saves them again: a date yyyy/MM/dd,
// yyyy/M/d, yyyy-M-d or as the registration dates are written here (invalid when it is none); whether a date's
// year has fewer than four digits ("26/01/05" would read as the year 26); a due, a date with a time H:mm
// (or H:mm:00) after a space or without one (nothing when it is none, a year of fewer digits included).
QDate Import_ReadDate(const QString &text);
bool Import_ShortYear(const QString &date);
std::optional<dates::Due> Import_ReadDue(const QString &text);
