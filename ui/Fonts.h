#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace ui {

// The face at the given character height in pixels; where the platform lacks the face, its default
// face that shows Japanese stands in.
QFont DesignFont(const QString &face, int pixels);

// The face at a size in points, for paper; the same stand-in where the platform lacks it.
QFont PointFont(const QString &face, int points);

// Sets a control's font face. An empty name leaves the font unchanged.
void SetFontName(QWidget *control, const QString &face);

} // namespace ui
