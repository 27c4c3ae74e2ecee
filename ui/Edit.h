#pragma once

#include <QLineEdit>

class QKeyEvent;

namespace ui {

// A one-line edit field that keeps mouse movement to itself and holds a text of any length; the undo and redo
// keys (Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z) stay its own, for its text, before any window's shortcut.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget *parent);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

// Which of the undo and redo keys the key event is: 1 undo, 2 redo, 0 neither. The text fields take them for
// their text; a window takes them for the files.
int UndoRedoKey(const QKeyEvent *e);

// A text field's part of those keys: it claims them before any shortcut of the window sees them (true for the
// event claimed), and undoes or redoes its own text with them (true for a key so handled).
bool ClaimUndoRedoKeys(QEvent *e);
template <class Field> bool UndoRedoText(Field *field, const QKeyEvent *e)
{
    switch (UndoRedoKey(e)) {
    case 1:
        field->undo();
        return true;
    case 2:
        field->redo();
        return true;
    default:
        return false;
    }
}

} // namespace ui
