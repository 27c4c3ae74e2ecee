#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace ui {

// The face at the given character height in pixels; where the platform lacks the face, its default
// face that shows Japanese stands in.
QFont DesignFont(const QString &face, int pixels);

// The character height in pixels that every window and control is designed at.
inline constexpr int DesignPixels = 11;

// The designed window font of every window (Tahoma) and the designed font of the controls (Meiryo UI).
QFont FormFont();
QFont ControlFont();

// The face at a size in points, for paper; the same stand-in where the platform lacks it.
QFont PointFont(const QString &face, int points);

// Sets a control's font face. An empty name leaves the font unchanged.
void SetFontName(QWidget *control, const QString &face);

// Sets a control's character height in pixels, keeping its face. A one-line field keeps its designed height,
// so it takes a bigger size only as far as its text still fits in it.
void SetFontSize(QWidget *control, int pixels);

} // namespace ui
