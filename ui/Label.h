#pragma once

#include <QLabel>

namespace ui {

// A label that keeps mouse movement to itself, so that moving over it leaves the window's hint as it is.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(const QString &caption, QWidget *parent);
};

} // namespace ui
