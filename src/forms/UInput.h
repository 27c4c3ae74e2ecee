#pragma once
// Input window: shows, stores, deletes and restores one requirement.

#include "DataFileRecords.h"
#include "Dates.h"

#include "ui/Form.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace ui {
class Button;
class CheckBox;
class ComboBox;
class DateEdit;
class Edit;
class TimeEdit;
class HintLabel;
class Label;
class Memo;
} // namespace ui

class TInput_Form : public ui::Form {
    Q_OBJECT
public:
    TInput_Form();

    ui::Label *Label1;
    ui::Label *Label2;
    ui::Edit *youken_in;
    ui::Memo *Memo1;
    ui::Button *add_rep_btn;
    ui::Button *clear_btn;
    ui::HintLabel *msg_lbl;
    // Below the designed controls: the due date (checked: a date, and a time when that is checked too), the
    // repeat rule and the reminder (Dates.h), written into the header's fields 6 to 8 by a store.
    ui::CheckBox *due_cb;
    ui::DateEdit *due_in;
    ui::CheckBox *time_cb;
    ui::TimeEdit *time_in;
    ui::Label *Label3;
    ui::ComboBox *repeat_in;
    ui::Label *Label4;
    ui::ComboBox *remind_in;

    // Record operations on the data file in use (the rules are in DataFileRecords): store a requirement
    // with check_str as its tag line (false when mode refused it); set its marks (whether the record was
    // found, and delM_flag, which is also left in the shared flag); show it. A new requirement (mode Add or
    // Next) has its number handed out (the counter saved) only once its record is written out beside the data
    // file, just before it replaces it: a refused store hands out no number. numbered gets the number stored.
    // A step given what was seen of the lines it overwrites (seenLines, seen) is refused when they changed
    // since (DataFileRecords.h).
    // dates says what the store does to the header's date fields (Dates.h): none are touched by default.
    records::Outcome Data_put(int No_1, const QString &file_1, const QStringList &SL1, records::Put mode,
                              const std::optional<QByteArray> &seenLines = std::nullopt, int *numbered = nullptr,
                              const dates::Edit &datesEdit = {});
    // Stores a new requirement in the data file in use with the tag line tag and the header header makes of the
    // new one (a repeat's next occurrence): its number handed out as a store's is; gives the number.
    int Data_putNew(const QString &tag, const QStringList &SL1,
                    const std::function<QByteArray(QByteArrayView)> &header);
    records::Marks Data_checked(int No_1, int check_1, int del_1,
                                const std::optional<records::MarksSeen> &seen = std::nullopt);
    void Data_Get(int No_1);

    // Shows the requirement shown again when its text in the file is no longer the text shown (an undo or a
    // restore changed it, or took it away); text typed over an unchanged requirement stays.
    void Reshow();
    // Empties the title field and the details area, and sets the date fields to none.
    void Fields_Clear();
    // The three date fields as the controls give them (the texts of Dates.h, empty for none).
    QStringList Dates_Texts() const;
    // The archive is browsed from now on: the fields take no typing.
    void Fields_Disable();
    // Sets the face of the title field and the details area to Font_name; an empty name leaves the designed
    // fonts (the labels and buttons keep theirs).
    void Font_Set();

    void FormCreate();
    void FormMouseMove(const ui::MouseArgs &args);
    void add_rep_btnMouseDown(const ui::MouseArgs &args);
    void clear_btnMouseDown(const ui::MouseArgs &args);
    void add_rep_btnMouseMove(const ui::MouseArgs &args);
    void clear_btnMouseMove(const ui::MouseArgs &args);
    void add_rep_btnMouseUp(const ui::MouseArgs &args);
    void clear_btnMouseUp(const ui::MouseArgs &args);
    void due_cbClick();
    void time_cbClick();

private:
    // Shows the date fields of a header; a field that does not read shows as none, and is kept by a store
    // unless the user sets it.
    void showDates(QByteArrayView header);
    int nextNumber();
    void saveCounter(int number);
};

extern TInput_Form *Input_Form;
// The last requirement number handed out.
extern int youken_No;
// Result of the last Data_checked: a record was found and was not deleted before.
extern bool delM_flag;
// The moment the input window was created: the reference point of the elapsed days.
extern QDateTime Date_now;
// What is wrong with the requirement counter in the settings file, empty when nothing is.
extern QString Youken_damage;

void UInput_Reset();

// The log line for requirement No_1 when the data file no longer holds it (another writer removed it, or a
// store of another requirement purged it after its deletion): nothing was written.
QString RecordGone(int No_1);
// The log line for requirement No_1 when the lines a step would overwrite changed since they were listed
// or shown: nothing was written.
QString RecordChanged(int No_1);
// After this program's own step on requirement No_1 (its marks set, its tag line written): what the windows
// hold of it as seen is brought up to date, so that the next step on it goes through.
void NoteStep(int No_1, const std::optional<records::MarksSeen> &marks, const std::optional<QByteArray> &tagLine);
