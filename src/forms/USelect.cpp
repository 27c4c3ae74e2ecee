#include "USelect.h"
#include "DataFileRecords.h"
#include "Requirements.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelectList.h"
#include "USelectSearch.h"

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Timer.h"

#include <QSet>
#include <optional>

TSelect_Form *Select_Form = nullptr;
std::vector<std::array<int, 3>> select_tbl(1);
int select_tbl_last = 0;

namespace {

// The last listing, so that it can be made again, and so that a requirement stored since is added to it when
// the listing takes it: its file and what it asked for.
struct LastListing {
    QString file;
    ListingRule rule;
};
std::optional<LastListing> lastListing;
QSet<QString> notCodePageSaid; // the data files said to be not in the code page during this run
QSet<QString> badDatesSaid;    // the requirements (file and number) whose date fields were said not to read

} // namespace

void USelect_Reset()
{
    Select_Form = nullptr;
    select_tbl.assign(1, {0, 0, 0});
    select_tbl_last = 0;
    notCodePageSaid.clear();
    badDatesSaid.clear();
    lastListing.reset();
}

void SayBadDates(int No_1, const QString &bad)
{
    const QString key = data_file + QLatin1Char('\n') + QString::number(No_1);
    if (bad.isEmpty() || badDatesSaid.contains(key))
        return;
    badDatesSaid.insert(key);
    Alog->msglb_log(QStringLiteral("要件 No:%1 の %2 は読めません。期限なしとして扱い、ファイルはそのままにします")
                        .arg(No_1)
                        .arg(bad));
}

TSelect_Form::TSelect_Form() : ui::Form(QStringLiteral("選択項目"), 393, 494)
{
    Select_CB = new ui::CheckListBox(13, this);
    Select_CB->setGeometry(8, 8, 377, 441);
    Select_CB->setAccessibleName(QStringLiteral("選択項目"));
    only_cb = new ui::CheckBox(QStringLiteral("管理項目の更新のみ"), this);
    only_cb->setGeometry(8, 452, 129, 17);
    only_cb->setFont(ui::ControlFont());
    msg_lbl = new ui::HintLabel(QStringLiteral("Meiryo UI"), this);
    msg_lbl->setGeometry(8, 475, 377, 14);
    Timer1 = new ui::Timer(this);
    setTabOrder(Select_CB, only_cb);
    GrowWithWindow(Select_CB);
    KeepAtBottom(only_cb);
    KeepAtBottom(msg_lbl);

    connect(this, &ui::Form::created, this, &TSelect_Form::FormCreate);
    connect(this, &ui::Form::mouseMoved, this, &TSelect_Form::FormMouseMove);
    connect(Select_CB, &ui::CheckListBox::clickCheck, this, &TSelect_Form::Select_CBClickCheck);
    connect(Select_CB, &ui::CheckListBox::mouseUp, this, &TSelect_Form::Select_CBMouseUp);
    connect(Select_CB, &ui::CheckListBox::keyUp, this, &TSelect_Form::Select_CBKeyUp);
    connect(only_cb, &ui::CheckBox::click, this, &TSelect_Form::only_cbClick);
    connect(Timer1, &ui::Timer::tick, this, &TSelect_Form::Timer1Timer);
}

void TSelect_Form::FormCreate()
{
    move(form_xy[select_xy][xa], form_xy[select_xy][ya]);
    Font_Set();
    show();
}

void TSelect_Form::Font_Set()
{
    ui::SetFontName(Select_CB, Font_name);
    ui::SetFontSize(Select_CB, Font_pixels());
}

void TSelect_Form::FormMouseMove(const ui::MouseArgs &) { msg_lbl->clear(); }

void TSelect_Form::data_Get(const QString &file_1)
{
    ListingRule rule;
    rule.items.assign(kensaku_tbl + 1, kensaku_tbl + 1 + std::max(kensaku_tbl_last, 0));
    rule.andMode = And_flag;
    rule.hideDone = off_flag;
    listItems(file_1, rule);
}

void TSelect_Form::listItems(const QString &file_1, const ListingRule &rule)
{
    records::DataFile file(file_1, kugiri_len);
    if (!file.exists())
        return;
    const QByteArray &bytes = file.form(); // the list is emptied only once the file is read
    sayIfNotCodePage(file);
    Select_Clear();
    lastListing = LastListing{file_1, rule};
    std::vector<ListedRow> found;
    // The rows found before an error stay listed, each with its entry.
    try {
        if (const auto numbers =
                file.naming([&] { return ListByRule(bytes, kugiri_len, rule, os::Now().date(), found); })) {
            file.noteHighestNumber(numbers->highest);
            if (numbers->ascending)
                requirements::NoteListedForm(file.state());
        }
    } catch (...) {
        showRows(found);
        throw;
    }
    SortRows(found, sort_order);
    showRows(found);
}

// A file that is not in the code page is listed as it reads, garbled; the user is told once in a run which
// file it is and that nothing is written into it (every writer refuses it).
void TSelect_Form::sayIfNotCodePage(records::DataFile &file)
{
    if (notCodePageSaid.contains(file.path()))
        return;
    try {
        file.checkCodePageText();
    } catch (const os::FileError &e) {
        notCodePageSaid.insert(file.path());
        ui::ShowMessage(e.message());
    }
}

void TSelect_Form::showRows(std::vector<ListedRow> &found)
{
    // A listing leaves room for the requirements stored while it is shown (addStored), so that adding one moves
    // none of the rows listed.
    constexpr size_t room = 256;
    const bool listing = Select_CB->Count() == 0;
    std::vector<ui::Row> rows;
    rows.reserve(found.size() + (listing ? room : 0));
    if (select_tbl.capacity() < select_tbl.size() + found.size())
        select_tbl.reserve(select_tbl.size() + found.size() + room);
    // A due stands at the row's right end: red when it passed and the requirement is not done, bold when today.
    const QDateTime now = os::Now();
    for (ListedRow &r : found) {
        select_tbl.push_back(r.entry);
        requirements::NoteListed(r.entry[0], records::MarksSeen{r.entry[1], r.entry[2]}, r.tagHash, r.at);
        ui::Row row{std::move(r.text), r.checked};
        if (r.due) {
            row.note = dates::ShortText(*r.due, now.date());
            const dates::Standing standing = dates::StandingOf(r.due, now);
            row.noteMark = standing == dates::Standing::Overdue && r.entry[1] != 1 ? ui::Row::Alert
                           : standing == dates::Standing::Today                    ? ui::Row::Strong
                                                                                   : ui::Row::Plain;
        }
        if (!r.badDates.isEmpty())
            SayBadDates(r.entry[0], r.badDates);
        rows.push_back(std::move(row));
    }
    select_tbl_last = static_cast<int>(select_tbl.size()) - 1;
    Select_CB->AddRows(std::move(rows));
    Reveal(); // a listing is to be seen, in a window the user closed too
}

int TSelect_Form::data_Search(const QString &file_1, const QStringList &words)
{
    std::vector<ListedRow> found;
    if (records::DataFile(file_1, kugiri_len).exists())
        SearchDataFile(file_1, kugiri_len, words, found);
    Select_Clear();
    lastListing = LastListing{file_1, {ListingRule::Kind::Words, {}, false, false, words}};
    SortRows(found, sort_order);
    showRows(found);
    return static_cast<int>(found.size());
}

int TSelect_Form::data_Dated(const QString &file_1)
{
    std::vector<ListedRow> found;
    records::DataFile file(file_1, kugiri_len);
    if (file.exists()) {
        const QByteArray &bytes = file.form();
        file.naming([&] { ListDated(bytes, kugiri_len, os::Now().date(), found); });
    }
    Select_Clear();
    lastListing = LastListing{file_1, {ListingRule::Kind::Dated, {}, false, false, {}}};
    showRows(found);
    return static_cast<int>(found.size());
}

int TSelect_Form::data_Numbers(const QString &file_1, int first, int last)
{
    ListingRule rule;
    rule.kind = ListingRule::Kind::Numbers;
    rule.first = first;
    rule.last = last;
    listItems(file_1, rule);
    return select_tbl_last;
}

void TSelect_Form::Relist(const QStringList &changed)
{
    if (!lastListing || !changed.contains(lastListing->file))
        return;
    const LastListing last = *lastListing;
    if (!os::PathExists(last.file)) // the step had made the file: nothing is listed from it now
        Select_Clear();
    else if (last.rule.kind == ListingRule::Kind::Dated)
        data_Dated(last.file);
    else if (last.rule.kind == ListingRule::Kind::Words)
        data_Search(last.file, last.rule.words);
    else
        listItems(last.file, last.rule);
    int row = -1;
    for (int r = 1; r <= select_tbl_last; ++r)
        if (Rep_No != 0 && select_tbl[r][0] == Rep_No) {
            row = r - 1;
            break;
        }
    Select_CB->SetItemIndex(row);
    Rep_ix = row < 0 ? 0 : row;
    if (row < 0)
        Rep_No = 0;
}

void TSelect_Form::Select_Add(int Youken_1, int del_1, const QString &Youken_d)
{
    const QString text = RowText(Youken_d, del_1 != 0);
    if (Rep_No != 0 && Rep_ix >= 0 && Rep_ix < Select_CB->Count()) {
        select_tbl[Rep_ix + 1][0] = Youken_1;
        Select_CB->SetItem(Rep_ix, text);
        return;
    }
    // A new requirement, or a chosen one whose row the list no longer has (it was emptied since): a row
    // at the end, which becomes the chosen row.
    select_tbl.push_back({Youken_1, 0, Rep_No != 0 && del_1 != 0 ? 1 : 0});
    select_tbl_last = static_cast<int>(select_tbl.size()) - 1;
    // A new requirement was written with both marks 0 and the items checked now; what a chosen one's row
    // was listed with is not known.
    if (Rep_No != 0)
        requirements::NoteListed(Youken_1, std::nullopt, std::nullopt);
    else
        requirements::NoteListed(Youken_1, records::MarksSeen{0, 0}, records::TagLineHash(os::Encode(check_str)));
    Select_CB->Add(Rep_No != 0 ? text : Youken_d);
    Rep_No = Youken_1;
    Rep_ix = Select_CB->Count() - 1;
}

void TSelect_Form::Select_Clear()
{
    Select_CB->Clear();
    select_tbl.assign(1, {0, 0, 0});
    select_tbl_last = 0;
    requirements::ForgetListed();
}

void TSelect_Form::Listing_Begin(Listing how)
{
    if (how == Listing::OneItem) {
        Select_CB->SetTextColor(Qt::blue);
        Select_Clear();
    } else {
        TagUpdate_End();
        Select_CB->SetTextColor(Qt::black);
    }
    Rep_No = 0;
    Rep_ix = 0;
}

void TSelect_Form::TagUpdate_End() { only_cb->setChecked(false); }

bool TSelect_Form::TagUpdating() const { return only_cb->isChecked(); }

void TSelect_Form::Select_CBClickCheck()
{
    const int r = Select_CB->ItemIndex();
    if (r < 0)
        return;
    if (eturan_flag) {
        // The archive is not written: the box goes back to what it showed.
        Alog->msglb_log(QStringLiteral("削除分閲覧中です!"));
        Select_CB->SetChecked(r, !Select_CB->Checked(r));
        return;
    }
    // A mark that could not be written is not shown either, nor one of a record that is gone.
    const bool checked = Select_CB->Checked(r);
    requirements::Outcome ticked;
    try {
        ticked = requirements::Tick(data_file, select_tbl[r + 1][0], checked);
    } catch (...) {
        Select_CB->SetChecked(r, !checked);
        throw;
    }
    if (ticked.result != records::Outcome::Written)
        Select_CB->SetChecked(r, !checked);
    if (!ticked.log.isEmpty())
        Alog->msglb_log(ticked.log);
    if (ticked.next != 0)
        addStored(ticked.nextRecord);
    if (ticked.nextFailed)
        std::rethrow_exception(ticked.nextFailed);
}

// A requirement stored since the listing is added at its end when the listing takes it: the rows shown stay where
// they are, whatever the order.
void TSelect_Form::addStored(const QByteArray &record)
{
    if (!lastListing || lastListing->file != data_file)
        return;
    std::vector<ListedRow> found;
    records::NamingFile(data_file, QByteArrayView(),
                        [&] { ListByRule(record, kugiri_len, lastListing->rule, os::Now().date(), found); });
    for (ListedRow &row : found)
        row.at = -1; // a place in the record alone, not in the file
    if (!found.empty())
        showRows(found);
}

void TSelect_Form::chooseCurrentRow()
{
    Rep_ix = Select_CB->ItemIndex();
    Rep_No = select_tbl[Rep_ix + 1][0];
}

void TSelect_Form::Select_CBMouseUp(const ui::MouseArgs &)
{
    if (Select_CB->ItemIndex() < 0)
        return;
    chooseCurrentRow();
    if (only_cb->isChecked())
        only_update(Rep_No);
    else
        Input_Form->Data_Get(Rep_No);
}

void TSelect_Form::Select_CBKeyUp(int)
{
    if (Select_CB->ItemIndex() < 0)
        return;
    Alog->msglb_log(QStringLiteral("CB keyup"));
    chooseCurrentRow();
    Input_Form->Data_Get(Rep_No);
}

void TSelect_Form::only_update(int N) { Alog->msglb_log(requirements::Retag(data_file, N, check_str).log); }

void TSelect_Form::only_cbClick()
{
    if (!only_cb->isChecked())
        return; // the next tick stops the timer
    // The mode works on the file in use: its form is loaded now (and held for the re-tags that follow); one
    // that cannot be read is reported now, and the timer is not started.
    records::DataFile(data_file, kugiri_len).form();
    Timer1->SetEnabled(true);
}

// Every tag change is written at once, straight into its record (only_update), so a tick has nothing to
// write: the timer runs from the window's creation and from each switch into the mode, and its first tick
// with the mode off stops it.
void TSelect_Form::Timer1Timer()
{
    if (!only_cb->isChecked())
        Timer1->SetEnabled(false);
}
