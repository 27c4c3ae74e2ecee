#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

namespace ui {

// A date field typed as "yyyy/MM/dd" (each part reached with the arrow keys or typed over), with a calendar
// that drops down from it; it keeps mouse movement to itself.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent);
};

// A time field typed as "HH:mm", 24-hour; it keeps mouse movement to itself.
class TimeEdit : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeEdit(QWidget *parent);
};

// A drop-down choice among texts, each with a value of its own; it keeps mouse movement to itself and leaves the
// mouse wheel to the window, so that scrolling past it never changes a choice unseen.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent);

protected:
    void wheelEvent(QWheelEvent *e) override;
};

} // namespace ui
