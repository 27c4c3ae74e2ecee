#include "ui/Label.h"

namespace ui {

Label::Label(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

} // namespace ui
