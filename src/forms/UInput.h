#pragma once
// Input window: shows, stores, deletes and restores one requirement.

#include "DataFileRecords.h"
#include "Dates.h"
#include "Requirements.h"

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

    // The record operations, through the one door of every requirement write (Requirements.h): store a
    // requirement with check_str as its tag line into file_1 (a new one, mode Add or Next, has the counter saved
    // with its number before it is written); set its marks in the data file in use (delM_flag, the record found
    // and not deleted before, is also left in the shared flag); show it.
    records::Outcome Data_put(int No_1, const QString &file_1, const QStringList &SL1, records::Put mode);
    records::Marks Data_checked(int No_1, int check_1, int del_1);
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
    // Sets the date controls to the fields of a header; a field that does not read shows as none, and is kept by
    // a store unless the user sets it.
    void showDates(QByteArrayView header);
};

extern TInput_Form *Input_Form;
// Result of the last Data_checked: a record was found and was not deleted before.
extern bool delM_flag;
// The moment the input window was created: the reference point of the elapsed days.
extern QDateTime Date_now;

void UInput_Reset();
