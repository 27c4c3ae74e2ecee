#pragma once
// The Excel workbook (.xlsx), written through libxlsxwriter (XlsxWrite.cpp) and read through minizip and Qt's
// XML reader (XlsxRead.cpp). No widget is involved.
//
// The export's workbook: one sheet 要件 in the CSV's columns (番号, 完了, 削除, 登録日, 管理項目, 要件, 詳細, 期限,
// 繰り返し, 通知), the title row frozen and a filter over it. Every text is a text cell, never a formula, so that
// "=1+1", "0001" and "10月5日" stay as typed; the number, the marks and the reminder's minutes are numbers, the
// registration date a date cell shown yyyy/mm/dd, the due one too, or a date and time cell shown yyyy/mm/dd
// hh:mm where it has a time (a record's date that is no date, or one before 1900, stands as its text). The
// item names and the detail lines stand one a line inside their cell, wrapped.

#include "Export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

// Whether this build reads and writes workbooks: it needs libxlsxwriter and minizip. A build without them
// (VELM_XLSX off) offers no workbook, and its Export_Xlsx and Xlsx_ReadFirstSheet raise os::Error saying so.
inline constexpr bool xlsxAvailable = VELM_XLSX != 0;

// The most characters a cell holds.
inline constexpr int xlsxCellMax = 32767;

// The workbook's bytes. Bytes that are no character of the code page are written as U+FFFD and counted in
// undecodable. A text longer than a cell holds raises records::FieldError naming the requirement; os::Error
// when the workbook cannot be made (its scratch folder).
QByteArray Export_Xlsx(const ExportSource &source, Undecodable *undecodable = nullptr);

// Whether the bytes are a zip archive, as every workbook is.
inline bool Xlsx_IsZip(QByteArrayView bytes) { return bytes.startsWith("PK\x03\x04"); }

// One row of a sheet: the text of each cell from column A (an empty text for a cell that is not there), and
// the row's number.
struct SheetRow {
    QStringList cells;
    int line = 0;
};
// The rows of the workbook's first sheet that hold anything, in order. A cell reads as the text it holds
// (shared or inline strings, a formula's last value); a number as its shortest decimal text, a number in a
// date format as yyyy/MM/dd, and in a format that shows the hour too as yyyy/MM/dd HH:mm (to the nearest
// minute), a truth value as 1 or 0. An error value (#N/A) or a workbook that cannot be read
// raises os::Error naming path, the row where there is one, and why.
std::vector<SheetRow> Xlsx_ReadFirstSheet(const QString &path, const QByteArray &bytes);
