#include "DataFileRecords.h"
#include "History.h"
#include "Requirements.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"
#include "USelectSearch.h"

#include "os/CodePage.h"
#include "os/Convert.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/PopupMenu.h"

#include <algorithm>
#include <iterator>

// The main window's listings: the check marks as the tag line and the search table, the selection window
// rebuilt for the checked items, for one item or for words, and the menu's commands on the data files.

namespace {

QString lastSearch;   // what the search dialog asked for last in this run
QString listingQuery; // what the listing shown asked for, in words (the printed heading says it)

} // namespace

void UMainListing_Reset()
{
    lastSearch.clear();
    listingQuery.clear();
}

void TMain_Form::Check_tbl_Set()
{
    const Kanri_CheckTable t = Check_tbl_Build(Items(), kanri_CB->CheckStates(), check_0);
    check_str = t.check_str;
    check_tbl_last = static_cast<int>(t.check_tbl.size());
    std::copy(t.check_tbl.begin(), t.check_tbl.end(), check_tbl + 1);
    std::copy(std::begin(check_tbl), std::end(check_tbl), kensaku_tbl);
    kensaku_tbl_last = check_tbl_last;
}

void TMain_Form::check_on_data(const QString &d1)
{
    // In the tag-update mode the checks are the items the next clicked row gets: a requirement shown by a key or by
    // an undo leaves them as the user set them.
    if (Select_Form->TagUpdating())
        return;
    kanri_CB->ClearChecks();
    for (const int row : Kanri_RowsOfTags(Items(), d1))
        kanri_CB->SetChecked(row, true);
    Check_tbl_Set();
}

void TMain_Form::Select_call() { Select_Form->data_Get(data_file); }

void TMain_Form::listButton(bool andMode, bool hideDone)
{
    Select_Form->Listing_Begin(TSelect_Form::Listing::ByMarks);
    And_flag = andMode;
    off_flag = hideDone;
    check_0 = 0;
    Check_tbl_Set();
    QStringList names;
    const std::vector<bool> checked = kanri_CB->CheckStates();
    for (int i = 0; i < int(checked.size()) && i < Items().count(); ++i)
        if (checked[i])
            names << Items().kanri_SL[i];
    listingQuery = (andMode ? QStringLiteral("一覧and: ") : QStringLiteral("一覧or: ")) +
                   (names.isEmpty() ? QStringLiteral("(チェックなし)") : names.join(QStringLiteral(", "))) +
                   (off_flag ? QStringLiteral(" (完了を除く)") : QString());
    Select_call();
}

void TMain_Form::kanri_disp1()
{
    const int s = kanri_CB->ItemIndex();
    if (s < 0)
        return;
    Select_Form->Listing_Begin(TSelect_Form::Listing::OneItem);
    kensaku_tbl_last = 1;
    kensaku_tbl[1] = Items().No_t[s];
    kanri_in->setText(kanri_CB->Item(s));
    Input_Form->Fields_Clear();
    check_0 = os::StrToInt(Items().No_SL[s]);
    And_flag = false;
    listingQuery = QStringLiteral("管理項目: ") + Items().kanri_SL[s];
    Select_call();
}

void TMain_Form::kanri_CBKeyUp(int) { kanri_disp1(); }

// The keyboard's way to the menu of the right button; it lists nothing.
void TMain_Form::kanri_CBMenuKey(const QPoint &globalPos)
{
    keepListingForMenu();
    PopupMenu1->Popup(globalPos);
}

void TMain_Form::pop_check_offClick()
{
    kanri_CB->ClearChecks();
    // The tag line follows the marks at once: a store right after must not carry the cleared items.
    Check_tbl_Set();
}

void TMain_Form::pop_del_checkClick()
{
    if (eturan_flag) // the file in use is the archive itself
        return ui::ShowMessage(QStringLiteral("削除分を閲覧中は分離できません。追加変更したい場合は再起動する事"));
    if (!ui::ConfirmWarning(QStringLiteral("削除(分離)していいですか")))
        return;
    history::Step step(QStringLiteral("削除(分離)"));
    const int count = records::Archive_Done(data_file, delete_file, kugiri_len);
    requirements::Written({data_file, delete_file});
    step.setMessage(QStringLiteral("削除(分離)完了 ") + os::IntToStr(count) + QStringLiteral("件"));
    Select_Form->Select_Clear();
    Alog->msglb_log(QStringLiteral("削除(分離)完了 ") + os::IntToStr(count) + QStringLiteral("件"));
}

void TMain_Form::pop_del_showClick()
{
    if (!ui::ConfirmWarning(QStringLiteral("削除分を閲覧しますか")))
        return;
    if (!os::FileExists(delete_file))
        return ui::ShowMessage(QStringLiteral("削除分が存在しません"));
    eturan_flag = true;
    Alog->msglb_log(QStringLiteral("閲覧のみ可能　追加変更したい場合は再起動する事"));
    data_file = delete_file;
    Input_Form->Fields_Disable();
}

void TMain_Form::pop_searchClick()
{
    const auto typed = ui::AskText(QStringLiteral("検索"),
                                   QStringLiteral("探す言葉 (空白で区切ると、そのすべてを含む要件):"), lastSearch);
    if (!typed)
        return;
    lastSearch = *typed;
    const QStringList words = SearchWords(*typed);
    if (words.isEmpty())
        return ui::ShowMessage(QStringLiteral("検索する言葉を入力してください"));
    QString bad;
    os::EncodeCodePage(words.join(QString()), &bad);
    if (!bad.isEmpty()) // no requirement can hold them: the files are in the code page
        return ui::ShowMessage(QStringLiteral("ファイルに保存できない文字は検索できません:") + bad);
    // The result is a listing like any other: no requirement chosen, and a click on a row shows it.
    Select_Form->Listing_Begin(TSelect_Form::Listing::ByWords);
    listingQuery = QStringLiteral("検索: ") + words.join(QLatin1Char(' '));
    const int found = Select_Form->data_Search(data_file, words);
    Alog->msglb_log(QStringLiteral("検索:") + words.join(QLatin1Char(' ')) + QLatin1Char(' ') + os::IntToStr(found) +
                    QStringLiteral("件"));
}

void TMain_Form::FormFindKey() { pop_searchClick(); }

QString TMain_Form::ListingQuery() const { return listingQuery; }

void TMain_Form::ListImported(int first, int last)
{
    Select_Form->Listing_Begin(TSelect_Form::Listing::ByMarks);
    listingQuery = QStringLiteral("読み込み: No:%1～%2").arg(first).arg(last);
    Select_Form->data_Numbers(data_file, first, last);
}
