#pragma once

#include <QLineEdit>

namespace ui {

// A one-line edit field that keeps mouse movement to itself and holds a text of any length.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget *parent);
};

} // namespace ui
