#pragma once

#include "ui/MouseArgs.h"

#include <QPoint>
#include <QWidget>
#include <optional>

namespace ui {

// A top-level window with the events the program's windows handle. Closing it only hides it, except
// for the main window, whose close ends the program.
//
// Its place (Left, Top, move) is the top-left corner of the frame that the window manager draws around
// it, in screen pixels, before and after the window is shown: a place read back and given again puts
// the window exactly where it was. A window that nobody places comes up at the screen's top-left corner,
// the place every window of the program is designed at, not wherever the window manager would put it.
class Form : public QWidget {
    Q_OBJECT
public:
    Form(const QString &caption, int clientWidth, int clientHeight);

    int Left() const { return place().x(); }
    int Top() const { return place().y(); }
    void SetLeft(int left) { move(left, Top()); }
    void SetTop(int top) { move(Left(), top); }

    // Puts the frame's top-left corner at x, y. It stands in for QWidget::move, which moves the client
    // area of a window that is shown but not yet framed by the window manager.
    void move(int x, int y);
    void move(const QPoint &p) { move(p.x(), p.y()); }

    // Runs the create event; called once, by Application::CreateForm.
    void runCreate();

signals:
    void created();
    void activated();
    void closed();
    void mouseMoved(const ui::MouseArgs &args);
    void mouseUp(const ui::MouseArgs &args);
    // Ctrl+F pressed while the window is the active one.
    void findKey();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPoint place() const;

    // A place asked of the window system that it has not reported back yet.
    std::optional<QPoint> asked_;
};

} // namespace ui
