#include "ui/Edit.h"

namespace ui {

Edit::Edit(QWidget *parent) : QLineEdit(parent) { setAttribute(Qt::WA_NoMousePropagation); }

} // namespace ui
