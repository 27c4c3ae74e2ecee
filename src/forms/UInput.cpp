#include "UInput.h"
#include "DataFileRecords.h"
#include "History.h"
#include "UAlog.h"
#include "UAlogIni.h"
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
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Memo.h"

#include <limits>
#include <optional>

TInput_Form *Input_Form = nullptr;
int youken_No = 0;
bool delM_flag = false;
QDateTime Date_now;
QString Youken_damage;

namespace {

QStringList w_SL;
QStringList Data_SL;
ui::ShiftState shift_1;
// The requirement shown, with its marks and lines (tag line, title, details) as they read in the file then,
// or as this program's own steps wrote them since: a step is written only over what the user saw.
int shown_No = 0;
records::MarksSeen shown_marks{};
QByteArray shown_lines;
QByteArray shown_header;
// The date fields as the controls showed them for that requirement: a field the user left as shown is kept as
// the file holds it (a value that does not read included).
QStringList shown_dates{QString(), QString(), QString()};
QString datesRefused; // why the last store could not write its date fields, empty when it could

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

// The last requirement number in the settings file (0 when none is written), or nothing when its first line
// is no number, with the message in damage: no requirement is numbered until the file is mended.
std::optional<int> readYoukenNo(QString &damage)
{
    w_SL.clear();
    ini_get(QStringLiteral("Youken_No"), Kanri_file, w_SL);
    if (w_SL.isEmpty())
        return 0;
    if (const auto n = os::TryStrToInt(w_SL[0]))
        return n;
    damage = QStringLiteral("設定ファイル %1 の [Youken_No] 1 行目: %2\n"
                            "このファイルを直すまで、要件は追加できません。")
                 .arg(os::NativePath(Kanri_file), os::NotIntegerReason(w_SL[0]));
    return std::nullopt;
}

} // namespace

void UInput_Reset()
{
    Input_Form = nullptr;
    youken_No = 0;
    Youken_damage.clear();
    w_SL.clear();
    Data_SL.clear();
    shift_1 = {};
    Date_now = {};
    delM_flag = false;
    shown_No = 0;
    shown_lines.clear();
    shown_header.clear();
    shown_dates = QStringList{QString(), QString(), QString()};
}

QString RecordGone(int No_1)
{
    // The file in use: the archive while it is browsed.
    return QStringLiteral("要件 No:%1 は %2 にありません (他のプログラムで削除されたか、削除済みの要件が"
                          "他の要件の登録で消えました)。何も書き込んでいません。一覧を更新してください")
        .arg(No_1)
        .arg(os::NativePath(data_file));
}

QString RecordChanged(int No_1)
{
    return QStringLiteral("要件 No:%1 は表示した後に他のプログラムで書き換えられました。何も書き込んでいません。"
                          "一覧から選び直して内容を確かめてから、もう一度操作してください")
        .arg(No_1);
}

void NoteStep(int No_1, const std::optional<records::MarksSeen> &marks, const std::optional<QByteArray> &tagLine)
{
    if (No_1 == shown_No && marks)
        shown_marks = *marks;
    if (No_1 == shown_No && tagLine) {
        const qsizetype end = shown_lines.indexOf('\n');
        shown_lines = *tagLine + (end < 0 ? QByteArray() : shown_lines.sliced(end + 1));
    }
    if (Select_Form)
        Select_Form->noteStep(No_1, marks, tagLine);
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
    shown_dates = Dates_Texts();
}

void TInput_Form::FormCreate()
{
    w_SL.clear();
    Data_SL.clear();

    // A damaged counter is reported and keeps new requirements from being numbered; the window still
    // takes its place and shows itself.
    const auto counter = readYoukenNo(Youken_damage);
    youken_No = counter.value_or(0);
    if (!counter)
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
    const QStringList shown = shown_dates; // what the requirement showed stays what a change compares with
    showDates({});
    shown_dates = shown;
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

records::Outcome TInput_Form::Data_put(int No_1, const QString &file_1, const QStringList &SL1, records::Put mode,
                                       const std::optional<QByteArray> &seenLines, int *numbered,
                                       const dates::Edit &datesEdit)
{
    int number = No_1;
    QByteArray header;
    datesRefused.clear();
    const records::Outcome outcome = records::Data_put(
        No_1, file_1, SL1, check_str, kugiri_len, mode,
        [&] {
            if (mode != records::Put::Replace)
                saveCounter(number);
        },
        seenLines, &number,
        datesEdit.empty() ? std::function<QByteArray(QByteArrayView)>() : [&](QByteArrayView h) {
            datesRefused = dates::WhyNotDated(h, datesEdit);
            return header = dates::Apply(h, datesEdit);
        });
    if (numbered)
        *numbered = number;
    if (outcome == records::Outcome::Written) {
        if (number == shown_No) {
            shown_lines = os::Encode(check_str) + "\r\n" + os::EncodeLines(SL1);
            if (!header.isEmpty())
                shown_header = header;
        }
        NoteStep(number, std::nullopt, os::Encode(check_str) + "\r\n");
    }
    return outcome;
}

records::Marks TInput_Form::Data_checked(int No_1, int check_1, int del_1,
                                         const std::optional<records::MarksSeen> &seen)
{
    delM_flag = false;
    const records::Marks marks = records::Data_checked(data_file, No_1, check_1, del_1, kugiri_len, seen);
    delM_flag = marks.delM_flag;
    if (marks.found && !marks.changed)
        NoteStep(No_1, marks.now, std::nullopt);
    return marks;
}

void TInput_Form::Data_Get(int No_1)
{
    Reveal(); // a clicked row is shown here, in a window the user closed too
    const auto found = records::ReadRecord(No_1, data_file, Date_now, kugiri_len);
    shown_No = found ? No_1 : 0;
    shown_lines.clear();
    shown_header.clear();
    if (found) {
        shown_marks = found->marks;
        shown_lines = found->lines;
        shown_header = found->header;
        showDates(found->header);
        if (const QString bad = dates::ReadHeader(found->header).bad; !bad.isEmpty())
            SayBadDates(No_1, bad);
        youken_in->setText(found->title);
        Memo1->setPlainText(found->details.join(QLatin1Char('\n')));
        // In the tag-update mode the checks are the items the next clicked row gets: a requirement shown by a
        // key or by an undo leaves them as the user set them.
        if (!found->tag.isEmpty() && !Select_Form->TagUpdating())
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
    if (shown_No == 0 || Rep_No != shown_No)
        return;
    const auto now = records::ReadRecord(shown_No, data_file, Date_now, kugiri_len);
    if (now && now->lines == shown_lines && now->marks == shown_marks && now->header == shown_header)
        return;
    Data_Get(shown_No);
}

namespace {

QString numbersUsedUp()
{
    return QStringLiteral("要件番号が上限の %1 に達したため、これ以上要件を登録できません。")
        .arg(std::numeric_limits<int>::max());
}

} // namespace

// The least number a new requirement may take: above the counter and every number in the archive as they are
// now, not as they were at the start. The store itself goes above every number of the data file as it writes
// it (Put::Next). Another writer (a file-sync tool bringing another machine's stores, an editor, a settings
// file replaced while the data files remain) may have added records since, and a new requirement never takes
// an existing number; past the largest number none is handed out.
int TInput_Form::nextNumber()
{
    QString damage;
    const auto counter = readYoukenNo(damage);
    if (!counter)
        throw os::Error(damage);
    youken_No = std::max({youken_No, *counter, records::HighestNumber(delete_file, kugiri_len)});
    if (youken_No == std::numeric_limits<int>::max())
        throw os::Error(numbersUsedUp());
    return youken_No + 1;
}

int TInput_Form::Data_putNew(const QString &tag, const QStringList &SL1,
                             const std::function<QByteArray(QByteArrayView)> &header)
{
    if (!Youken_damage.isEmpty())
        throw os::Error(Youken_damage);
    const int least = nextNumber();
    int number = least;
    if (records::Data_put(
            least, data_file, SL1, tag, kugiri_len, records::Put::Next, [&] { saveCounter(number); }, std::nullopt,
            &number, header) != records::Outcome::Written)
        throw os::Error(numbersUsedUp());
    return number;
}

// Saves the counter with the number handed out, before the requirement that has it is stored: a store cut
// short leaves a gap in the numbers, never a number twice.
void TInput_Form::saveCounter(int number)
{
    w_SL.clear();
    w_SL << os::IntToStr(number);
    // The counter is never taken back: a number handed out stays handed out, whatever is undone.
    const history::Unrecorded counter;
    ini_put(QStringLiteral("Youken_No"), Kanri_file, w_SL);
    youken_No = number;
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
    const int least = change ? Rep_No : nextNumber();
    const auto saying = [&](int number) {
        return (change ? QStringLiteral("要件を変更-") : QStringLiteral("要件を登録:")) + os::IntToStr(number) +
               QStringLiteral("件目");
    };
    // The date fields: a new requirement gets what the controls say; a change writes only the fields the user
    // changed since a requirement was last shown (or the fields emptied), so that a value that does not read,
    // or one the user never saw, stays as the file holds it.
    const QStringList datesNow = Dates_Texts();
    dates::Edit datesEdit;
    std::optional<QString> *datesFields[] = {&datesEdit.due, &datesEdit.repeat, &datesEdit.remind};
    for (int i = 0; i < 3; ++i)
        if (!change || datesNow[i] != shown_dates[i])
            *datesFields[i] = datesNow[i];
    history::Step step(saying(least));
    // Another writer (an editor, a sync tool) may have changed the lines of the requirement since it was
    // shown (its text, or its tag line): the change would write over theirs unseen, so nothing is written and
    // the text stays here. So it does when the record is gone.
    const std::optional<QByteArray> seen = change && least == shown_No ? std::optional(shown_lines) : std::nullopt;
    int number = least;
    switch (Data_put(least, data_file, Data_SL, change ? records::Put::Replace : records::Put::Next, seen, &number,
                     datesEdit)) {
    case records::Outcome::Written:
        break;
    case records::Outcome::Changed:
        return Alog->msglb_log(RecordChanged(number));
    case records::Outcome::Refused:
        if (!change) // a new one is refused only when the data file holds the largest number
            throw os::Error(numbersUsedUp());
        return Alog->msglb_log(RecordGone(number));
    }
    const QString said = saying(number);
    step.setMessage(said);
    Select_Form->Select_Add(number, 0, title);
    Alog->msglb_log(said);
    if (!datesRefused.isEmpty())
        Alog->msglb_log(QStringLiteral("要件 No:%1: ").arg(number) + datesRefused);
    else if (change)
        shown_dates = datesNow;
}

void TInput_Form::clear_btnMouseUp(const ui::MouseArgs &)
{
    if (Rep_No == 0 || !shift_1.right)
        return Fields_Clear();
    if (eturan_flag)
        return;
    history::Step step(QStringLiteral("要件を削除/復活"));
    const records::Marks marks =
        Data_checked(Rep_No, 0, 1, Rep_No == shown_No ? std::optional(shown_marks) : std::nullopt);
    if (!marks.found)
        return Alog->msglb_log(RecordGone(Rep_No));
    if (marks.changed)
        return Alog->msglb_log(RecordChanged(Rep_No));
    const QString said = (delM_flag ? QStringLiteral("要件を削除>") : QStringLiteral("要件を復活%")) +
                         os::IntToStr(Rep_No) + QStringLiteral("件目");
    step.setMessage(said);
    Alog->msglb_log(said);
    Select_Form->Select_Add(Rep_No, delM_flag ? 1 : 0, youken_in->text());
}
