#pragma once

#include "ui/MouseArgs.h"

#include <QWidget>

namespace ui {

// A top-level window with the events the program's windows handle. Closing it only hides it, except
// for the main window, whose close ends the program.
class Form : public QWidget {
    Q_OBJECT
public:
    Form(const QString &caption, int clientWidth, int clientHeight);

    int Left() const { return x(); }
    int Top() const { return y(); }
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }

    // Runs the create event; called once, by Application::CreateForm.
    void runCreate();

signals:
    void created();
    void activated();
    void closed();
    void mouseMoved(const ui::MouseArgs &args);
    void mouseUp(const ui::MouseArgs &args);

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

} // namespace ui
