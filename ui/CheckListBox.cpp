#include "ui/CheckListBox.h"
#include "ui/Dispatch.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace ui {

CheckListBox::CheckListBox(int rowHeight, QWidget *parent) : ListBox(rowHeight, parent, true)
{
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &CheckListBox::keyboardWindowChanged);
}

std::vector<bool> CheckListBox::CheckStates() const
{
    std::vector<bool> states(Count());
    for (int i = 0; i < Count(); ++i)
        states[i] = model_->at(i).checked;
    return states;
}

void CheckListBox::ClearChecks()
{
    for (int i = 0; i < Count(); ++i)
        model_->setChecked(i, false);
}

void CheckListBox::toggle(int row)
{
    model_->setChecked(row, !model_->at(row).checked);
    Dispatch([this] { emit clickCheck(); });
}

void CheckListBox::focusOutEvent(QFocusEvent *e)
{
    pressedKeys_.clear(); // a key released elsewhere never comes back here
    ListBox::focusOutEvent(e);
}

// The keyboard went to another window, or came back from one (a dialog opened or closed): a key down at that
// moment is not a stroke of this list's, whether or not the list itself was told of losing its focus.
void CheckListBox::keyboardWindowChanged() { pressedKeys_.clear(); }

void CheckListBox::mousePressEvent(QMouseEvent *e)
{
    const MouseArgs args = ToMouseArgs(e);
    const QModelIndex hit = indexAt(args.pos);
    if (e->button() == Qt::LeftButton && hit.isValid())
        QListView::mousePressEvent(e); // selects the row
    e->accept();
    Dispatch([&] { emit mouseDown(args); });
    if (e->button() == Qt::LeftButton && hit.isValid() && delegate_->checkRect(visualRect(hit)).contains(args.pos))
        toggle(hit.row());
}

void CheckListBox::mouseDoubleClickEvent(QMouseEvent *e) { mousePressEvent(e); }

void CheckListBox::mouseMoveEvent(QMouseEvent *e)
{
    if (e->buttons() & Qt::LeftButton)
        QListView::mouseMoveEvent(e);
    e->accept();
    const MouseArgs args = ToMouseArgs(e);
    Dispatch([&] { emit mouseMove(args); });
}

void CheckListBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        QListView::mouseReleaseEvent(e);
    e->accept();
    const MouseArgs args = ToMouseArgs(e);
    Dispatch([&] { emit mouseUp(args); });
}

void CheckListBox::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        e->accept();
        pressedKeys_.clear(); // the menu takes the keyboard: the release of Shift is not the list's
        const QModelIndex current = ItemIndex() >= 0 ? currentIndex() : QModelIndex();
        const QPoint at = current.isValid() ? visualRect(current).bottomLeft() : QPoint(0, 0);
        Dispatch([&] { emit menuKey(viewport()->mapToGlobal(at)); });
        return;
    }
    if (!e->isAutoRepeat())
        pressedKeys_.insert(e->key());
    if (e->key() == Qt::Key_Space) {
        e->accept();
        if (ItemIndex() >= 0 && !e->isAutoRepeat())
            toggle(ItemIndex());
        return;
    }
    ListBox::keyPressEvent(e);
}

// Some window systems follow the Menu key with a context menu event at the mouse pointer: the key itself
// has already been answered at the selected row. The mouse's context menu is the right button's mouse-up.
void CheckListBox::contextMenuEvent(QContextMenuEvent *e) { e->accept(); }

void CheckListBox::keyReleaseEvent(QKeyEvent *e)
{
    e->accept();
    if (e->isAutoRepeat() || !pressedKeys_.remove(e->key()))
        return;
    const int key = e->key();
    Dispatch([&] { emit keyUp(key); });
}

} // namespace ui
