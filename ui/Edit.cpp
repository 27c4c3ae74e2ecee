/*
 * Keeps undo and redo for the field's own text in two steps: event() accepts the ShortcutOverride,
 * which makes Qt deliver the stroke as a key press instead of a shortcut, and keyPressEvent() then
 * acts on it.
 */
#include "ui/Edit.h"

#include <QKeyEvent>
#include <limits>

namespace ui {

Edit::Edit(QWidget *parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setMaxLength(std::numeric_limits<int>::max()); // a text is never cut, whatever its length
}

int UndoRedoKey(const QKeyEvent *e)
{
    // Key and modifiers are compared as a whole, so Ctrl+Alt+Z gives 0.
    const QKeyCombination key = e->keyCombination();
    if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Z))
        return 1;
    if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
        key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z))
        return 2;
    return 0;
}

bool ClaimUndoRedoKeys(QEvent *e)
{
    if (e->type() != QEvent::ShortcutOverride || !UndoRedoKey(static_cast<QKeyEvent *>(e)))
        return false;
    e->accept();
    return true;
}

bool Edit::event(QEvent *e) { return ClaimUndoRedoKeys(e) || QLineEdit::event(e); }

void Edit::keyPressEvent(QKeyEvent *e)
{
    if (!UndoRedoText(this, e))
        QLineEdit::keyPressEvent(e);
}

} // namespace ui
