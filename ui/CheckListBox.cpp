#include "ui/CheckListBox.h"
#include "ui/Dispatch.h"

#include <QKeyEvent>

namespace ui {

CheckListBox::CheckListBox(int rowHeight, QWidget *parent) : ListBox(rowHeight, parent, true)
{
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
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
    if (!e->isAutoRepeat())
        pressedKeys_.insert(e->key());
    if (e->key() == Qt::Key_Space) {
        e->accept();
        if (ItemIndex() >= 0 && !e->isAutoRepeat())
            toggle(ItemIndex());
        return;
    }
    QListView::keyPressEvent(e);
}

void CheckListBox::keyReleaseEvent(QKeyEvent *e)
{
    e->accept();
    if (e->isAutoRepeat() || !pressedKeys_.remove(e->key()))
        return;
    const int key = e->key();
    Dispatch([&] { emit keyUp(key); });
}

} // namespace ui
