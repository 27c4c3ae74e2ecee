#include "DataFile.h"
#include "Export.h"
#include "FolderIdentity.h"
#include "History.h"
#include "Import.h"
#include "OwnSettings.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"
#include "Xlsx.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"
#include "ui/Print.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

// The main window's export, print and import commands: the file and print dialogs, the question and the log.
// The rules of the files are in Export and Import.

namespace {

// The listing shown as the menu opened: the numbers of its rows in its order, and what it asked for.
struct MenuListing {
    std::vector<int> numbers;
    QString query;
};
MenuListing menuListing;

// The requirements the commands take, read from the bytes of the data file in use (Data1, or Delete1 while
// it is browsed): every one, or with listed the rows of the listing kept as the menu opened, in its order
// (missing counts those the file no longer holds).
ExportSource chosenRequirements(const QByteArray &bytes, const Kanri_Items &items, bool listed, int &missing)
{
    missing = 0;
    return records::NamingFile(data_file, bytes, [&] {
        ExportSource source(bytes, kugiri_len, items);
        if (listed)
            missing = source.pick(menuListing.numbers);
        return source;
    });
}

// What the export and print dialogs say they take: the listing kept, when there is one, then every
// requirement of the data file in use.
QStringList scopeTexts(const QByteArray &bytes, const Kanri_Items &items)
{
    int missing = 0;
    const qsizetype all = chosenRequirements(bytes, items, false, missing).size();
    QStringList texts;
    if (!menuListing.numbers.empty())
        texts << QStringLiteral("対象: %1件 (%2)").arg(menuListing.numbers.size()).arg(menuListing.query);
    texts << QStringLiteral("対象: すべての要件 %1件 (%2)").arg(all).arg(QFileInfo(data_file).fileName());
    return texts;
}

QByteArray dataBytes()
{
    records::DataFile file(data_file, kugiri_len);
    return file.exists() ? file.form() : QByteArray();
}

QString missingNote(int missing)
{
    return missing ? QStringLiteral(" (一覧の %1 件はファイルにないため除きました)").arg(missing) : QString();
}

// What an export to UTF-8 did with the bytes of the data file that are no character of the code page.
QString undecodableNote(const Undecodable &u, QByteArrayView data)
{
    QString note = QStringLiteral("%1 の %2 行目 (要件 No:%3)")
                       .arg(os::NativePath(data_file))
                       .arg(std::count(data.begin(), u.at, '\n') + 1)
                       .arg(u.number);
    if (u.count > 1)
        note += QStringLiteral(" ほか %1 件").arg(u.count - 1);
    return note + QStringLiteral("にコード932の文字として読めないバイトがあり、U+FFFD (�) に置き換えて書き出しました");
}

QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

// What the file dialogs chose last (folder and type), in Velm's own settings file; the type by its key, so
// that a type added to the list later does not shift it.
const QString exchange = QStringLiteral("Exchange");

QString settingsPath() { return OwnSettings_Path(QFileInfo(Kanri_file).absolutePath()); }

// The folder the dialog of the command (Export, Import, Print) chose last: the home folder at first, or when
// the folder is gone.
QString recalledFolder(const QString &command)
{
    const QString folder = OwnSettings_Get(settingsPath(), exchange, command + QStringLiteral("Folder"));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// The folder and type the dialog of the command chose last: the first type at first.
void recall(const QString &command, const QStringList &keys, ui::FileQuestion &question)
{
    question.folder = recalledFolder(command);
    question.type =
        std::max<int>(0, keys.indexOf(OwnSettings_Get(settingsPath(), exchange, command + QStringLiteral("Type"))));
}

// Keeps the folder of the file chosen, and its type where the command has types; a settings file that cannot
// be written costs the memory, not the command.
void remember(const QString &command, const QString &path, const QString &type = QString())
{
    QList<QPair<QString, QString>> values{{command + QStringLiteral("Folder"), QFileInfo(path).absolutePath()}};
    if (!type.isEmpty())
        values.append({command + QStringLiteral("Type"), type});
    try {
        OwnSettings_Put(settingsPath(), exchange, values);
    } catch (const os::Error &e) {
        Alog->msglb_log(oneLine(e.message()));
    }
}

} // namespace

void TMain_Form::keepListingForMenu()
{
    menuListing.numbers.clear();
    menuListing.numbers.reserve(select_tbl_last);
    for (int r = 1; r <= select_tbl_last; ++r)
        menuListing.numbers.push_back(select_tbl[r][0]);
    menuListing.query = ListingQuery().isEmpty() ? QStringLiteral("選択項目の一覧") : ListingQuery();
}

void TMain_Form::pop_exportClick()
{
    enum { Workbook, CsvExcel, CsvUtf8, ICalendar };
    // A build without the workbook's libraries offers the other types only.
    const int first = xlsxAvailable ? Workbook : CsvExcel;
    const QStringList types =
        QStringList{QStringLiteral("Excel ブック (*.xlsx)"), QStringLiteral("Excel 用 CSV (シフトJIS) (*.csv)"),
                    QStringLiteral("CSV (UTF-8) (*.csv)"), QStringLiteral("iCalendar (*.ics)")}
            .mid(first);
    const QStringList keys = QStringList{QStringLiteral("xlsx"), QStringLiteral("csv-cp932"),
                                         QStringLiteral("csv-utf8"), QStringLiteral("ics")}
                                 .mid(first);
    ui::FileQuestion question{QStringLiteral("書き出し"), types};
    recall(QStringLiteral("Export"), keys, question);
    question.name = QStringLiteral("要件.") + QStringList{"xlsx", "csv", "csv", "ics"}.value(question.type + first);
    try {
        question.scopes = scopeTexts(dataBytes(), Items());
    } catch (const os::Error &e) {
        return ui::ShowMessage(QStringLiteral("書き出せませんでした。\n") + e.message());
    }
    const auto chosen = ui::AskSaveFile(question);
    if (!chosen)
        return;
    const bool listed = chosen->scope == 0 && question.scopes.size() > 1;
    const int type = chosen->type + first;
    int missing = 0;
    const QByteArray data = dataBytes();
    Undecodable undecodable;
    qsizetype all = 0;
    qsizetype count = 0;
    // A file that cannot be made (a requirement Excel's code page cannot hold) is not written; the one atomic
    // save: a file that cannot be written keeps what it held, and nothing half-written is left.
    try {
        const ExportSource source = chosenRequirements(data, Items(), listed, missing);
        const QByteArray bytes = records::NamingFile(data_file, data, [&] {
            switch (type) {
            case Workbook:
                return Export_Xlsx(source, &undecodable);
            case ICalendar:
                return Export_ICalendar(source, FolderIdentity_Get(QFileInfo(data_file).absolutePath()), os::Now(),
                                        &undecodable);
            default:
                return Export_Csv(source, type == CsvExcel ? CsvEncoding::CodePage : CsvEncoding::Utf8Bom,
                                  &undecodable);
            }
        });
        all = source.size();
        count = type == ICalendar ? bytes.count("\r\nBEGIN:VTODO\r\n") : all;
        os::SaveBytes(chosen->path, bytes);
        remember(QStringLiteral("Export"), chosen->path, keys.value(chosen->type));
    } catch (const os::Error &e) {
        Alog->msglb_log(QStringLiteral("書き出せませんでした: ") + oneLine(e.message()));
        return ui::ShowMessage(QStringLiteral("書き出せませんでした。\n") + e.message());
    }
    QString line = QStringLiteral("書き出し: %1 件%2 → %3")
                       .arg(count)
                       .arg(listed ? QStringLiteral(" (%1)").arg(menuListing.query) : QString())
                       .arg(os::NativePath(chosen->path));
    if (count != all)
        line += QStringLiteral(" (削除した %1 件は除きました)").arg(all - count);
    Alog->msglb_log(line + missingNote(missing));
    if (undecodable.count > 0)
        Alog->msglb_log(undecodableNote(undecodable, data));
}

void TMain_Form::pop_printClick()
{
    int missing = 0;
    QByteArray data = dataBytes();
    bool listed = false;
    if (!menuListing.numbers.empty()) {
        const auto scope =
            ui::AskChoice(QStringLiteral("印刷"), QStringLiteral("印刷する要件:"), scopeTexts(data, Items()));
        if (!scope)
            return;
        listed = *scope == 0;
        data = dataBytes(); // the question ran an event loop: the file may have changed meanwhile
    }
    const std::vector<Requirement> list =
        records::NamingFile(data_file, data, [&] { return chosenRequirements(data, Items(), listed, missing).all(); });
    ui::PrintTable table;
    table.document = QStringLiteral("Velm 要件一覧");
    const QString query =
        listed ? menuListing.query : QStringLiteral("すべての要件 (%1)").arg(QFileInfo(data_file).fileName());
    table.heading = {QStringLiteral("Velm 要件一覧 (%1 件)").arg(list.size()),
                     QStringLiteral("フォルダ: ") + os::NativePath(QFileInfo(data_file).absolutePath()),
                     QStringLiteral("条件: ") + query, QStringLiteral("日付: ") + os::DateText(os::Now().date())};
    table.columns = {QStringLiteral("完了"), QStringLiteral("要件"), QStringLiteral("期限"), QStringLiteral("管理項目"),
                     QStringLiteral("登録日")};
    table.widths = {6, 47, 17, 18, 12};
    table.strongColumn = 1;
    table.font = ui::PointFont(Font_name.isEmpty() ? QStringLiteral("Meiryo UI") : Font_name, 9);
    table.rows.reserve(list.size());
    for (const Requirement &q : list) {
        QStringList text{(q.deleted ? QStringLiteral("<削除>") : QString()) + q.title};
        text += q.details;
        // The due as the data file has it, its repeat rule on the line below.
        QStringList due{q.due ? dates::DueText(*q.due) : q.dueText, Export_RuleText(q)};
        due.removeAll(QString());
        table.rows.push_back({q.done ? QStringLiteral("済") : QString(), text.join(QLatin1Char('\n')),
                              due.join(QLatin1Char('\n')), q.items.join(QLatin1Char('\n')),
                              q.date.isValid() ? os::DateText(q.date) : q.dateText});
    }
    QString pdf = QDir(recalledFolder(QStringLiteral("Print"))).filePath(QStringLiteral("要件一覧.pdf"));
    if (!ui::PrintWithDialog(table, &pdf))
        return;
    if (!pdf.isEmpty())
        remember(QStringLiteral("Print"), pdf);
    Alog->msglb_log(QStringLiteral("印刷: %1 件").arg(list.size()) + missingNote(missing));
}

void TMain_Form::pop_importClick()
{
    if (eturan_flag)
        return ui::ShowMessage(QStringLiteral("削除分を閲覧中は読み込めません。追加変更したい場合は再起動する事"));
    const QStringList keys{QStringLiteral("table"), QStringLiteral("all")};
    ui::FileQuestion question{
        QStringLiteral("読み込み"),
        {QStringLiteral("Excel ブック・CSV・テキスト (*.xlsx *.csv *.txt)"), QStringLiteral("すべてのファイル (*)")}};
    recall(QStringLiteral("Import"), keys, question);
    const auto chosen = ui::AskOpenFile(question);
    if (!chosen)
        return;
    remember(QStringLiteral("Import"), chosen->path, keys.value(chosen->type));
    if (!itemsUnchanged())
        return;
    const QString *path = &chosen->path;
    // A plain text's requirements take the checked items, as a store from the input window does.
    QStringList checkedNames;
    const std::vector<bool> checked = kanri_CB->CheckStates();
    for (int i = 0; i < int(checked.size()) && i < Items().count(); ++i)
        if (checked[i])
            checkedNames << Items().kanri_SL[i];
    ImportPlan plan;
    try {
        plan = Import_Read(*path, os::ReadAll(*path), Items(), kugiri_len, checkedNames);
    } catch (const os::Error &e) {
        Alog->msglb_log(oneLine(e.message()));
        return ui::ShowMessage(e.message());
    }
    if (plan.rows.empty())
        return ui::ShowMessage(QStringLiteral("読み込む要件がありません: ") + os::NativePath(*path));
    if (!plan.newItems.isEmpty())
        Kanri_CheckWritable();
    // A file read in before: its titles stand in the data file with the same dates.
    QString twice;
    const QByteArray data = dataBytes();
    if (const int again = Import_AlreadyThere(plan, data, kugiri_len, os::Now().date(), &twice);
        again > 0 && !ui::ConfirmWarning(QStringLiteral("%1 件は、同じ要件が同じ登録日で既にあります (「%2」など)。"
                                                        "このファイルは読み込み済みではありませんか?\n"
                                                        "それでも読み込む場合は OK を押してください。")
                                             .arg(again)
                                             .arg(twice)))
        return;
    QString ask = QStringLiteral("%1 件の要件を読み込みます。新しい管理項目: %2")
                      .arg(plan.size())
                      .arg(plan.newItems.isEmpty() ? QStringLiteral("なし") : plan.newItems.join(QStringLiteral("、")));
    if (plan.titlesOnly && !checkedNames.isEmpty())
        ask += QStringLiteral("\n(各要件の管理項目: %1)").arg(checkedNames.join(QStringLiteral("、")));
    // The question ran an event loop: the items may have been read again meanwhile.
    if (!ui::ConfirmWarning(ask) || !itemsUnchanged())
        return;
    // Every write of the import happens in this one call (Import_Write): it is one step to take back.
    history::Step step(QStringLiteral("読み込み: %1 件").arg(plan.size()));
    const ImportDone done = Import_Write(plan, Items(), Kanri_file, data_file, os::Now().date(), kugiri_len);
    itemsWritten(done.items);
    Check_tbl_Set();
    QString line = QStringLiteral("読み込み: %1 件 (No:%2～%3) ← %4")
                       .arg(plan.size())
                       .arg(done.first)
                       .arg(done.last)
                       .arg(os::NativePath(*path));
    if (!plan.newItems.isEmpty())
        line += QStringLiteral(" 新しい管理項目: ") + plan.newItems.join(QStringLiteral("、"));
    Alog->msglb_log(line);
    ListImported(done.first, done.last); // what came in is seen at once
}
