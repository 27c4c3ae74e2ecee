#include "ui/Button.h"
#include "ui/Dispatch.h"

#include <QKeyEvent>

namespace ui {

Button::Button(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    setAutoDefault(false);
}

void Button::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        QPushButton::mousePressEvent(e); // the pressed look
    e->accept();
    const MouseArgs args = ToMouseArgs(e);
    Dispatch([&] { emit mouseDown(args); });
}

void Button::mouseMoveEvent(QMouseEvent *e)
{
    QPushButton::mouseMoveEvent(e);
    e->accept();
    const MouseArgs args = ToMouseArgs(e);
    Dispatch([&] { emit mouseMove(args); });
}

void Button::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        setDown(false); // without QPushButton's release: no click is ever emitted
    }
    e->accept();
    const MouseArgs args = ToMouseArgs(e);
    Dispatch([&] { emit mouseUp(args); });
}

// The keys that would press the button are passed on unused; the button stays up.
void Button::keyPressEvent(QKeyEvent *e) { e->ignore(); }

void Button::keyReleaseEvent(QKeyEvent *e) { e->ignore(); }

} // namespace ui
