#include "ui/Form.h"
#include "ui/Application.h"
#include "ui/Dispatch.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace ui {

Form::Form(const QString &caption, int clientWidth, int clientHeight)
{
    setWindowTitle(caption);
    resize(clientWidth, clientHeight);
    setMouseTracking(true);
    setAutoFillBackground(true);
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
