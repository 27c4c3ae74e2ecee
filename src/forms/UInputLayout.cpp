/*
 * Builds the input window in one pass and answers the pointer with hints. The constructor creates
 * the controls at fixed pixel places, fills the two combo boxes, then sets fonts, tab order and
 * resize behaviour, and connects the signals last, when every control exists. Font_Set later
 * replaces the designed font of the two text fields with the user's. The mouse-move handlers share
 * msg_lbl: the buttons' handlers write it depending on Rep_No, and the form's own handler empties
 * it.
 */
#include "UInput.h"
#include "UMain.h"

#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/DateEdit.h"
#include "ui/Edit.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Memo.h"

// The input window's controls: their places, designed fonts, tab order and connections, and the hints that they
// show. What the window does is in UInput.cpp.

namespace {

// The reminder choices: minutes before the due time, and how the choice reads.
const std::pair<int, const char16_t *> remindChoices[] = {
    {0, u"期限の時刻"}, {5, u"5分前"},     {10, u"10分前"},  {15, u"15分前"},  {30, u"30分前"},
    {60, u"1時間前"},   {120, u"2時間前"}, {1440, u"1日前"}, {2880, u"2日前"}, {10080, u"1週間前"}};

} // namespace

// The designed window was 388 x 268; the date fields take a band of 56 pixels below the hint label, and every
// designed control keeps its place and size.
TInput_Form::TInput_Form() : ui::Form(QStringLiteral("要件入力"), 388, 324)
{
    // The form is the parent of every control and deletes them with itself, so the raw pointers
    // need no cleanup.
    Label1 = new ui::Label(QStringLiteral("要件"), this);
    Label1->setGeometry(8, 16, 22, 14);
    Label2 = new ui::Label(QStringLiteral("詳細"), this);
    Label2->setGeometry(12, 62, 22, 14);
    youken_in = new ui::Edit(this);
    youken_in->setGeometry(8, 35, 372, 22);
    // An edit field carries no caption of its own, so a screen reader is given the label's text.
    youken_in->setAccessibleName(QStringLiteral("要件"));
    Memo1 = new ui::Memo(this);
    Memo1->setGeometry(8, 81, 372, 160);
    Memo1->setAccessibleName(QStringLiteral("詳細"));
    Memo1->setPlainText(QStringLiteral("Memo1"));
    add_rep_btn = new ui::Button(QStringLiteral("追加/変更"), this);
    add_rep_btn->setGeometry(315, 8, 65, 23);
    clear_btn = new ui::Button(QStringLiteral("クリア"), this);
    clear_btn->setGeometry(228, 8, 61, 23);
    msg_lbl = new ui::HintLabel(QStringLiteral("Meiryo UI"), this);
    msg_lbl->setGeometry(8, 247, 372, 14);
    // Controls of one row share a centre line, not a top: the box at 268, 18 high, and the date at
    // 266, 22 high, are both centred on 277.
    due_cb = new ui::CheckBox(QStringLiteral("期限"), this);
    due_cb->setGeometry(8, 268, 50, 18);
    due_in = new ui::DateEdit(this);
    due_in->setGeometry(60, 266, 104, 22);
    due_in->setAccessibleName(QStringLiteral("期限の日付"));
    time_cb = new ui::CheckBox(QStringLiteral("時刻"), this);
    time_cb->setGeometry(172, 268, 50, 18);
    time_in = new ui::TimeEdit(this);
    time_in->setGeometry(224, 266, 64, 22);
    time_in->setAccessibleName(QStringLiteral("期限の時刻"));
    Label3 = new ui::Label(QStringLiteral("繰り返し"), this);
    Label3->setGeometry(8, 298, 50, 14);
    repeat_in = new ui::ComboBox(this);
    repeat_in->setGeometry(60, 294, 104, 22);
    repeat_in->setAccessibleName(QStringLiteral("繰り返し"));
    // The second argument is the row's data: empty text for none, and for the other rows the rule
    // text itself.
    repeat_in->addItem(QStringLiteral("なし"), QString());
    for (const QString &rule : dates::RuleChoices())
        repeat_in->addItem(rule, rule);
    Label4 = new ui::Label(QStringLiteral("通知"), this);
    Label4->setGeometry(172, 298, 50, 14);
    remind_in = new ui::ComboBox(this);
    remind_in->setGeometry(224, 294, 104, 22);
    remind_in->setAccessibleName(QStringLiteral("通知"));
    remind_in->addItem(QStringLiteral("なし"), QString());
    // The data is the minutes as decimal text, so 1日前 carries "1440" (24 x 60). The row for the
    // due time itself carries "0", which stays distinct from the empty text of none.
    for (const auto &[minutes, text] : remindChoices)
        remind_in->addItem(QString::fromUtf16(text), QString::number(minutes));
    // msg_lbl is left out because it got its own face when it was created.
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, Label2, youken_in, Memo1, add_rep_btn, clear_btn, due_cb,
                                                       due_in, time_cb, time_in, Label3, repeat_in, Label4, remind_in})
        w->setFont(ui::ControlFont());
    // Tab goes in reading order: the two buttons at the top, then the title and the details; the window
    // starts with the title.
    setTabOrder(clear_btn, add_rep_btn);
    // Each pair begins with the control that ended the pair before. Qt places the second widget
    // directly after the first, so a new control must be linked in at its place in this chain.
    setTabOrder(add_rep_btn, youken_in);
    setTabOrder(youken_in, Memo1);
    setTabOrder(Memo1, due_cb);
    setTabOrder(due_cb, due_in);
    setTabOrder(due_in, time_cb);
    setTabOrder(time_cb, time_in);
    setTabOrder(time_in, repeat_in);
    setTabOrder(repeat_in, remind_in);
    youken_in->setFocus();
    WidenWithWindow(youken_in);
    GrowWithWindow(Memo1);
    // These all stand below Memo1, which ends at 241 and takes the extra height; a control added
    // there belongs in this list too.
    for (QWidget *w : std::initializer_list<QWidget *>{msg_lbl, due_cb, due_in, time_cb, time_in, Label3, repeat_in,
                                                       Label4, remind_in})
        KeepAtBottom(w);
    // An empty header has no date fields, so all of them start as none. The combo boxes must be
    // filled by now, and the click handlers are not connected yet.
    showDates({});

    connect(this, &ui::Form::created, this, &TInput_Form::FormCreate);
    connect(this, &ui::Form::mouseMoved, this, &TInput_Form::FormMouseMove);
    connect(add_rep_btn, &ui::Button::mouseDown, this, &TInput_Form::add_rep_btnMouseDown);
    connect(clear_btn, &ui::Button::mouseDown, this, &TInput_Form::clear_btnMouseDown);
    connect(add_rep_btn, &ui::Button::mouseMove, this, &TInput_Form::add_rep_btnMouseMove);
    connect(clear_btn, &ui::Button::mouseMove, this, &TInput_Form::clear_btnMouseMove);
    connect(add_rep_btn, &ui::Button::mouseUp, this, &TInput_Form::add_rep_btnMouseUp);
    connect(clear_btn, &ui::Button::mouseUp, this, &TInput_Form::clear_btnMouseUp);
    connect(due_cb, &ui::CheckBox::click, this, &TInput_Form::due_cbClick);
    connect(time_cb, &ui::CheckBox::click, this, &TInput_Form::time_cbClick);
}

// Name and size are set separately, so a chosen size applies even with an empty Font_name.
// Font_pixels() turns a Font_size of 0 into the designed height, which lets the fields return to
// it.
void TInput_Form::Font_Set()
{
    ui::SetFontName(youken_in, Font_name);
    ui::SetFontName(Memo1, Font_name);
    ui::SetFontSize(youken_in, Font_pixels());
    ui::SetFontSize(Memo1, Font_pixels());
}

void TInput_Form::FormMouseMove(const ui::MouseArgs &) { msg_lbl->clear(); }

void TInput_Form::add_rep_btnMouseMove(const ui::MouseArgs &)
{
    // With Rep_No 0 the label is not touched, so a hint already there stays until FormMouseMove
    // clears it.
    if (Rep_No != 0)
        msg_lbl->setText(QStringLiteral("右ボタン→変更"));
}

void TInput_Form::clear_btnMouseMove(const ui::MouseArgs &)
{
    // One text covers both deleting and restoring, since the record's marks are not looked at
    // here.
    if (Rep_No != 0)
        msg_lbl->setText(QStringLiteral("右ボタン→要件削除/復活"));
}
