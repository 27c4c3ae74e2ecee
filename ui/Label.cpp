/*
 * Draws a hint in the label's own font while it fits the contents width, and otherwise in a fitted
 * copy worked out anew at each paint, so font() stays as it was set.
 */
#include "ui/Label.h"
#include "ui/Fonts.h"

#include <QPainter>
#include <QStyle>

namespace ui {

Label::Label(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

HintLabel::HintLabel(const QString &face, QWidget *parent) : Label(QStringLiteral(">Message"), parent)
{
    setFont(DesignFont(face, DesignPixels));
    setStyleSheet(QStringLiteral("color: red"));
}

QFont HintLabel::fittingFont(const QString &text, int width) const
{
    // Narrower letters first, as far as they read well, then smaller ones: the hint is read whole.
    QFont fitted = font();
    const auto fits = [&] { return QFontMetrics(fitted).horizontalAdvance(text) <= width; };
    // The text is measured before each step: stretch 95, 90, 85, 80, then 75, stopping at the
    // first that fits.
    for (int stretch = 95; !fits() && stretch >= 75; stretch -= 5)
        fitted.setStretch(stretch);
    // The last stretch is kept while the size drops pixel by pixel; at 7 it stops, even if the
    // text is still too wide.
    while (!fits() && fitted.pixelSize() > 7)
        fitted.setPixelSize(fitted.pixelSize() - 1);
    return fitted;
}

void HintLabel::paintEvent(QPaintEvent *e)
{
    const QRect area = contentsRect();
    if (QFontMetrics(font()).horizontalAdvance(text()) <= area.width())
        return Label::paintEvent(e);
    QPainter painter(this);
    painter.setFont(fittingFont(text(), area.width()));
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), text(),
                          foregroundRole());
}

} // namespace ui
