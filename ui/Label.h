#pragma once

#include <QLabel>

namespace ui {

// A label that keeps mouse movement to itself, so that moving over it leaves the window's hint as it is.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(const QString &caption, QWidget *parent);
};

// The red hint label at the bottom of a window, showing ">Message" until the first hint.
class HintLabel : public Label {
    Q_OBJECT
public:
    HintLabel(const QString &face, QWidget *parent);
};

} // namespace ui
