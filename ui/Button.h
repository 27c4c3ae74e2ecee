#pragma once

#include "ui/MouseArgs.h"

#include <QPushButton>

namespace ui {

// A push button that acts on mouse release, for any mouse button, and reports the shift state of the
// press; it has no click action, so activating it from the keyboard does nothing.
class Button : public QPushButton {
    Q_OBJECT
public:
    Button(const QString &caption, QWidget *parent);

signals:
    void mouseDown(const ui::MouseArgs &args);
    void mouseMove(const ui::MouseArgs &args);
    void mouseUp(const ui::MouseArgs &args);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
};

} // namespace ui
