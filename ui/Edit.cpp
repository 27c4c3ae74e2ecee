#include "ui/Edit.h"

#include <limits>

namespace ui {

Edit::Edit(QWidget *parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setMaxLength(std::numeric_limits<int>::max()); // a text is never cut, whatever its length
}

} // namespace ui
