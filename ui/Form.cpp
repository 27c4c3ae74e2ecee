#include "ui/Form.h"
#include "ui/Application.h"
#include "ui/Dispatch.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QCoreApplication>
#include <QWindow>

namespace ui {

Form::Form(const QString &caption, int clientWidth, int clientHeight)
{
    setWindowTitle(caption);
    resize(clientWidth, clientHeight);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QWidget::move(0, 0);
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { Dispatch([this] { emit findKey(); }); });
}

void Form::move(int x, int y)
{
    // Before the window exists on the screen, Qt takes a position as the frame's and asks the window
    // manager to put the frame there when it maps the window.
    if (!testAttribute(Qt::WA_WState_Created)) {
        QWidget::move(x, y);
        return;
    }
    // Once it exists, QWidget::move would place the client area by the frame that Qt knows of, and right
    // after showing it knows none yet: the frame would end up one border and one title bar further up
    // and left. A frame position is passed to the window manager as such instead.
    asked_ = QPoint(x, y);
    windowHandle()->setFramePosition(*asked_);
}

QPoint Form::place() const { return asked_ ? *asked_ : pos(); }

void Form::moveEvent(QMoveEvent *e)
{
    // From the window system's first report on, its word counts.
    asked_.reset();
    QWidget::moveEvent(e);
}

void Form::runCreate()
{
    Dispatch([this] { emit created(); });
}

bool Form::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        Dispatch([this] { emit activated(); });
    return QWidget::event(e);
}

void Form::closeEvent(QCloseEvent *e)
{
    Dispatch([this] { emit closed(); });
    e->accept();
    if (Application::MainForm() == this)
        QCoreApplication::quit();
}

void Form::mouseMoveEvent(QMouseEvent *e)
{
    const MouseArgs args = ToMouseArgs(e);
    Dispatch([&] { emit mouseMoved(args); });
}

void Form::mouseReleaseEvent(QMouseEvent *e)
{
    const MouseArgs args = ToMouseArgs(e);
    Dispatch([&] { emit mouseUp(args); });
}

} // namespace ui
