#include "UMainDates.h"
#include "UAlog.h"
#include "UAlogIni.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Autostart.h"
#include "os/TextFile.h"
#include "ui/ChoiceMenu.h"
#include "ui/PopupMenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

ui::MenuItem *pop_dueList = nullptr;
std::array<ui::MenuItem *, 4> pop_sortKeys{};
ui::MenuItem *pop_sortDoneLast = nullptr;
ui::MenuItem *pop_autostart = nullptr;

const QString sortSection = QStringLiteral("Sort");

// The order as the settings file holds it: "key=" and "doneLast=" lines; anything else reads as the file's order.
void sortRead()
{
    sort_order = {};
    QStringList lines;
    if (!os::FileExists(VelmIni_Path()))
        return;
    ini_get(sortSection, VelmIni_Path(), lines);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("key=")))
            sort_order.key = dates::KeyFromText(line.mid(4));
        else if (line == QLatin1String("doneLast=1"))
            sort_order.doneLast = true;
    }
}

// Written whole and atomically, as every save; a new file is made private to the user before anything is in
// it, and a save keeps the mode of the file it replaces.
void sortWrite()
{
    const QString path = VelmIni_Path();
    if (!os::FileExists(path)) {
        QFile file(path);
        if (file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ini_put(sortSection, path,
            {QStringLiteral("key=") + dates::KeyText(sort_order.key),
             QStringLiteral("doneLast=") + QString::number(sort_order.doneLast ? 1 : 0)});
}

void showSortChecks()
{
    for (int k = 0; k < int(pop_sortKeys.size()); ++k)
        pop_sortKeys[k]->action()->setChecked(sort_order.key == k);
    pop_sortDoneLast->action()->setChecked(sort_order.doneLast);
}

// Checked when the entry is there and starts this program; an entry of another copy of Velm shows unchecked.
void showAutostartCheck()
{
    pop_autostart->action()->setChecked(os::AutostartOn(QCoreApplication::applicationFilePath()));
}

} // namespace

QString VelmIni_Path() { return QFileInfo(Kanri_file).dir().filePath(QStringLiteral("Velm.ini")); }

void UMainDates_Create(TMain_Form *form, ui::PopupMenu *menu)
{
    pop_dueList = menu->AddItem(QStringLiteral("期限一覧"));
    auto *sort = new ui::ChoiceMenu(QStringLiteral("並べ替え"), menu);
    for (int k = 0; k < int(pop_sortKeys.size()); ++k)
        pop_sortKeys[k] = sort->AddChoice(dates::KeyName(dates::SortOrder::Key(k)));
    pop_sortDoneLast = sort->AddToggle(QStringLiteral("完了を後に"));
    pop_autostart = ui::AddToggle(menu, QStringLiteral("ログオン時に起動"));
    QObject::connect(pop_dueList, &ui::MenuItem::click, form, &pop_dueListClick);
    for (ui::MenuItem *item : pop_sortKeys)
        QObject::connect(item, &ui::MenuItem::click, form, &pop_sortClick);
    QObject::connect(pop_sortDoneLast, &ui::MenuItem::click, form, &pop_sortClick);
    QObject::connect(pop_autostart, &ui::MenuItem::click, form, &pop_autostartClick);
    QObject::connect(form, &ui::Form::created, form, [] {
        sortRead();
        showSortChecks();
        showAutostartCheck();
    });
}

// The requirements not done and not deleted that are overdue or due within the week, by due date and time,
// whatever is checked: a listing like the others.
void pop_dueListClick()
{
    Select_Form->Listing_Begin(TSelect_Form::Listing::ByMarks);
    const int count = Select_Form->data_Dated(data_file);
    Alog->msglb_log(QStringLiteral("期限一覧: %1件 (期限切れと %2 日以内、完了・削除を除く)")
                        .arg(count)
                        .arg(dates::datedListingDays));
}

// The order applies from the next listing on: the rows shown stay where they are.
void pop_sortClick()
{
    for (int k = 0; k < int(pop_sortKeys.size()); ++k)
        if (pop_sortKeys[k]->action()->isChecked())
            sort_order.key = dates::SortOrder::Key(k);
    sort_order.doneLast = pop_sortDoneLast->action()->isChecked();
    sortWrite();
    Alog->msglb_log(QStringLiteral("並べ替え: ") + dates::KeyName(sort_order.key) +
                    (sort_order.doneLast ? QStringLiteral("、完了を後に") : QString()) +
                    QStringLiteral(" (次の一覧から)"));
}

// Writes or removes the entry that starts this program at logon; the check then shows what the entry is.
void pop_autostartClick()
{
    const QString program = QCoreApplication::applicationFilePath();
    const bool on = pop_autostart->action()->isChecked();
    try {
        os::SetAutostart(program, on);
    } catch (...) {
        showAutostartCheck();
        throw;
    }
    showAutostartCheck();
    Alog->msglb_log(on ? QStringLiteral("ログオン時に起動: 登録しました (") + os::AutostartPath() + QLatin1Char(')')
                       : QStringLiteral("ログオン時に起動: 外しました"));
}
