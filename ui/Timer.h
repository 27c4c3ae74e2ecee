#pragma once

#include <QObject>
#include <QTimer>

namespace ui {

// A timer that ticks every 1000 ms from its creation until it is disabled.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject *parent);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }

signals:
    void tick();

private:
    QTimer timer_;
};

} // namespace ui
