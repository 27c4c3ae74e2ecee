#include "ui/DateEdit.h"

#include <QWheelEvent>

namespace ui {

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    setCalendarPopup(true);
    setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));
    // No date is the range's first day, shown as "なし", so that a field without a due shows no date of its own.
    setSpecialValueText(QStringLiteral("なし"));
    setDate(minimumDate());
}

TimeEdit::TimeEdit(QWidget *parent) : QTimeEdit(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setDisplayFormat(QStringLiteral("HH:mm"));
}

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
}

void ComboBox::wheelEvent(QWheelEvent *e) { e->ignore(); }

} // namespace ui
