/*
 * Builds the main window and words its hint line. The constructor creates the controls at fixed
 * places in a 233 by 493 design, fills the popup menu, sets the tab order and the resizing, then
 * connects the signals to the window's handlers; UMainDates_Create adds the last menu commands.
 * The mouse-move handlers below it share one label, msg_lbl: moving over a control writes that
 * control's hint, and moving over the window itself clears it.
 */
#include "UMain.h"
#include "UMainDates.h"

#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/PopupMenu.h"

// The main window's controls: their places, designed fonts, tab order and connections, and the hints that
// they show. What the window does is in UMain.cpp.

namespace {

// The place is x, y, width, height in the parent's coordinates: {123, 8, 49, 25} covers x 123 to
// 171, so the next button at 175 leaves a gap of 3. The parent owns the button, so callers never
// delete it.
ui::Button *makeButton(const QString &caption, QRect place, QWidget *parent)
{
    auto *b = new ui::Button(caption, parent);
    b->setGeometry(place);
    b->setFont(ui::ControlFont());
    return b;
}

} // namespace

TMain_Form::TMain_Form() : ui::Form(QStringLiteral("Velm 管理"), 233, 493)
{
    // Paints the window in the palette's button colour instead of the usual window background.
    setBackgroundRole(QPalette::Button);

    Label1 = new ui::Label(QStringLiteral("管理項目"), this);
    Label1->setGeometry(8, 19, 44, 14);
    Label1->setFont(ui::ControlFont());
    Or_Select_btn = makeButton(QStringLiteral("一覧or"), {123, 8, 49, 25}, this);
    And_Select_btn = makeButton(QStringLiteral("一覧and"), {175, 8, 49, 25}, this);
    kanri_CB = new ui::CheckListBox(14, this);
    // The list ends at y 408 (39 + 369), 6 above the edit at 414. A change of its height has to
    // move the whole lower group with it.
    kanri_CB->setGeometry(7, 39, 217, 369);
    kanri_CB->setFont(ui::ControlFont());
    kanri_CB->setAccessibleName(QStringLiteral("管理項目"));
    kanri_in = new ui::Edit(this);
    kanri_in->setGeometry(8, 414, 154, 22);
    kanri_in->setFont(ui::ControlFont());
    // The edit has no visible label of its own, so this name is what a screen reader announces.
    kanri_in->setAccessibleName(QStringLiteral("管理項目名"));
    kanri_btn = makeButton(QStringLiteral("追加/変更"), {164, 414, 61, 22}, this);
    del_btn = makeButton(QStringLiteral("削除"), {8, 442, 37, 23}, this);
    Ido_btn = makeButton(QStringLiteral("移動"), {51, 442, 47, 23}, this);
    msg_lbl = new ui::HintLabel(QStringLiteral("Tahoma"), this);
    msg_lbl->setGeometry(8, 471, 217, 13);
    // Created without a parent, unlike the widgets here, so the destructor has to delete it.
    FontDialog1 = new ui::FontDialog(ui::FormFont(), Font_size_min, Font_size_max);
    PopupMenu1 = new ui::PopupMenu(this);
    pop_Font = PopupMenu1->AddItem(QStringLiteral("Font"));
    pop_check_off = PopupMenu1->AddItem(QStringLiteral("チェッククリア"));
    pop_del_check = PopupMenu1->AddItem(QStringLiteral("済分削除"));
    pop_del_show = PopupMenu1->AddItem(QStringLiteral("削除分閲覧"));
    pop_search = PopupMenu1->AddItem(QStringLiteral("検索..."));
    pop_undo = PopupMenu1->AddItem(QStringLiteral("元に戻す"));
    pop_redo = PopupMenu1->AddItem(QStringLiteral("やり直し"));
    pop_restore = PopupMenu1->AddItem(QStringLiteral("バックアップから復元..."));
    pop_export = PopupMenu1->AddItem(QStringLiteral("書き出し..."));
    pop_print = PopupMenu1->AddItem(QStringLiteral("印刷..."));
    pop_import = PopupMenu1->AddItem(QStringLiteral("読み込み..."));

    // Tab goes in reading order, top to bottom and left to right; the window starts with the item list.
    setTabOrder(Or_Select_btn, And_Select_btn);
    // Each call places its second widget right after its first, so the calls form a chain and have
    // to stay in this sequence.
    setTabOrder(And_Select_btn, kanri_CB);
    setTabOrder(kanri_CB, kanri_in);
    setTabOrder(kanri_in, kanri_btn);
    setTabOrder(kanri_btn, del_btn);
    setTabOrder(del_btn, Ido_btn);
    kanri_CB->setFocus();

    // A bigger window gives the list the room; what lies below it moves down with the window's bottom.
    GrowWithWindow(kanri_CB);
    // The list type is spelled out because the pointers are of different classes, from which a
    // braced list cannot deduce a common type. Label1 and the two listing buttons are left out and
    // so keep their place at the top.
    for (QWidget *w : std::initializer_list<QWidget *>{kanri_in, kanri_btn, del_btn, Ido_btn, msg_lbl})
        KeepAtBottom(w);

    // Qt calls slots in the order they were connected. FormCreate therefore runs before the
    // handler that UMainDates_Create connects to the same signal, which needs Kanri_file to find
    // Velm.ini.
    connect(this, &ui::Form::created, this, &TMain_Form::FormCreate);
    connect(this, &ui::Form::activated, this, &TMain_Form::FormActivate);
    connect(this, &ui::Form::closed, this, &TMain_Form::FormClose);
    connect(this, &ui::Form::mouseMoved, this, &TMain_Form::FormMouseMove);

    // The buttons are connected by press and release rather than by a plain click, since the right
    // button has actions of its own, as the hints below tell.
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

    connect(kanri_btn, &ui::Button::mouseUp, this, &TMain_Form::kanri_btnMouseUp);
    connect(del_btn, &ui::Button::mouseUp, this, &TMain_Form::del_btnMouseUp);
    connect(Ido_btn, &ui::Button::mouseUp, this, &TMain_Form::Ido_btnMouseUp);
    connect(Or_Select_btn, &ui::Button::mouseUp, this, &TMain_Form::Or_Select_btnMouseUp);
    connect(And_Select_btn, &ui::Button::mouseUp, this, &TMain_Form::And_Select_btnMouseUp);
    connect(kanri_CB, &ui::CheckListBox::clickCheck, this, &TMain_Form::kanri_CBClickCheck);
    connect(kanri_CB, &ui::CheckListBox::mouseUp, this, &TMain_Form::kanri_CBMouseUp);
    connect(kanri_CB, &ui::CheckListBox::keyUp, this, &TMain_Form::kanri_CBKeyUp);
    connect(kanri_CB, &ui::CheckListBox::menuKey, this, &TMain_Form::kanri_CBMenuKey);
    connect(pop_Font, &ui::MenuItem::click, this, &TMain_Form::pop_FontClick);
    connect(pop_check_off, &ui::MenuItem::click, this, &TMain_Form::pop_check_offClick);
    connect(pop_del_check, &ui::MenuItem::click, this, &TMain_Form::pop_del_checkClick);
    connect(pop_del_show, &ui::MenuItem::click, this, &TMain_Form::pop_del_showClick);
    connect(pop_search, &ui::MenuItem::click, this, &TMain_Form::pop_searchClick);
    connect(pop_undo, &ui::MenuItem::click, this, &TMain_Form::pop_undoClick);
    connect(pop_redo, &ui::MenuItem::click, this, &TMain_Form::pop_redoClick);
    connect(pop_restore, &ui::MenuItem::click, this, &TMain_Form::pop_restoreClick);
    // Runs just before each opening of the menu, so that undo and redo are enabled or greyed by
    // what the history holds at that moment.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TMain_Form::PopupMenu1Show);
    connect(pop_export, &ui::MenuItem::click, this, &TMain_Form::pop_exportClick);
    connect(pop_print, &ui::MenuItem::click, this, &TMain_Form::pop_printClick);
    connect(pop_import, &ui::MenuItem::click, this, &TMain_Form::pop_importClick);
    // After 読み込み..., and once FormCreate is connected: the order is read when the folder of the files is known.
    UMainDates_Create(this, PopupMenu1);
}

TMain_Form::~TMain_Form() { delete FontDialog1; }

// Without this the hint of the last control would stay after the pointer has left it for the bare
// window.
void TMain_Form::FormMouseMove(const ui::MouseArgs &) { msg_lbl->clear(); }

void TMain_Form::kanri_btnMouseMove(const ui::MouseArgs &) { msg_lbl->setText(QStringLiteral("右ボタン→変更")); }

// The hint is put together anew on each move from the list's selection and delZ_No, so it follows
// a change of either at the next move. With no row selected (index -1) and delZ_No 0 it only asks
// for a selection; with row 2 selected and delZ_No 3 it offers both deleting and the right
// button's restore.
void TMain_Form::del_btnMouseMove(const ui::MouseArgs &)
{
    QString hint =
        kanri_CB->ItemIndex() < 0 ? QStringLiteral("削除する項目を選択　") : QStringLiteral("選択されている項目を削除");
    // Added whether or not a row is selected: the two parts of the hint do not depend on each
    // other.
    if (delZ_No != 0)
        hint += QStringLiteral(" 右ボタン→削除復活");
    msg_lbl->setText(hint);
}

void TMain_Form::Ido_btnMouseMove(const ui::MouseArgs &)
{
    // Two separate states of the list are meant: the checked rows are what moves, the selected row
    // is where they go.
    msg_lbl->setText(QStringLiteral("checkした物を選択された物の前に移動"));
}

void TMain_Form::kanri_CBMouseMove(const ui::MouseArgs &) { msg_lbl->setText(QStringLiteral("右ボタン→Menu")); }

void TMain_Form::Or_Select_btnMouseMove(const ui::MouseArgs &)
{
    // The same text as for And_Select_btn below; a change of wording belongs in both.
    msg_lbl->setText(QStringLiteral("右ボタン→check非表示"));
}

void TMain_Form::And_Select_btnMouseMove(const ui::MouseArgs &)
{
    msg_lbl->setText(QStringLiteral("右ボタン→check非表示"));
}
