#include "Xlsx.h"

#include "os/Errors.h"

// A build configured without the workbook's libraries (VELM_XLSX off, for a system that lacks them): no
// workbook is offered for export, and one given to the import is refused with a message that says what to
// use instead.

namespace {

[[noreturn]] void unavailable()
{
    throw os::Error(QStringLiteral("この Velm は Excel ブック (.xlsx) を扱えません。"
                                   "表計算ソフトで CSV に保存し直してから読み込んでください"));
}

} // namespace

QByteArray Export_Xlsx(const ExportSource &, Undecodable *) { unavailable(); }

std::vector<SheetRow> Xlsx_ReadFirstSheet(const QString &, const QByteArray &) { unavailable(); }
