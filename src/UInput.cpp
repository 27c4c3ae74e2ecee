/*
 * Builds the requirement input window, restores its place and fonts, and loads the requirement
 * counter from the settings file. The constructor lays out the widgets and connects the form's
 * signals, so the settings are read when created is emitted, not during construction. Storing and
 * marking records is handed to global functions, with delM_flag keeping the result of the last
 * marking.
 */
#include "UInput.h"
#include "UAlog.h"
#include "UAlogIni.h"
#include "UInputRecords.h"
#include "UMain.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Memo.h"

TInput_Form *Input_Form = nullptr;
int youken_No = 0;
bool delM_flag = false;
QDateTime Date_now;
QString Youken_damage;

namespace {

QStringList w_SL;
QStringList Data_SL;
Tcsv csv1;
ui::ShiftState shift_1;

QFont controlFont() { return ui::DesignFont(QStringLiteral("Meiryo UI"), 11); }

} // namespace

// Drops the pointer without deleting the form, and returns the file's shared state to its starting
// values.
void UInput_Reset()
{
    Input_Form = nullptr;
    youken_No = 0;
    Youken_damage.clear();
    w_SL.clear();
    Data_SL.clear();
    csv1 = Tcsv();
    shift_1 = {};
    Date_now = {};
    delM_flag = false;
}

TInput_Form::TInput_Form() : ui::Form(QStringLiteral("要件入力"), 388, 268)
{
    setFont(ui::DesignFont(QStringLiteral("Tahoma"), 11));

    Label1 = new ui::Label(QStringLiteral("要件"), this);
    Label1->setGeometry(8, 16, 22, 14);
    Label2 = new ui::Label(QStringLiteral("詳細"), this);
    Label2->setGeometry(12, 62, 22, 14);
    youken_in = new ui::Edit(this);
    youken_in->setGeometry(8, 35, 372, 22);
    Memo1 = new ui::Memo(this);
    Memo1->setGeometry(8, 81, 372, 160);
    Memo1->setPlainText(QStringLiteral("Memo1"));
    add_rep_btn = new ui::Button(QStringLiteral("追加/変更"), this);
    add_rep_btn->setGeometry(315, 8, 65, 23);
    clear_btn = new ui::Button(QStringLiteral("クリア"), this);
    clear_btn->setGeometry(228, 8, 61, 23);
    msg_lbl = new ui::Label(QStringLiteral(">Message"), this);
    msg_lbl->setGeometry(8, 247, 372, 14);
    msg_lbl->setStyleSheet(QStringLiteral("color: red"));
    // The casts give the list one element type, which the loop needs; the font set here replaces
    // the form's Tahoma on these widgets.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(youken_in), static_cast<QWidget *>(Memo1),
                       static_cast<QWidget *>(add_rep_btn), static_cast<QWidget *>(clear_btn),
                       static_cast<QWidget *>(msg_lbl)})
        w->setFont(controlFont());
    setTabOrder(youken_in, Memo1);
    setTabOrder(Memo1, add_rep_btn);
    setTabOrder(add_rep_btn, clear_btn);

    connect(this, &ui::Form::created, this, &TInput_Form::FormCreate);
    connect(this, &ui::Form::activated, this, &TInput_Form::FormActivate);
    connect(this, &ui::Form::mouseMoved, this, &TInput_Form::FormMouseMove);
}

void TInput_Form::FormCreate()
{
    // ini_get appends, so an old first line left here would be read as the counter.
    w_SL.clear();
    Data_SL.clear();
    csv1 = Tcsv();

    // A damaged counter is reported and keeps new requirements from being numbered; the window still
    // takes its place and shows itself.
    ini_get(QStringLiteral("Youken_No"), Kanri_file, w_SL);
    // Stays 0 when the file or the section is missing or the section is empty; a first line of
    // "12" makes it 12.
    youken_No = 0;
    if (!w_SL.isEmpty()) {
        if (auto n = os::TryStrToInt(w_SL[0])) {
            youken_No = *n;
        } else {
            Youken_damage = QStringLiteral("設定ファイル %1 の [Youken_No] 1 行目が数値ではありません: '%2'\n"
                                           "このファイルを直すまで、要件は追加できません。")
                                .arg(os::NativePath(Kanri_file), w_SL[0]);
            ui::ShowMessageLater(Youken_damage);
        }
    }

    move(form_xy[input_xy][xa], form_xy[input_xy][ya]);
    if (!Font_name.isEmpty()) {
        ui::SetFontName(youken_in, Font_name);
        ui::SetFontName(Memo1, Font_name);
    }
    // Removes the placeholder text set in the constructor.
    Memo1->Clear();
    Date_now = os::Now();
    show();
}

void TInput_Form::FormActivate() {}

void TInput_Form::FormMouseMove(const ui::MouseArgs &) { msg_lbl->clear(); }

// The leading :: is needed: without it the member would call itself without end.
void TInput_Form::Data_put(int No_1, const QString &file_1, const QStringList &SL1) { ::Data_put(No_1, file_1, SL1); }

bool TInput_Form::Data_checked(int No_1, int check_1, int del_1)
{
    // Cleared first so that an exception from the call leaves false here, not the result of an
    // earlier call.
    delM_flag = false;
    delM_flag = ::Data_checked(No_1, check_1, del_1);
    return delM_flag;
}
