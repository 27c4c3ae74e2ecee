/*
 * Turns a repeating one-second QTimer into tick(), emitted from within a function handed to
 * Dispatch.
 */
#include "ui/Timer.h"
#include "ui/Dispatch.h"

namespace ui {

Timer::Timer(QObject *parent) : QObject(parent)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { Dispatch([this] { emit tick(); }); });
    timer_.start();
}

void Timer::SetEnabled(bool enabled)
{
    // Starting a running QTimer again would restart its interval and delay the next tick.
    if (enabled == timer_.isActive())
        return;
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

} // namespace ui
