#pragma once

#include <QCheckBox>

namespace ui {

// A check box whose click event fires for every change of its state, by the user or by the program.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(const QString &caption, QWidget *parent);

signals:
    void click();
};

} // namespace ui
