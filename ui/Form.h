#pragma once

#include "ui/MouseArgs.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <optional>

namespace ui {

// Where a window whose frame is of the given size goes when asked to be at place: at place itself while
// a piece of its title bar (titleHeight high, at the frame's top) wide enough to take hold of lies on one
// of the screens; otherwise on the screen nearest to it, as much of the window as fits on its available
// area, title bar and left edge first. A place saved on a bigger screen or at a smaller scale, or on a
// screen that is gone, thus comes back where the user can reach it; any other place is kept as it is.
QPoint OntoScreen(const QPoint &place, const QSize &frame, int titleHeight, const QList<QRect> &screens,
                  const QList<QRect> &available);

// A top-level window with the events the program's windows handle. Closing it only hides it, except
// for the main window, whose close ends the program.
//
// Its place (Left, Top, move) is the top-left corner of the frame that the window manager draws around
// it, in screen pixels, before and after the window is shown: a place read back and given again puts
// the window exactly where it was, while a screen still holds its title bar. A window that nobody moved reads
// back the place it was given, even where the system reports its frame a pixel or two off. A window that nobody places
// comes up at the screen's top-left corner, the place every window of the program is designed at, not wherever the
// window manager would put it. A screen reader is told that it is a window, and of the controls in it that are not kept
// hidden.
//
// Every window is designed in the same window font and at a client size that is also its smallest. Its
// controls keep their designed geometry at that size; the controls given to GrowWithWindow, WidenWithWindow
// and KeepAtBottom follow a bigger window.
class Form : public QWidget {
    Q_OBJECT
public:
    Form(const QString &caption, int clientWidth, int clientHeight);

    int Left() const { return place().x(); }
    int Top() const { return place().y(); }

    // Puts the frame's top-left corner at x, y, or brings the window onto a screen (see OntoScreen). It stands in
    // for QWidget::move, which moves the client area of a window that is shown but not yet framed by the window
    // manager.
    void move(int x, int y);
    void move(const QPoint &p) { move(p.x(), p.y()); }

    // Runs the create event; called once, by Application::CreateForm.
    void runCreate();

    // Shows a window that the user closed again, at the place it was closed at, when something is to be
    // seen in it. A window shown, or hidden by the program, stays as it is.
    void Reveal();

    // The control's width and height grow with the window's (a list, the details area).
    void GrowWithWindow(QWidget *control);
    // The control's width grows with the window's.
    void WidenWithWindow(QWidget *control);
    // The control moves down by as much as the window grows (what lies below a list).
    void KeepAtBottom(QWidget *control);

signals:
    void created();
    void activated();
    void closed();
    void mouseMoved(const ui::MouseArgs &args);
    void mouseUp(const ui::MouseArgs &args);
    // Ctrl+F pressed while the window is the active one.
    void findKey();
    // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, pressed while the window is the active one and no text field that
    // takes them for its text has the focus.
    void undoKey();
    void redoKey();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPoint place() const;
    QPoint ontoScreen(const QPoint &place) const;

    // A place asked of the window system that it has not reported back yet.
    std::optional<QPoint> asked_;
    // The place the program last gave the window. The system may report the frame a pixel or two away from
    // where it was asked to put it, when the frame it draws is not the one its metrics describe: such a
    // report still stands for the place given, so that a window nobody moved is saved where it was read.
    std::optional<QPoint> given_;
    // Where the user closed the window, until it is shown again.
    std::optional<QPoint> closedAt_;

    enum class Follow { Grow, Widen, Down };
    struct Follower {
        QWidget *control;
        QRect design;
        Follow how;
    };
    void follow(QWidget *control, Follow how);
    void placeFollowers();
    QSize designSize_;
    QList<Follower> followers_;
};

} // namespace ui
