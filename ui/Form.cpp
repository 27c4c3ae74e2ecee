#include "ui/Form.h"
#include "ui/Application.h"
#include "ui/Dispatch.h"
#include "ui/Fonts.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

// What a screen reader is told of a window: that it is one, and the controls that the user can see in
// it. A control that the window keeps hidden for good (a setting held in a label, say) is not a part of
// what the user meets.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget *form) : QAccessibleWidget(form, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(shownChildren().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = shownChildren();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? static_cast<int>(shownChildren().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

private:
    QList<QWidget *> shownChildren() const
    {
        QList<QWidget *> shown;
        for (QObject *o : widget()->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && !w->isHidden())
                shown << w;
        return shown;
    }
};

QAccessibleInterface *formAccessible(const QString &, QObject *object)
{
    if (auto *form = qobject_cast<Form *>(object))
        return new FormAccessible(form);
    return nullptr;
}

} // namespace

Form::Form(const QString &caption, int clientWidth, int clientHeight)
{
    static const bool accessible = (QAccessible::installFactory(formAccessible), true);
    Q_UNUSED(accessible);
    setWindowTitle(caption);
    setFont(FormFont());
    designSize_ = QSize(clientWidth, clientHeight);
    resize(designSize_);
    setMinimumSize(designSize_);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QWidget::move(0, 0);
    given_ = QPoint(0, 0);
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { Dispatch([this] { emit findKey(); }); });
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        const bool redo = keys != QKeySequence(Qt::CTRL | Qt::Key_Z);
        connect(shortcut, &QShortcut::activated, this,
                [this, redo] { Dispatch([this, redo] { redo ? emit redoKey() : emit undoKey(); }); });
    }
}

namespace {

// How much of a title bar must lie on a screen for the user to take hold of it with the mouse.
constexpr int grabWidth = 40;

// How far, in each direction, the system may report a frame from the place it was asked to put it while
// nobody moved it: a pixel has been seen under Wine, whose title bar follows the caption font of the prefix.
constexpr int frameSlack = 2;

int distance(const QRect &a, const QRect &b)
{
    const int dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
    const int dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return dx + dy;
}

} // namespace

QPoint OntoScreen(const QPoint &place, const QSize &frame, int titleHeight, const QList<QRect> &screens,
                  const QList<QRect> &available)
{
    if (screens.isEmpty())
        return place;
    const QRect title(place, QSize(frame.width(), titleHeight));
    for (const QRect &screen : screens) {
        const QRect shown = screen.intersected(title);
        if (shown.width() >= std::min(grabWidth, title.width()) && !shown.isEmpty())
            return place;
    }
    qsizetype nearest = 0;
    for (qsizetype i = 1; i < screens.size(); ++i)
        if (distance(screens[i], title) < distance(screens[nearest], title))
            nearest = i;
    // As much of the window as fits, from its title bar down and from its left edge on.
    const QRect area = nearest < available.size() ? available[nearest] : screens[nearest];
    const int x = std::max(area.left(), std::min(place.x(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(place.y(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

QPoint Form::ontoScreen(const QPoint &place) const
{
    QList<QRect> screens;
    QList<QRect> available;
    for (const QScreen *screen : QGuiApplication::screens()) {
        screens << screen->geometry();
        available << screen->availableGeometry();
    }
    // Until the window manager has framed the window its title bar's height is not known: a usual one, or
    // the style's idea of it when that is more.
    const QRect frame = frameGeometry();
    const int titleHeight =
        std::max({y() - frame.y(), 24, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this)});
    const QSize size(frame.width(), std::max(frame.height(), height() + titleHeight));
    return OntoScreen(place, size, titleHeight, screens, available);
}

void Form::move(int x, int y)
{
    const QPoint p = ontoScreen(QPoint(x, y));
    x = p.x();
    y = p.y();
    given_ = p;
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

QPoint Form::place() const
{
    if (asked_)
        return *asked_;
    const QPoint seen = pos();
    if (given_ && std::abs(seen.x() - given_->x()) <= frameSlack && std::abs(seen.y() - given_->y()) <= frameSlack)
        return *given_;
    return seen;
}

void Form::moveEvent(QMoveEvent *e)
{
    // From the window system's first report on, its word counts.
    asked_.reset();
    QWidget::moveEvent(e);
}

void Form::GrowWithWindow(QWidget *control) { follow(control, Follow::Grow); }
void Form::WidenWithWindow(QWidget *control) { follow(control, Follow::Widen); }
void Form::KeepAtBottom(QWidget *control) { follow(control, Follow::Down); }

void Form::follow(QWidget *control, Follow how)
{
    followers_.append({control, control->geometry(), how});
    placeFollowers();
}

void Form::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeFollowers();
}

void Form::placeFollowers()
{
    const int dx = std::max(0, width() - designSize_.width());
    const int dy = std::max(0, height() - designSize_.height());
    for (const Follower &f : std::as_const(followers_)) {
        switch (f.how) {
        case Follow::Grow:
            f.control->setGeometry(f.design.adjusted(0, 0, dx, dy));
            break;
        case Follow::Widen:
            f.control->setGeometry(f.design.adjusted(0, 0, dx, 0));
            break;
        case Follow::Down:
            f.control->setGeometry(f.design.translated(0, dy));
            break;
        }
    }
}

void Form::Reveal()
{
    if (!closedAt_ || !isHidden())
        return;
    const QPoint at = *closedAt_;
    closedAt_.reset();
    // The keyboard stays where the user works (a list gone through with the arrow keys, say).
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    move(at);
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
    else
        closedAt_ = place();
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
