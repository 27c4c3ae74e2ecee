#pragma once

#include <QLabel>

namespace ui {

// A label that keeps mouse movement to itself, so that moving over it leaves the window's hint as it is.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(const QString &caption, QWidget *parent);
};

// The red hint label at the bottom of a window, showing ">Message" until the first hint. A hint wider than
// the label is drawn in narrower, then smaller letters, so that it is read to its end at the window's width.
class HintLabel : public Label {
    Q_OBJECT
public:
    HintLabel(const QString &face, QWidget *parent);

    // The label's font, narrowed and made smaller as far as needed for text to fit width pixels.
    QFont fittingFont(const QString &text, int width) const;

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace ui
