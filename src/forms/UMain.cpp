#include "UMain.h"
#include "Backup.h"
#include "ClassU.h"
#include "History.h"
#include "Requirements.h"
#include "SettingsWatch.h"
#include "UAlog.h"
#include "UAlogIni.h"
#include "UInput.h"
#include "UMainItems.h"
#include "USelect.h"
#include "VelmForms.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/Paths.h"
#include "os/TextFile.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Dispatch.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/Fonts.h"
#include "ui/PopupMenu.h"

#include <QDir>
#include <QFontInfo>
#include <utility>

namespace {

QString Exec_dir;
QStringList w_SL;  // scratch list for one settings section
Kanri_Items items; // kanri_SL, No_SL, No_t and Kanri_No; the rows of kanri_CB are its names
Tcsv csv1;
ui::ShiftState shift_1;
bool First_flag = false;
bool First_start = false; // no settings file at the start: the user begins here
bool w_flag = false;
bool settingsGoneSaid = false; // the log said the settings file is gone; said again only once it came back

} // namespace

void UMain_Reset()
{
    UMainState_Reset();
    Exec_dir.clear();
    UMainListing_Reset();
    w_SL.clear();
    items = Kanri_Items();
    csv1 = Tcsv();
    shift_1 = {};
    First_flag = First_start = w_flag = settingsGoneSaid = false;
    history::Reset();
    backup::Reset();
    requirements::Reset();
}

void TMain_Form::FormCreate()
{
    First_flag = true;
    w_SL.clear();
    items = Kanri_Items();
    check_str = QStringLiteral("0");
    csv1 = Tcsv();
    kugiri_len = 9;
    const QString claimed = ClaimedDataFolder();
    Exec_dir = claimed.isEmpty() ? os::ExecDir() : claimed;
    if (const QString problem = os::ExecDirProblem(); !problem.isEmpty())
        ui::ShowMessageLater(problem);
    Kanri_file = Exec_dir + QStringLiteral("Kanri1");
    data_file = Exec_dir + QStringLiteral("Data1");
    delete_file = Exec_dir + QStringLiteral("Delete1");
    finishInterruptedWrites();
    // A restore of a backup that a crash cut short is finished before anything is read. Whatever stops it, the
    // start goes on: the marker then stays for the next one.
    try {
        const backup::Finished restored = backup::FinishRestore(Exec_dir, os::Now().date());
        if (!restored.name.isEmpty())
            ui::ShowMessageLater(
                QStringLiteral("前回中断したバックアップ %1 からの復元を終えました").arg(restored.name));
        if (!restored.note.isEmpty())
            startNotes << restored.note;
    } catch (const os::Error &e) {
        ui::ShowMessageLater(e.message());
    }
    // Every change of the three files from now on is a step that can be taken back, and the first change of a
    // day is preceded by that day's backup.
    history::Watch({Kanri_file, data_file, delete_file}, [] {
        if (const QString said = backup::Daily(Exec_dir, os::Now().date()); !said.isEmpty() && Alog)
            Alog->msglb_log(said);
    });

    First_start = !os::PathExists(Kanri_file);
    Font_Load(Kanri_file);
    Font_Set();

    requirements::Open(Kanri_file, delete_file, kugiri_len);
    loadItems();
    loadPositions();
    auto *watch = new FileWatch({Kanri_file}, this);
    connect(watch, &FileWatch::changed, this, &TMain_Form::kanri_watchChanged);

    delZ_No = 0;
    delZ_str.clear();
    check_0 = 0;
    w_flag = false;
}

// A file with several names is written in place; a write of one that a crash or a kill cut short is finished
// from the copy it left, before anything reads the files. A copy that cannot be written stays, and the
// file's next save is refused while it does, so that no later save is lost under it.
void TMain_Form::finishInterruptedWrites()
{
    for (const QString &file : {Kanri_file, data_file, delete_file}) {
        try {
            const os::InterruptedWrite left = os::FinishInterruptedWrite(file);
            if (!left.finished.isEmpty())
                ui::ShowMessageLater(left.finished);
            if (!left.ignored.isEmpty())
                startNotes << left.ignored;
        } catch (const os::Error &e) {
            ui::ShowMessageLater(e.message());
        }
    }
}

// Reads the item counter and the items. A damaged section does not stop the start: what can be read is
// shown, the user is told which section and line is damaged, and the items are not written back until
// the file is mended (see Kanri_CheckWritable).
void TMain_Form::loadItems()
{
    Kanri_Loaded loaded = Kanri_Read(Kanri_file);
    items = std::move(loaded.items);
    showItems(0);
    if (!loaded.damage.isEmpty()) {
        Kanri_damage = loaded.damage;
        ui::ShowMessageLater(Kanri_damage);
    }
}

void TMain_Form::reloadItems(Kanri_Loaded now, const QString &why)
{
    // Check marks and the selection follow the item numbers: an item renamed or moved elsewhere keeps them.
    const std::vector<bool> checked = kanri_CB->CheckStates();
    std::vector<int> checkedNumbers;
    for (int i = 0; i < static_cast<int>(checked.size()) && i < items.count(); ++i)
        if (checked[i])
            checkedNumbers.push_back(items.No_t[i]);
    const int selected = kanri_CB->ItemIndex();
    const int selectedNumber = selected >= 0 && selected < items.count() ? items.No_t[selected] : -1;

    items = std::move(now.items);
    Kanri_damage = now.damage;
    showItems(0, [&](int number) {
        return std::find(checkedNumbers.begin(), checkedNumbers.end(), number) != checkedNumbers.end();
    });
    const int *newSelected = std::find(items.No_t, items.No_t + items.count(), selectedNumber);
    kanri_CB->SetItemIndex(newSelected == items.No_t + items.count() ? -1 : int(newSelected - items.No_t));
    Check_tbl_Set();
    if (!why.isEmpty())
        Alog->msglb_log(why);
    if (!Kanri_damage.isEmpty())
        Alog->msglb_log(QString(Kanri_damage).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

bool TMain_Form::itemsUnchanged()
{
    Kanri_Loaded now;
    if (!Kanri_ChangedOnDisk(items, Kanri_damage, Kanri_file, now))
        return true;
    reloadItems(std::move(now), QStringLiteral("管理項目が他のプログラムで変更されていたため読み直しました。"
                                               "表示された一覧でもう一度操作してください"));
    return false;
}

void TMain_Form::kanri_watchChanged()
{
    ui::Dispatch([this] {
        // A settings file that is gone for a moment (a sync tool that removes and writes anew, a file moved
        // away and back) leaves the list and its check marks as they are; the file seen again is compared then.
        // Before the first item there is no file to lose (a first start), and a folder that changes while the
        // file is gone (a backup made, another file written) is not said again.
        if (!os::FileExists(Kanri_file)) {
            if (items.count() > 0 && !std::exchange(settingsGoneSaid, true))
                Alog->msglb_log(QStringLiteral("設定ファイル %1 がありません。管理項目は今の一覧のままです")
                                    .arg(os::NativePath(Kanri_file)));
            return;
        }
        settingsGoneSaid = false;
        // The same for a file written anew without the item list (a counter saved into a file that was gone).
        if (!Kanri_FileRefusal(items, Kanri_file).isEmpty()) {
            Alog->msglb_log(QStringLiteral("設定ファイル %1 に管理項目の一覧がありません。管理項目は今の一覧のままです")
                                .arg(os::NativePath(Kanri_file)));
            return;
        }
        Kanri_Loaded now;
        if (Kanri_ChangedOnDisk(items, Kanri_damage, Kanri_file, now))
            reloadItems(std::move(now), QStringLiteral("管理項目が他のプログラムで変更されたため読み直しました"));
    });
}

void TMain_Form::folderLockRaiseRequested()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMain_Form::loadPositions()
{
    w_SL.clear();
    std::fill(&form_xy[0][0], &form_xy[0][0] + 8, 0);
    ini_get(QStringLiteral("Form_xy"), Kanri_file, w_SL);
    if (w_SL.isEmpty())
        return;
    for (int p = main_xy; p <= select_xy; ++p) {
        if (p >= w_SL.size())
            os::throwListIndex(p);
        csv1.sep(0, w_SL[p]);
        form_xy[p][xa] = os::TryStrToInt(csv1.t[1]).value_or(0);
        form_xy[p][ya] = os::TryStrToInt(csv1.t[2]).value_or(0);
    }
    move(form_xy[main_xy][xa], form_xy[main_xy][ya]);
}

void TMain_Form::savePositions()
{
    const ui::Form *forms[4] = {Main_Form, Alog, Input_Form, Select_Form};
    for (int p = main_xy; p <= select_xy; ++p) {
        if (forms[p]) {
            form_xy[p][xa] = forms[p]->Left();
            form_xy[p][ya] = forms[p]->Top();
        }
    }
    w_SL.clear();
    for (int p = main_xy; p <= select_xy; ++p) {
        csv1.t[1] = os::IntToStr(form_xy[p][xa]);
        csv1.t[2] = os::IntToStr(form_xy[p][ya]);
        w_SL << csv1.toText(2);
    }
    const history::Unrecorded positions; // not a change the user makes: nothing to take back
    ini_put(QStringLiteral("Form_xy"), Kanri_file, w_SL);
}

const QString &TMain_Form::execDir() { return Exec_dir; }

void TMain_Form::placeLog() { Alog->move(form_xy[alog_xy][xa], form_xy[alog_xy][ya]); }

void TMain_Form::FormActivate()
{
    ui::SetFontName(kanri_CB, Font_name);
    if (!First_flag)
        return;
    First_flag = false;
    placeLog();
    Alog->show();
    if (!Font_name.isEmpty()) {
        // A face the system lacks is stood in for (ui/Fonts.h): the line names the face the lists show then. A platform
        // that matches no faces (offscreen on Windows) names none: the stored face is named as it is.
        const QString used = QFontInfo(kanri_CB->font()).family();
        Alog->msglb_log(used.isEmpty() || used.compare(Font_name, Qt::CaseInsensitive) == 0
                            ? QStringLiteral("Font:") + Font_name
                            : QStringLiteral("Font:%1 (%2 はこのシステムにありません)").arg(used, Font_name));
    }
    // The files are not beside the executable (an installed program, say): tell the user where they are.
    if (os::ExecDirIsUserData())
        Alog->msglb_log(QStringLiteral("ファイルの保存先(ユーザーのデータフォルダ):") +
                        QDir::toNativeSeparators(QDir::cleanPath(Exec_dir)));
    if (const int acp = os::SystemCodePage(); acp != 932)
        Alog->msglb_log(
            QStringLiteral("ファイルはコードページ932(シフトJIS)で読み書きします(システムのコードページ:%1)").arg(acp));
    // Newest on top: where to begin is the first thing a new user reads.
    if (First_start)
        Alog->msglb_log(QStringLiteral("はじめに: 管理項目名を入れて「追加/変更」で追加。右ボタンで離すと2番目の動作"));
}

void TMain_Form::FormClose() { savePositions(); }

void TMain_Form::kanri_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::del_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::Or_Select_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::And_Select_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::kanri_CBMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }

// The item commands: each change is written to the settings file before it is shown.

namespace {

// Writes the changed sections of a copy of the items, then keeps the copy: a refused or failed write
// changes nothing, in memory or in the file. Sections that another writer changed since they were read are
// not written over: the list is read again instead, and false tells the command to stop.
bool commitItems(Kanri_Items changed, int sections, const QString &message)
{
    if (const QString refusal = Kanri_FileRefusal(items, Kanri_file); !refusal.isEmpty()) {
        Alog->msglb_log(refusal);
        ui::ShowMessage(refusal);
        return false;
    }
    if (!Main_Form->itemsUnchanged())
        return false;
    Kanri_CheckWritable();
    const history::Step step(message);
    Kanri_Write(Kanri_file, changed, sections);
    items = std::move(changed);
    return true;
}

} // namespace

void TMain_Form::kanri_btnMouseUp(const ui::MouseArgs &)
{
    // The name as the settings file will hold it, so that "〜" and the "～" it is stored as are one name.
    const QString text = os::AsStored(kanri_in->text());
    if (const QString refusal = Kanri_NameRefusal(items, text); !refusal.isEmpty())
        return ui::ShowMessage(refusal);
    Kanri_Items changed = items;
    if (shift_1.right) {
        // Rename: the row keeps its number, check mark and selection.
        const int s = kanri_CB->ItemIndex();
        if (s < 0)
            return ui::ShowMessage(QStringLiteral("管理項目が選択されていない"));
        Kanri_Rename(changed, s, text);
        if (!commitItems(std::move(changed), Sec_Kanri, QStringLiteral("管理項目を変更:") + text))
            return;
        kanri_CB->SetItem(s, text);
        return;
    }
    if (const QString refusal = Kanri_FullRefusal(items); !refusal.isEmpty())
        return ui::ShowMessage(refusal);
    if (const QString refusal = Kanri_NumberRefusal(items); !refusal.isEmpty())
        return ui::ShowMessage(refusal);
    Kanri_Add(changed, text);
    if (!commitItems(std::move(changed), Sec_Kanri | Sec_Kanri_No | Sec_No, QStringLiteral("管理項目を追加:") + text))
        return;
    showItems(items.count() - 1);
    Select_Form->Select_Clear();
    kanri_CB->SetItemIndex(kanri_CB->Count() - 1);
    Check_tbl_Set();
}

void TMain_Form::del_btnMouseUp(const ui::MouseArgs &)
{
    Kanri_Items changed = items;
    if (shift_1.right) {
        if (delZ_No == 0)
            return Alog->msglb_log(QStringLiteral("削除復活するものがありません"));
        if (const QString refusal = Kanri_FullRefusal(items); !refusal.isEmpty())
            return ui::ShowMessage(refusal);
        if (const QString refusal = Kanri_RestoreRefusal(items, delZ_No); !refusal.isEmpty())
            return ui::ShowMessage(refusal);
        Kanri_Restore(changed, delZ_No, delZ_str);
        if (!commitItems(std::move(changed), Sec_Kanri | Sec_Kanri_No, QStringLiteral("管理項目を復活:") + delZ_str))
            return;
        showItems(items.count() - 1);
        delZ_No = 0;
    } else {
        const int r = kanri_CB->ItemIndex();
        if (r < 0)
            return Alog->msglb_log(QStringLiteral("削除する項目を選択してください"));
        Kanri_Delete(changed, r);
        const int number = items.No_t[r];
        const QString name = items.kanri_SL[r];
        if (!commitItems(std::move(changed), Sec_Kanri | Sec_Kanri_No, QStringLiteral("管理項目を削除:") + name))
            return;
        delZ_No = number;
        delZ_str = name;
        kanri_CB->Delete(r);
    }
    Check_tbl_Set();
    del_btnMouseMove({}); // the pointer is still over the button: its hint tells what a press does now
}

void TMain_Form::Ido_btnMouseUp(const ui::MouseArgs &)
{
    Kanri_Items changed = items;
    const int s = kanri_CB->ItemIndex();
    int moved = -1;
    if (const QString refusal = Kanri_Move(changed, kanri_CB->CheckStates(), s, &moved); !refusal.isEmpty())
        return Alog->msglb_log(refusal);
    const QString said = QStringLiteral("管理項目を移動:") + changed.kanri_SL.value(moved);
    if (!commitItems(std::move(changed), Sec_Kanri | Sec_Kanri_No, said))
        return;
    showItems(0); // the moved row was the only checked one
    kanri_CB->SetItemIndex(moved + 1);
    // No row is checked any more: the tag line follows at once, so that the next store does not tag a
    // requirement with an item the user no longer sees checked.
    Check_tbl_Set();
}

void TMain_Form::pop_FontClick()
{
    if (!FontDialog1->Execute(this))
        return;
    const QFont chosen = FontDialog1->Font();
    const QString name = chosen.family();
    // Bold, italic and underline are not kept (the dialog does not offer them); the size is, in pixels.
    const int size = chosen.pixelSize() > 0 && chosen.pixelSize() != ui::DesignPixels
                         ? std::clamp(chosen.pixelSize(), Font_size_min, Font_size_max)
                         : 0;
    {
        const history::Step step(QStringLiteral("Font:") + name);
        ini_put(QStringLiteral("Font"), Kanri_file, Font_Lines(name, size));
    }
    Font_name = name;
    Font_size = size;
    emit fontNameChanged();
}

int Font_pixels() { return Font_size != 0 ? Font_size : ui::DesignPixels; }

void TMain_Form::Font_Set()
{
    ui::SetFontName(kanri_CB, Font_name);
    ui::SetFontName(kanri_in, Font_name);
    ui::SetFontSize(kanri_CB, Font_pixels());
    ui::SetFontSize(kanri_in, Font_pixels());
}

void TMain_Form::Or_Select_btnMouseUp(const ui::MouseArgs &) { listButton(false, shift_1.right); }

void TMain_Form::And_Select_btnMouseUp(const ui::MouseArgs &) { listButton(true, shift_1.right); }

void TMain_Form::kanri_CBClickCheck()
{
    w_flag = true;
    Check_tbl_Set();
}

void TMain_Form::kanri_CBMouseUp(const ui::MouseArgs &args)
{
    if (w_flag) {
        w_flag = false; // the click was on a check box: no listing
        return;
    }
    if (shift_1.right) {
        keepListingForMenu(); // before the click lists the item under it: the export and print take this one
        PopupMenu1->Popup(args.globalPos);
    }
    if (!Select_Form->TagUpdating()) {
        off_flag = false;
        kanri_disp1();
    }
}

const Kanri_Items &TMain_Form::Items() const { return items; }

void TMain_Form::itemsWritten(Kanri_Items written)
{
    const int shown = items.count();
    items = std::move(written);
    showItems(shown);
}

void TMain_Form::showItems(int from, const std::function<bool(int number)> &checked)
{
    if (from == 0)
        kanri_CB->Clear();
    std::vector<ui::Row> rows;
    for (int i = from; i < items.count(); ++i)
        rows.push_back({items.kanri_SL[i], checked && checked(items.No_t[i])});
    kanri_CB->AddRows(std::move(rows));
}
