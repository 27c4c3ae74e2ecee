#include "ui/Label.h"
#include "ui/Fonts.h"

namespace ui {

Label::Label(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

HintLabel::HintLabel(const QString &face, QWidget *parent) : Label(QStringLiteral(">Message"), parent)
{
    setFont(DesignFont(face, 11));
    setStyleSheet(QStringLiteral("color: red"));
}

} // namespace ui
