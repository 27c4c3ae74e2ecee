/*
 * Builds the main window with its list of management items, fills it from the settings file and
 * holds the state that the windows share. FormCreate sets the file paths and then reads the font,
 * the items and the window positions, in that order, because those reads need Kanri_file. The
 * first activation brings up the log window, and closing writes the positions back. The mouse
 * handlers here only record the shift state of a press or put a hint in msg_lbl. CreateAllForms
 * and DestroyAllForms frame this life, and the latter puts the globals back to their start values
 * so that the windows can be created again in one process.
 */
#include "UMain.h"
#include "UAlog.h"
#include "UAlogIni.h"
#include "UInput.h"
#include "USelect.h"

#include "os/Convert.h"
#include "os/Errors.h"
#include "os/Paths.h"
#include "os/TextFile.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/PopupMenu.h"

TMain_Form *Main_Form = nullptr;
QString Kanri_file;
QString data_file;
QString delete_file;
QString check_str;
// One row per window, indexed by main_xy to select_xy, with the left edge in column xa and the top
// in ya. loadPositions fills it and savePositions refreshes it from the live windows.
int form_xy[4][2] = {};
int check_tbl[101] = {};
int check_tbl_last = 0;
int kensaku_tbl[101] = {};
int kensaku_tbl_last = 0;
int kugiri_len = 0;
bool And_flag = false;
bool off_flag = false;
int Rep_No = 0;
int Rep_ix = 0;
QString Font_name;
bool eturan_flag = false;
int delZ_No = 0;
QString delZ_str;
int check_0 = 0;
// Both a flag and a text: while it is not empty, Kanri_CheckWritable raises it as an error, and
// loadItems shows the same words to the user.
QString Kanri_damage;

namespace {

QString Exec_dir;
QStringList w_SL;     // scratch list for one settings section
QStringList kanri_SL; // item names in list order
QStringList No_SL;    // item numbers as text, parallel to kanri_SL
// Its size is also the limit of the list: loadItems takes no more than these 1001 items, so an
// index into kanri_SL stays valid here.
int No_t[1001] = {};  // the same numbers as integers
int Kanri_No = 0;     // the next item number to hand out
Tcsv csv1;
// Shared by the five mouse-down handlers, so it holds the state of the latest press on one of
// those controls.
ui::ShiftState shift_1;
// True from FormCreate until the first activation, which makes the log window's opening a one-time
// step.
bool First_flag = false;
bool w_flag = false;

// Only clears the pointer Main_Form and does not delete the window, so it must run after the
// window has been destroyed.
void resetUnit()
{
    Main_Form = nullptr;
    Kanri_file.clear();
    data_file.clear();
    delete_file.clear();
    check_str.clear();
    // The 4 by 2 table is filled as one run of 8 integers; a change of its dimensions must change
    // this count too, here and in loadPositions.
    std::fill(&form_xy[0][0], &form_xy[0][0] + 8, 0);
    std::fill(std::begin(check_tbl), std::end(check_tbl), 0);
    check_tbl_last = 0;
    std::fill(std::begin(kensaku_tbl), std::end(kensaku_tbl), 0);
    kensaku_tbl_last = 0;
    kugiri_len = 0;
    And_flag = off_flag = eturan_flag = false;
    Rep_No = Rep_ix = 0;
    Font_name.clear();
    delZ_No = 0;
    delZ_str.clear();
    check_0 = 0;
    Kanri_damage.clear();
    Exec_dir.clear();
    w_SL.clear();
    kanri_SL.clear();
    No_SL.clear();
    std::fill(std::begin(No_t), std::end(No_t), 0);
    Kanri_No = 0;
    csv1 = Tcsv();
    shift_1 = {};
    First_flag = w_flag = false;
}

QFont controlFont() { return ui::DesignFont(QStringLiteral("Meiryo UI"), 11); }

ui::Button *makeButton(const QString &caption, QRect place, QWidget *parent)
{
    auto *b = new ui::Button(caption, parent);
    b->setGeometry(place);
    b->setFont(controlFont());
    return b;
}

} // namespace

// To be called before the items are written back: after a damaged read the lists may hold only
// part of the file, and saving them would lose the rest.
void Kanri_CheckWritable()
{
    if (!Kanri_damage.isEmpty())
        throw os::Error(Kanri_damage);
}

TMain_Form::TMain_Form() : ui::Form(QStringLiteral("Velm 管理"), 233, 493)
{
    setFont(ui::DesignFont(QStringLiteral("Tahoma"), 11));
    setBackgroundRole(QPalette::Button);

    Label1 = new ui::Label(QStringLiteral("管理項目"), this);
    Label1->setGeometry(8, 19, 44, 14);
    Label1->setFont(controlFont());
    Or_Select_btn = makeButton(QStringLiteral("一覧or"), {123, 8, 49, 25}, this);
    And_Select_btn = makeButton(QStringLiteral("一覧and"), {175, 8, 49, 25}, this);
    kanri_CB = new ui::CheckListBox(14, this);
    kanri_CB->setGeometry(7, 39, 217, 369);
    kanri_CB->setFont(controlFont());
    kanri_in = new ui::Edit(this);
    kanri_in->setGeometry(8, 414, 154, 22);
    kanri_in->setFont(controlFont());
    kanri_btn = makeButton(QStringLiteral("追加/変更"), {164, 414, 61, 22}, this);
    del_btn = makeButton(QStringLiteral("削除"), {8, 442, 37, 23}, this);
    Ido_btn = makeButton(QStringLiteral("移動"), {51, 442, 47, 23}, this);
    msg_lbl = new ui::Label(QStringLiteral(">Message"), this);
    msg_lbl->setGeometry(8, 471, 217, 13);
    msg_lbl->setFont(ui::DesignFont(QStringLiteral("Tahoma"), 11));
    msg_lbl->setStyleSheet(QStringLiteral("color: red"));
    // Made without a parent, unlike the controls around it, so the destructor has to delete it.
    FontDialog1 = new ui::FontDialog(ui::DesignFont(QStringLiteral("Tahoma"), 11));
    PopupMenu1 = new ui::PopupMenu(this);
    pop_Font = PopupMenu1->AddItem(QStringLiteral("Font"));
    pop_check_off = PopupMenu1->AddItem(QStringLiteral("チェッククリア"));
    pop_del_check = PopupMenu1->AddItem(QStringLiteral("済分削除"));
    pop_del_show = PopupMenu1->AddItem(QStringLiteral("削除分閲覧"));

    // Tab order: Ido_btn, kanri_CB, kanri_in, Or_Select_btn, kanri_btn, del_btn, And_Select_btn.
    setTabOrder(Ido_btn, kanri_CB);
    setTabOrder(kanri_CB, kanri_in);
    setTabOrder(kanri_in, Or_Select_btn);
    setTabOrder(Or_Select_btn, kanri_btn);
    setTabOrder(kanri_btn, del_btn);
    setTabOrder(del_btn, And_Select_btn);

    // The controls must exist before the created signal arrives, since FormCreate sets fonts on
    // kanri_CB and kanri_in and fills the list.
    connect(this, &ui::Form::created, this, &TMain_Form::FormCreate);
    connect(this, &ui::Form::activated, this, &TMain_Form::FormActivate);
    connect(this, &ui::Form::closed, this, &TMain_Form::FormClose);
    connect(this, &ui::Form::mouseMoved, this, &TMain_Form::FormMouseMove);
    connect(this, &ui::Form::mouseUp, this, &TMain_Form::FormMouseUp);

    connect(kanri_btn, &ui::Button::mouseDown, this, &TMain_Form::kanri_btnMouseDown);
    connect(del_btn, &ui::Button::mouseDown, this, &TMain_Form::del_btnMouseDown);
    connect(Or_Select_btn, &ui::Button::mouseDown, this, &TMain_Form::Or_Select_btnMouseDown);
    connect(And_Select_btn, &ui::Button::mouseDown, this, &TMain_Form::And_Select_btnMouseDown);
    connect(kanri_CB, &ui::CheckListBox::mouseDown, this, &TMain_Form::kanri_CBMouseDown);

    connect(kanri_btn, &ui::Button::mouseMove, this, &TMain_Form::kanri_btnMouseMove);
    connect(del_btn, &ui::Button::mouseMove, this, &TMain_Form::del_btnMouseMove);
    connect(Ido_btn, &ui::Button::mouseMove, this, &TMain_Form::Ido_btnMouseMove);
    connect(kanri_CB, &ui::CheckListBox::mouseMove, this, &TMain_Form::kanri_CBMouseMove);
    connect(Or_Select_btn, &ui::Button::mouseMove, this, &TMain_Form::Or_Select_btnMouseMove);
    connect(And_Select_btn, &ui::Button::mouseMove, this, &TMain_Form::And_Select_btnMouseMove);
}

TMain_Form::~TMain_Form() { delete FontDialog1; }

void TMain_Form::FormCreate()
{
    First_flag = true;
    w_SL.clear();
    No_SL.clear();
    kanri_SL.clear();
    check_str = QStringLiteral("0");
    csv1 = Tcsv();
    // The length of records::separator, nine characters; the two must change together, or header
    // lines are no longer recognised.
    kugiri_len = 9;
    Exec_dir = os::ExecDir();
    Kanri_file = Exec_dir + QStringLiteral("Kanri1");
    data_file = Exec_dir + QStringLiteral("Data1");
    delete_file = Exec_dir + QStringLiteral("Delete1");

    w_SL.clear();
    ini_get(QStringLiteral("Font"), Kanri_file, w_SL);
    if (!w_SL.isEmpty()) {
        Font_name = w_SL[0];
        ui::SetFontName(kanri_CB, Font_name);
        ui::SetFontName(kanri_in, Font_name);
    } else {
        Font_name.clear();
    }

    loadItems();
    loadPositions();

    delZ_No = 0;
    delZ_str.clear();
    check_0 = 0;
    w_flag = false;
}

// Reads the item counter and the items. A damaged section does not stop the start: what can be read is
// shown, the user is told which section and line is damaged, and the items are not written back until
// the file is mended (see Kanri_CheckWritable).
void TMain_Form::loadItems()
{
    QStringList damage;
    // The line is counted from 1 within its section, not from the top of the file.
    auto damaged = [&](const QString &section, int line, const QString &text) {
        damage << QStringLiteral("[%1] の %2 行目が数値ではありません: '%3'").arg(section).arg(line).arg(text);
    };

    w_SL.clear();
    ini_get(QStringLiteral("No"), Kanri_file, w_SL);
    // The counter starts at 10 when the section is empty, and keeps that value when its text is
    // not a number, which is also reported as damage.
    Kanri_No = 10;
    if (!w_SL.isEmpty()) {
        if (auto n = os::TryStrToInt(w_SL[0]))
            Kanri_No = *n;
        else
            damaged(QStringLiteral("No"), 1, w_SL[0]);
    }

    kanri_CB->Clear();
    kanri_SL.clear();
    No_SL.clear();
    // Without a settings file, as on a first start, the list stays empty and nothing is reported
    // as damage.
    if (os::FileExists(Kanri_file)) {
        QStringList names, numbers;
        ini_get(QStringLiteral("Kanri"), Kanri_file, names);
        ini_get(QStringLiteral("Kanri_No"), Kanri_file, numbers);
        if (names.size() != numbers.size())
            damage << QStringLiteral("[Kanri] (%1 行) と [Kanri_No] (%2 行) の行数が違います")
                          .arg(names.size())
                          .arg(numbers.size());
        if (names.size() > qsizetype(std::size(No_t)))
            damage << QStringLiteral("[Kanri] の項目が %1 を超えています").arg(std::size(No_t));
        // Only complete pairs are read: 5 names with 3 numbers give 3 rows, and the mismatch has
        // already been noted as damage above.
        const qsizetype pairs = std::min<qsizetype>({names.size(), numbers.size(), std::size(No_t)});
        std::vector<ui::Row> rows;
        for (qsizetype i = 0; i < pairs; ++i) {
            const auto n = os::TryStrToInt(numbers[i]);
            if (!n) {
                damaged(QStringLiteral("Kanri_No"), static_cast<int>(i) + 1, numbers[i]);
                break;
            }
            kanri_SL << names[i];
            No_SL << numbers[i];
            No_t[i] = *n;
            rows.push_back({names[i], false});
        }
        kanri_CB->AddRows(std::move(rows));
    }

    if (!damage.isEmpty()) {
        Kanri_damage = QStringLiteral("設定ファイル %1 が壊れています。\n%2\n"
                                      "このファイルを直すまで、管理項目の追加・変更・削除・移動はできません。")
                           .arg(os::NativePath(Kanri_file), damage.join(QLatin1Char('\n')));
        ui::ShowMessageLater(Kanri_damage);
    }
}

void TMain_Form::loadPositions()
{
    w_SL.clear();
    std::fill(&form_xy[0][0], &form_xy[0][0] + 8, 0);
    ini_get(QStringLiteral("Form_xy"), Kanri_file, w_SL);
    // With no saved positions the table stays at zero and the window is not moved.
    if (w_SL.isEmpty())
        return;
    for (int p = main_xy; p <= select_xy; ++p) {
        // A section that has some lines but too few for the four windows raises an index error; a
        // coordinate that is not a number merely becomes 0.
        if (p >= w_SL.size())
            os::throwListIndex(p);
        csv1.sep(0, w_SL[p]);
        form_xy[p][xa] = os::TryStrToInt(csv1.t[1]).value_or(0);
        form_xy[p][ya] = os::TryStrToInt(csv1.t[2]).value_or(0);
    }
    // Only this window is moved here; the log window takes its place from form_xy at the first
    // activation.
    move(form_xy[main_xy][xa], form_xy[main_xy][ya]);
}

void TMain_Form::savePositions()
{
    // The order must follow main_xy to select_xy, because the loop uses one index for both tables.
    const ui::Form *forms[4] = {Main_Form, Alog, Input_Form, Select_Form};
    for (int p = main_xy; p <= select_xy; ++p) {
        // A window that does not exist keeps the position read earlier, so its saved place is not
        // overwritten with zeros.
        if (forms[p]) {
            form_xy[p][xa] = forms[p]->Left();
            form_xy[p][ya] = forms[p]->Top();
        }
    }
    w_SL.clear();
    for (int p = main_xy; p <= select_xy; ++p) {
        // Fields 1 and 2 are the ones loadPositions reads back, left edge first.
        csv1.t[1] = os::IntToStr(form_xy[p][xa]);
        csv1.t[2] = os::IntToStr(form_xy[p][ya]);
        w_SL << csv1.toText(2);
    }
    ini_put(QStringLiteral("Form_xy"), Kanri_file, w_SL);
}

void TMain_Form::FormActivate()
{
    ui::SetFontName(kanri_CB, Font_name);
    if (!First_flag)
        return;
    // Cleared before the log window is shown, since showing it can move the activation and bring
    // control back here.
    First_flag = false;
    Alog->show();
    Alog->move(form_xy[alog_xy][xa], form_xy[alog_xy][ya]);
    if (!Font_name.isEmpty())
        Alog->msglb_log(QStringLiteral("Font:") + Font_name);
}

void TMain_Form::FormClose() { savePositions(); }

void TMain_Form::FormMouseMove(const ui::MouseArgs &) { msg_lbl->clear(); }

void TMain_Form::FormMouseUp(const ui::MouseArgs &) {}

void TMain_Form::kanri_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::del_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::Or_Select_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::And_Select_btnMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }
void TMain_Form::kanri_CBMouseDown(const ui::MouseArgs &args) { shift_1 = args.shift; }

void TMain_Form::kanri_btnMouseMove(const ui::MouseArgs &) { msg_lbl->setText(QStringLiteral("右ボタン→変更")); }

void TMain_Form::del_btnMouseMove(const ui::MouseArgs &)
{
    QString hint = kanri_CB->ItemIndex() < 0 ? QStringLiteral("削除する項目を選択　")
                                              : QStringLiteral("選択されている項目を削除");
    // delZ_No is 0 while there is no deleted item to restore, so the right-button hint appears
    // only when there is one.
    if (delZ_No != 0)
        hint += QStringLiteral(" 右ボタン→削除復活");
    msg_lbl->setText(hint);
}

void TMain_Form::Ido_btnMouseMove(const ui::MouseArgs &)
{
    msg_lbl->setText(QStringLiteral("checkした物を選択された物の前に移動"));
}

void TMain_Form::kanri_CBMouseMove(const ui::MouseArgs &) { msg_lbl->setText(QStringLiteral("右ボタン→Menu")); }

void TMain_Form::Or_Select_btnMouseMove(const ui::MouseArgs &)
{
    msg_lbl->setText(QStringLiteral("右ボタン→check非表示"));
}

void TMain_Form::And_Select_btnMouseMove(const ui::MouseArgs &)
{
    msg_lbl->setText(QStringLiteral("右ボタン→check非表示"));
}

void CreateAllForms()
{
    // The main window comes first because its FormCreate sets the shared paths and positions, and
    // Alog must exist by the time FormActivate first runs.
    ui::Application::CreateForm(Main_Form);
    ui::Application::SetMainForm(Main_Form);
    ui::Application::CreateForm(Alog);
    ui::Application::CreateForm(Input_Form);
    ui::Application::CreateForm(Select_Form);
}

void DestroyAllForms()
{
    // The application lets go of the main window before it is deleted. The windows then go in
    // reverse order of creation, and the resets come last, because resetUnit would otherwise clear
    // Main_Form before it could be deleted.
    ui::Application::SetMainForm(nullptr);
    delete Select_Form;
    delete Input_Form;
    delete Alog;
    delete Main_Form;
    USelect_Reset();
    UInput_Reset();
    UAlog_Reset();
    resetUnit();
}
