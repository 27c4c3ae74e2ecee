#pragma once
// Requirements taken out of the data files into files of other programs: CSV for spreadsheets and an
// iCalendar file for calendars. The rules stand here with every input a parameter, the bytes out; the main
// window chooses the file, saves it and says so. No widget is involved.
//
// CSV (RFC 4180): a first row of the column titles 番号, 完了, 削除, 登録日, 管理項目, 要件, 詳細, 期限, 繰り返し,
// 通知, then one row per requirement, CR LF after every row. A field holding a comma, a double quote or a line
// break is quoted, its quotes doubled. The marks are 0 or 1, the date yyyy/MM/dd; the item names and the
// detail lines stand one a line inside their field (LF between them, as spreadsheets break lines in a cell). A
// tag number that no item has any more stands as that number. The due is yyyy/MM/dd or yyyy/MM/dd HH:mm, the
// repeat rule in the data file's words (毎週, 3日ごと), the reminder its minutes before the due; each is empty
// where not set (Dates.h). Import.h reads these files back, and the files of the seven columns before the
// dates too.
//
// The guard against formulas: a spreadsheet takes a cell that begins with =, +, -, @, a tab or a CR for a
// formula (or a command), whatever quotes stand around it. Such a text field is written with an apostrophe
// before it ('=1+1), which the spreadsheet shows as text; so is a text that already begins with apostrophes
// followed by one of those characters ('=x is written ''=x). The import takes one apostrophe off a field that
// begins with apostrophes and one of those characters, so that every text reads back as it was written. The
// number and the marks are never guarded; the workbook (Xlsx.h) needs no guard, its texts are never formulas.

#include "DataFile.h"
#include "Dates.h"
#include "UMainItems.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One requirement as it leaves or enters the data files.
struct Requirement {
    int number = 0;
    bool done = false;    // done mark exactly 1, as the list checks it
    bool deleted = false; // deleted mark other than 0
    QDate date;           // the registration date; invalid when the record has none that reads as a date
    QString dateText;     // the registration date as the record holds it
    QStringList items;    // the names of its management items, in the order of its tag line
    QString title;
    QStringList details;
    // Its due, repeat rule and reminder; each nothing where not set, and where its field does not read (then
    // the field's text stands in the matching *Text, empty otherwise: an export hides nothing).
    std::optional<dates::Due> due;
    std::optional<dates::Rule> repeat;
    std::optional<int> remind;
    QString dueText, repeatText, remindText;
    // The first of its lines, in the bytes it was read from, that holds bytes that are no character of the
    // code page (they read as U+FFFD); null when none does.
    const char *undecodable = nullptr;
    bool operator==(const Requirement &) const = default;
};

// The requirements an export wrote whose lines hold bytes that are no character of the code page (a data
// file saved by another editor, say): how many, and the first of them in the order written.
struct Undecodable {
    int count = 0;
    int number = 0;
    const char *at = nullptr; // its first such line, in the bytes the source was read from
};

// The requirements to take out, read one at a time from the records of a data file's bytes (as
// records::DataFile::form gives them, and kept by the caller while this is used): every record in file order,
// or those that pick keeps. Tag numbers are named after the items: a number no item has stands as its decimal
// text, the leading 0 of the tag line is no item. A header or tag field that is not an integer raises
// records::FieldError.
class ExportSource {
public:
    ExportSource(QByteArrayView bytes, int kugiri, const Kanri_Items &items);
    // Keeps the records numbered in numbers, in that order, each the first record with its number; gives how
    // many of the numbers none has.
    int pick(const std::vector<int> &numbers);
    qsizetype size() const { return qsizetype(records_.size()); }
    // The bytes of the records kept.
    qsizetype bytesSize() const;
    Requirement at(qsizetype i) const;
    std::vector<Requirement> all() const;

private:
    // Dates repeat from record to record: each text is read once.
    class DateCache {
    public:
        QDate read(QByteArrayView field);

    private:
        QHash<QByteArray, QDate> read_;
    };

    std::vector<records::Record> records_;
    QHash<int, QString> names_;
    mutable DateCache dates_;
};

enum class CsvEncoding { CodePage, Utf8Bom };
// The columns, and those of the files written before the dates had theirs.
inline constexpr int csvColumns = 10, csvUndatedColumns = 7;
// The column titles of the first row.
QStringList Export_CsvTitles();
// The texts of the date columns, as the CSV and the print give them: empty where not set, the field's own text
// where it does not read.
QString Export_DueText(const Requirement &q);
QString Export_RuleText(const Requirement &q);
QString Export_RemindText(const Requirement &q);
// The CSV file: in the code page for Excel, or in UTF-8 after a byte-order mark. A requirement with bytes
// that are no character of the code page raises records::FieldError at its first such line for Excel (the
// file would otherwise hold a character its user never wrote, and the code page has none to stand for
// them); in UTF-8 they are written as U+FFFD and counted in undecodable.
QByteArray Export_Csv(const ExportSource &source, CsvEncoding encoding, Undecodable *undecodable = nullptr);
// One field as RFC 4180 writes it, guarded.
QString Export_CsvField(const QString &text);
// Whether a text field is written with the guard's apostrophe; and a field read with the guard taken off.
bool Export_CsvNeedsGuard(QStringView text);
QString Export_CsvUnguard(const QString &field);

// The iCalendar file (RFC 5545): one VTODO per requirement that is not deleted. SUMMARY is the title,
// DESCRIPTION the detail lines, CATEGORIES the item names, STATUS COMPLETED or NEEDS-ACTION, CREATED the
// registration date (its local midnight, in UTC), DTSTAMP now. The UID is the number and the identity of the
// folder's files (FolderIdentity.h), as the sync gives it: the same requirement exported again, from wherever the
// folder has moved, gives the same UID, so that a calendar updates it in place. Lines are folded at 75 octets, never
// inside a character. Bytes that are no character of the code page are written as U+FFFD and counted in undecodable.
//
// The dates of a requirement that has a due: DUE, a DATE, or a local DATE-TIME (no time zone: the due is a
// time of the user's day wherever the calendar is); with a repeat rule an RRULE (FREQ DAILY, WEEKLY, MONTHLY or
// YEARLY with its INTERVAL; 平日 WEEKLY on BYDAY=MO,TU,WE,TH,FR; a due on its month's last day stays on the
// last day, BYMONTHDAY=-1), and DTSTART equal to DUE, which a rule needs to start from; with a reminder a
// VALARM (ACTION DISPLAY, the title as its DESCRIPTION) whose TRIGGER is related to the due, so that it moves
// with every occurrence: minutes before the time, or before 09:00 of a due without one. A rule or a reminder
// without a due, and a field that does not read, write nothing.
QByteArray Export_ICalendar(const ExportSource &source, const QString &identity, const QDateTime &now,
                            Undecodable *undecodable = nullptr);
