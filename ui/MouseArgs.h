#pragma once

#include <QMouseEvent>
#include <QPoint>

namespace ui {

// The modifier keys and mouse buttons held at a mouse event.
struct ShiftState {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool left = false;
    bool right = false;
    bool middle = false;
};

// What a mouse-down, mouse-move or mouse-up handler receives.
struct MouseArgs {
    Qt::MouseButton button = Qt::NoButton;
    ShiftState shift;
    QPoint pos;       // in the control's own coordinates
    QPoint globalPos; // on the screen
};

inline MouseArgs ToMouseArgs(const QMouseEvent *e)
{
    MouseArgs a;
    a.button = e->button();
    const auto buttons = e->buttons() | e->button();
    const auto mods = e->modifiers();
    a.shift = {mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier),    mods.testFlag(Qt::ControlModifier),
               buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton), buttons.testFlag(Qt::MiddleButton)};
    a.pos = e->position().toPoint();
    a.globalPos = e->globalPosition().toPoint();
    return a;
}

} // namespace ui
