#pragma once

#include "ui/ListBox.h"
#include "ui/MouseArgs.h"

#include <QSet>
#include <vector>

namespace ui {

// A list box whose rows carry check marks drawn at the row's left. A check toggled by the user (mouse on
// the box, space key) is reported before the mouse-up or key-up that caused it; checks set by the
// program report nothing. Only the left button changes the selected row. A key-up is reported only for a
// key whose press the list received while its window had the keyboard, and only while that window has kept it
// since: the release of a key that opened or closed a dialog does not act here, whichever window the system
// hands the press and the release to and in whichever order it tells of the change of window.
// The keys that ask for a context menu (Menu, Shift+F10) report the selected row's place instead.
class CheckListBox : public ListBox {
    Q_OBJECT
public:
    CheckListBox(int rowHeight, QWidget *parent);

    bool Checked(int row) const { return model_->at(row).checked; }
    void SetChecked(int row, bool checked) { model_->setChecked(row, checked); }
    // The note at a row's right end (a due date) and its mark.
    QString Note(int row) const { return model_->at(row).note; }
    Row::Mark NoteMark(int row) const { return model_->at(row).noteMark; }
    // The check marks of all rows, top to bottom.
    std::vector<bool> CheckStates() const;
    void ClearChecks();

signals:
    void clickCheck();
    void keyUp(int key);
    void mouseDown(const ui::MouseArgs &args);
    void mouseMove(const ui::MouseArgs &args);
    void mouseUp(const ui::MouseArgs &args);
    // Menu or Shift+F10 pressed: a context menu belongs at globalPos, below the selected row (the list's
    // top-left corner when no row is selected).
    void menuKey(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void toggle(int row);
    void keyboardWindowChanged();
    QSet<int> pressedKeys_;
};

} // namespace ui
