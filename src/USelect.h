#pragma once
// Selection window: the requirements of the data file in use that match the search the main window set.

#include "ClassU.h"

#include "ui/Form.h"

#include <QStringList>

namespace ui {
class CheckBox;
class CheckListBox;
class Label;
class Timer;
} // namespace ui

class TSelect_Form : public ui::Form {
    Q_OBJECT
public:
    TSelect_Form();

    ui::CheckListBox *Select_CB;
    ui::CheckBox *only_cb;
    ui::Label *msg_lbl;
    ui::Timer *Timer1;

    void FormCreate();
    void FormMouseMove(const ui::MouseArgs &args);
};

extern TSelect_Form *Select_Form;

void USelect_Reset();
