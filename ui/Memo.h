#pragma once

#include <QPlainTextEdit>
#include <QStringList>

class QKeyEvent;

namespace ui {

// A multi-line text area with word wrap and no scroll bars that can give its lines as displayed: a
// paragraph wider than the area counts as the several lines it is shown in. Tab leaves it. Ctrl+Z, Ctrl+Y and
// Ctrl+Shift+Z undo and redo its text.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget *parent);

    // The lines as displayed; a last line that is empty is not taken, an empty area gives none.
    QStringList Lines() const;
    void Clear() { clear(); }
    void Add(const QString &line) { appendPlainText(line); }

protected:
    // The undo and redo keys stay the area's own, for its text (see Edit).
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace ui
