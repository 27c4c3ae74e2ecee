#pragma once
// The reminders of a run (RemindScan.h says which they are): at start one log line and one notification sum up what is
// overdue and due today, when anything is; then, at each reminder's moment, the requirement's notification (title and
// due), a log line that brings the log window back, and a click on the notification shows the requirement in the input
// window. The data file is not walked on a clock: the moment of the next reminder is kept, and a single-shot timer
// waits for it; it is found again when the file changes: at once for a write of Velm's own (Requirements.h tells of
// it), and, for another program's, when the folder watch sees the file other than it was last looked at. What is
// reminded is read from the file at the moment itself, so that a requirement changed or ticked before then is reminded
// as it stands then, or not at all. Each reminder is shown once a run.

#include "RemindScan.h"

#include "os/FileState.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <optional>
#include <utility>

class FileWatch;
namespace ui {
class Notifier;
}

class TReminders : public QObject {
    Q_OBJECT
public:
    explicit TReminders(QObject *parent);

    // The start's summary, then the wait for the first reminder.
    void Start();
    // The moment the timer waits for, nothing when no reminder lies ahead.
    std::optional<QDateTime> Next() const { return next_; }

    // What is due by now is shown; then the timer waits for the next one.
    void timerTimeout();
    // The data file changed: the next moment is found again (what was due by the old one is shown first).
    void dataChanged();
    // This program wrote path: the file is looked at once the handler that wrote it is done (one look for the
    // writes of one handler).
    void dataWritten(const QString &path);
    // The folder of the data file changed: the file is looked at again when it is not the one looked at last.
    void dataWatchChanged();
    void notifierClicked(int number);
    // How many times the file was looked at: for the tests.
    int Looks() const { return looks_; }

private:
    QString dataPath() const;
    // The file's reminders from since_ to now; an error is logged once and counts as none.
    std::optional<reminders::Found> scan(const QDateTime &now);
    void wait(const std::optional<QDateTime> &next, const QDateTime &now);

    QTimer timer_;
    QTimer look_; // the look after this program's writes
    FileWatch *watch_ = nullptr;
    ui::Notifier *notifier_ = nullptr;
    QDateTime since_;                    // reminders up to this moment have been shown or passed
    std::optional<QDateTime> next_;      // the next reminder's moment
    QSet<std::pair<int, qint64>> shown_; // requirement and moment of each reminder shown
    QString lastError_;                  // the last error logged, so that it is logged once
    os::FileState looked_;               // the state of the file as it was last looked at
    int looks_ = 0;
};

// Made by the main window's creation (VelmForms), ended with it.
extern TReminders *Reminders;
void Reminders_Create();
