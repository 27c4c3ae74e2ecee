#include "UInput.h"
#include "DataFileRecords.h"
#include "UAlog.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/DateEdit.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/Memo.h"

#include <optional>

TInput_Form *Input_Form = nullptr;
bool delM_flag = false;
QDateTime Date_now;

namespace {

QStringList Data_SL;
ui::ShiftState shift_1;
// The date fields as the controls showed them for that requirement: a field the user left as shown is kept as
// the file holds it (a value that does not read included).
QStringList shown_dates{QString(), QString(), QString()};

// Selects the choice whose value is text, adding it (as shown) when the list has none.
void choose(ui::ComboBox *box, const QString &text, const QString &shown)
{
    int i = box->findData(text);
    if (i < 0) {
        box->addItem(shown, text);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

void UInput_Reset()
{
    Input_Form = nullptr;
    Data_SL.clear();
    shift_1 = {};
    Date_now = {};
    delM_flag = false;
    shown_dates = QStringList{QString(), QString(), QString()};
}

void TInput_Form::due_cbClick()
{
    // A due set anew starts today, at the next full hour when a time is asked.
    if (due_cb->isChecked() && !due_in->isEnabled())
        due_in->setDate(os::Now().date());
    due_in->setEnabled(due_cb->isChecked() && youken_in->isEnabled());
    time_cb->setEnabled(due_cb->isChecked() && youken_in->isEnabled());
    time_cbClick();
}

void TInput_Form::time_cbClick()
{
    if (time_cb->isChecked() && time_cb->isEnabled() && !time_in->isEnabled())
        time_in->setTime(QTime(os::Now().time().hour(), 0).addSecs(3600));
    time_in->setEnabled(time_cb->isChecked() && time_cb->isEnabled());
}

QStringList TInput_Form::Dates_Texts() const
{
    QString due;
    if (due_cb->isChecked())
        due =
            dates::DueText({due_in->date(), time_cb->isChecked()
                                                ? std::optional(QTime(time_in->time().hour(), time_in->time().minute()))
                                                : std::nullopt});
    return {due, repeat_in->currentData().toString(), remind_in->currentData().toString()};
}

void TInput_Form::showDates(QByteArrayView header)
{
    const dates::Fields f = dates::ReadHeader(header);
    {
        const QSignalBlocker b1(due_cb), b2(time_cb);
        due_cb->setChecked(f.due.has_value());
        time_cb->setChecked(f.due && f.due->time);
        due_in->setEnabled(false);
        time_in->setEnabled(false);
        due_in->setDate(f.due ? f.due->date : due_in->minimumDate());
        if (f.due && f.due->time)
            time_in->setTime(*f.due->time);
    }
    due_in->setEnabled(due_cb->isChecked() && youken_in->isEnabled());
    time_cb->setEnabled(due_cb->isChecked() && youken_in->isEnabled());
    time_in->setEnabled(time_cb->isChecked() && time_cb->isEnabled());
    choose(repeat_in, f.repeat ? dates::RuleText(*f.repeat) : QString(),
           f.repeat ? dates::RuleText(*f.repeat) : QString());
    choose(remind_in, f.remind ? QString::number(*f.remind) : QString(),
           f.remind ? QStringLiteral("%1分前").arg(*f.remind) : QString());
}

void TInput_Form::FormCreate()
{
    Data_SL.clear();
    // A damaged counter (read when the main window found the files) is reported and keeps new requirements from
    // being numbered; the window still takes its place and shows itself.
    if (!Youken_damage.isEmpty())
        ui::ShowMessageLater(Youken_damage);

    move(form_xy[input_xy][xa], form_xy[input_xy][ya]);
    Font_Set();
    Memo1->Clear();
    Date_now = os::Now();
    show();
}

void TInput_Form::Fields_Clear()
{
    youken_in->clear();
    Memo1->Clear();
    showDates({}); // what the requirement showed stays what a change compares with
}

void TInput_Form::Fields_Disable()
{
    youken_in->setEnabled(false);
    Memo1->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{due_cb, due_in, time_cb, time_in, repeat_in, remind_in})
        w->setEnabled(false);
}

void TInput_Form::add_rep_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TInput_Form::clear_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }

records::Outcome TInput_Form::Data_put(int No_1, const QString &file_1, const QStringList &SL1, records::Put mode)
{
    return requirements::Put(file_1, No_1, SL1, check_str, mode).result;
}

records::Marks TInput_Form::Data_checked(int No_1, int check_1, int del_1)
{
    delM_flag = false;
    const records::Marks marks = requirements::Mark(data_file, No_1, check_1, del_1);
    delM_flag = marks.delM_flag;
    return marks;
}

void TInput_Form::Data_Get(int No_1)
{
    Reveal(); // a clicked row is shown here, in a window the user closed too
    const auto found = requirements::Show(data_file, No_1, Date_now);
    if (found) {
        showDates(found->header);
        shown_dates = Dates_Texts();
        if (const QString bad = dates::ReadHeader(found->header).bad; !bad.isEmpty())
            SayBadDates(No_1, bad);
        youken_in->setText(found->title);
        Memo1->setPlainText(found->details.join(QLatin1Char('\n')));
        if (!found->tag.isEmpty())
            Main_Form->check_on_data(found->tag);
    }
    QString label = QStringLiteral("No:") + os::IntToStr(No_1);
    if (found && !found->days.isEmpty())
        label += QLatin1Char(' ') + found->days + QStringLiteral("日経過");
    msg_lbl->setText(label);
}

void TInput_Form::Reshow()
{
    // Only a requirement that is still the chosen one is shown again: after a listing (the right click that
    // opens the item list's menu lists too) nothing is chosen, and fields showing a requirement would then
    // take a store for a new one.
    const int shown = requirements::Shown();
    if (shown == 0 || Rep_No != shown || requirements::ShownStands(data_file, Date_now))
        return;
    Data_Get(shown);
}

void TInput_Form::add_rep_btnMouseUp(const ui::MouseArgs &)
{
    if (eturan_flag)
        return;
    Select_Form->TagUpdate_End();
    const QString title = youken_in->text();
    if (title.isEmpty())
        return Alog->msglb_log(QStringLiteral("要件を入力して下さい"));
    Data_SL.clear();
    Data_SL << title << Memo1->Lines();
    // A text the code page cannot hold is the user's to mend, not a failure: it is said in this window's
    // log like every other refusal here, before a number is handed out, and the text stays in its field.
    try {
        os::EncodeLines(Data_SL);
    } catch (const os::EncodingError &e) {
        return Alog->msglb_log(e.message());
    }
    // A line that begins with the record separator would be read back as the header of another record.
    const QString separator = QString::fromLatin1(records::separator).left(kugiri_len);
    for (const QString &line : Data_SL)
        if (line.startsWith(separator))
            return Alog->msglb_log(QStringLiteral("行頭が ") + separator +
                                   QStringLiteral(" の行は保存できません (要件の区切りと見分けがつかなくなります)"));

    const bool change = shift_1.right;
    if (change && Rep_No == 0)
        return Alog->msglb_log(QStringLiteral("変更項目が選択されていない"));
    if (!change && !Youken_damage.isEmpty())
        return Alog->msglb_log(QString(Youken_damage).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (!change)
        Rep_No = 0;
    // The date fields: a new requirement gets what the controls say; a change writes only the fields the user
    // changed since a requirement was last shown (or the fields emptied), so that a value that does not read,
    // or one the user never saw, stays as the file holds it.
    const QStringList datesNow = Dates_Texts();
    dates::Edit datesEdit;
    std::optional<QString> *datesFields[] = {&datesEdit.due, &datesEdit.repeat, &datesEdit.remind};
    for (int i = 0; i < 3; ++i)
        if (!change || datesNow[i] != shown_dates[i])
            *datesFields[i] = datesNow[i];
    // A change over lines another writer changed since they were shown, or of a record that is gone, writes
    // nothing: the text stays here.
    const requirements::Outcome stored = requirements::Store(data_file, Rep_No, Data_SL, check_str, datesEdit);
    if (stored.result == records::Outcome::Written)
        Select_Form->Select_Add(stored.number, 0, title);
    Alog->msglb_log(stored.log);
    if (stored.result != records::Outcome::Written)
        return;
    if (!stored.datesRefused.isEmpty())
        Alog->msglb_log(QStringLiteral("要件 No:%1: ").arg(stored.number) + stored.datesRefused);
    else if (change)
        shown_dates = datesNow;
}

void TInput_Form::clear_btnMouseUp(const ui::MouseArgs &)
{
    if (Rep_No == 0 || !shift_1.right)
        return Fields_Clear();
    if (eturan_flag)
        return;
    const requirements::Outcome marked = requirements::DeleteOrRestore(data_file, Rep_No);
    delM_flag = marked.deleted;
    Alog->msglb_log(marked.log);
    if (marked.result == records::Outcome::Written)
        Select_Form->Select_Add(Rep_No, delM_flag ? 1 : 0, youken_in->text());
}
