/*
 * Turns the requirements of an export source into the bytes of an Excel workbook with one sheet.
 * Export_Xlsx lets the library write a file in a temporary folder, then reads that file back and
 * returns its content. Workbook owns the library's handle throughout, so an error thrown halfway
 * still frees it. The order matters: the cells reach the file when the workbook is closed, so
 * closing comes before reading.
 */
#include "DataFile.h"
#include "Xlsx.h"

#include "os/Errors.h"
#include "os/Paths.h"
#include "os/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace {

// The columns' widths in characters: room for the number, the marks, a date, a few item names, a title, the
// details, which wrap, a due with its time, a rule and the minutes of a reminder.
constexpr double widths[csvColumns] = {8, 6, 6, 12, 18, 48, 60, 17, 11, 7};
// Counted from 0; the cell writes in Export_Xlsx use the same positions as bare numbers, so both
// change together.
constexpr int itemsColumn = 4, detailsColumn = 6;

os::Error cannotMake(const QString &why) { return os::Error(QStringLiteral("Excel ブックを作れません: ") + why); }

class Workbook {
public:
    explicit Workbook(const QString &path)
    {
        // The library opens its files with the C library's narrow calls.
        const QByteArray dir = os::NarrowPath(QFileInfo(path).absolutePath());
        const QByteArray file = os::NarrowPath(path);
        if (dir.isEmpty() || file.isEmpty())
            throw cannotMake(os::NativePath(path) +
                             QStringLiteral(" (この名前のフォルダには作れません。別のフォルダを選んで下さい)"));
        lxw_workbook_options options{};
        // The library's temporary files go beside the workbook, so here they land in the scratch
        // folder. The cast is there because the option's field is a non-const pointer.
        options.tmpdir = const_cast<char *>(dir.constData());
        book_ = workbook_new_opt(file.constData(), &options);
        if (!book_)
            throw cannotMake(os::NativePath(path));
    }
    ~Workbook()
    {
        if (book_)
            workbook_close(book_); // a workbook not finished is still closed, so that its memory goes
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
    lxw_workbook *get() const { return book_; }
    void close()
    {
        // The handle is given up before the result is looked at: closing frees the workbook even
        // when it fails, and the destructor must not close it again after the throw. Errors in
        // writing the file show up here.
        const lxw_error e = workbook_close(std::exchange(book_, nullptr));
        if (e != LXW_NO_ERROR)
            throw cannotMake(QString::fromUtf8(lxw_strerror(e)));
    }

private:
    lxw_workbook *book_ = nullptr;
};

} // namespace

QByteArray Export_Xlsx(const ExportSource &source, Undecodable *undecodable)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw cannotMake(scratch.errorString());
    const QString path = scratch.filePath(QStringLiteral("export.xlsx"));
    {
        Workbook book(path);
        lxw_worksheet *sheet = workbook_add_worksheet(book.get(), "要件");
        lxw_format *top = workbook_add_format(book.get());
        format_set_align(top, LXW_ALIGN_VERTICAL_TOP);
        lxw_format *wrapped = workbook_add_format(book.get());
        format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
        format_set_text_wrap(wrapped);
        lxw_format *date = workbook_add_format(book.get());
        format_set_align(date, LXW_ALIGN_VERTICAL_TOP);
        format_set_num_format(date, "yyyy/mm/dd");
        lxw_format *dateTime = workbook_add_format(book.get());
        format_set_align(dateTime, LXW_ALIGN_VERTICAL_TOP);
        format_set_num_format(dateTime, "yyyy/mm/dd hh:mm");
        lxw_format *bold = workbook_add_format(book.get());
        format_set_bold(bold);
        // A column's format also covers cells that are never written, such as the empty texts
        // skipped below.
        for (int c = 0; c < csvColumns; ++c)
            worksheet_set_column(sheet, c, c, widths[c], c == itemsColumn || c == detailsColumn ? wrapped : top);
        const QStringList titles = Export_CsvTitles();
        for (int c = 0; c < csvColumns; ++c)
            worksheet_write_string(sheet, 0, c, titles[c].toUtf8().constData(), bold);
        worksheet_freeze_panes(sheet, 1, 0);

        lxw_row_t row = 0;
        for (qsizetype i = 0; i < source.size(); ++i) {
            const Requirement q = source.at(i);
            // The count rises for each flagged requirement, but number and position are kept from
            // the first: with a count starting at 0 and No 3 and No 7 flagged, it ends at 2 with
            // number 3.
            if (q.undecodable && undecodable && undecodable->count++ == 0) {
                undecodable->number = q.number;
                undecodable->at = q.undecodable;
            }
            ++row;
            // A string cell: its text as it stands, whatever it begins with.
            const auto text = [&](lxw_col_t column, const QString &s, lxw_format *format) {
                if (s.isEmpty())
                    return;
                // Measured after items or details are joined, line breaks included, in UTF-16
                // units. The throw abandons the whole export.
                if (s.size() > xlsxCellMax)
                    throw records::FieldError(QStringLiteral("要件 No:%1 の%2が Excel のセルに入る %3 文字を超えます")
                                                  .arg(q.number)
                                                  .arg(titles[column])
                                                  .arg(xlsxCellMax),
                                              nullptr);
                worksheet_write_string(sheet, row, column, s.toUtf8().constData(), format);
            };
            worksheet_write_number(sheet, row, 0, q.number, top);
            worksheet_write_number(sheet, row, 1, q.done ? 1 : 0, top);
            worksheet_write_number(sheet, row, 2, q.deleted ? 1 : 0, top);
            // Excel's dates begin in 1900, so a valid date in 1899 is written as text, and one
            // that does not read keeps its original text.
            if (q.date.isValid() && q.date.year() >= 1900) {
                lxw_datetime d{q.date.year(), q.date.month(), q.date.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, row, 3, &d, date);
            } else {
                text(3, q.date.isValid() ? q.date.toString(QStringLiteral("yyyy/MM/dd")) : q.dateText, top);
            }
            text(4, q.items.join(QLatin1Char('\n')), wrapped);
            text(5, q.title, top);
            text(6, q.details.join(QLatin1Char('\n')), wrapped);
            if (q.due && q.due->date.year() >= 1900) {
                // A due without a time is stored as midnight, the same value as a due at 00:00;
                // the cell format tells them apart by showing the time or leaving it out.
                const QTime t = q.due->time.value_or(QTime(0, 0));
                lxw_datetime d{q.due->date.year(), q.due->date.month(), q.due->date.day(), t.hour(), t.minute(), 0};
                worksheet_write_datetime(sheet, row, 7, &d, q.due->time ? dateTime : date);
            } else {
                text(7, Export_DueText(q), top);
            }
            text(8, Export_RuleText(q), top);
            if (q.remind)
                worksheet_write_number(sheet, row, 9, *q.remind, top);
            else
                text(9, q.remindText, top);
        }
        // row now holds the last one written; with no requirements it is still 0 and the filter
        // covers the titles alone.
        worksheet_autofilter(sheet, 0, 0, row, csvColumns - 1);
        book.close();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotMake(file.errorString());
    // The bytes are in memory before scratch goes out of scope and removes the folder.
    return file.readAll();
}
