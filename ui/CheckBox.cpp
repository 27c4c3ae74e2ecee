/*
 * Forwards each toggled signal as click through Dispatch, so a handler's exception never reaches
 * Qt.
 */
#include "ui/CheckBox.h"
#include "ui/Dispatch.h"

namespace ui {

CheckBox::CheckBox(const QString &caption, QWidget *parent) : QCheckBox(caption, parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    connect(this, &QCheckBox::toggled, this, [this] { Dispatch([this] { emit click(); }); });
}

} // namespace ui
