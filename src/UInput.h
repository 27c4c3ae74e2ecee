#pragma once
// Input window: shows, stores, deletes and restores one requirement.

#include "ClassU.h"

#include "ui/Form.h"

#include <QDateTime>
#include <QStringList>

namespace ui {
class Button;
class Edit;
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
    ui::Label *msg_lbl;

    void FormCreate();
    void FormActivate();
    void FormMouseMove(const ui::MouseArgs &args);
};

extern TInput_Form *Input_Form;
// The last requirement number handed out.
extern int youken_No;
// What is wrong with the requirement counter in the settings file, empty when nothing is.
extern QString Youken_damage;

void UInput_Reset();
