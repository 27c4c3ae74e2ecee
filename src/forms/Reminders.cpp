#include "Reminders.h"
#include "Requirements.h"
#include "SettingsWatch.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "UMainState.h"

#include "os/Clock.h"
#include "ui/Dispatch.h"
#include "ui/Notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

TReminders *Reminders = nullptr;

namespace {

// The timer wakes at least this often, so that a clock set forward or a sleep of the machine delays a reminder
// by no more than this.
constexpr qint64 longestWaitMs = 60 * 60 * 1000;

// The key of the start's summary: a click on it shows the log.
constexpr int summaryKey = 0;

} // namespace

void Reminders_Create()
{
    Reminders = new TReminders(Main_Form);
    QObject::connect(Reminders, &QObject::destroyed, [] { Reminders = nullptr; });
    Reminders->Start();
}

TReminders::TReminders(QObject *parent)
    : QObject(parent), watch_(new FileWatch({dataPath()}, this)), notifier_(new ui::Notifier(this))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TReminders::timerTimeout);
    look_.setSingleShot(true);
    look_.setInterval(0);
    connect(&look_, &QTimer::timeout, this, &TReminders::dataChanged);
    connect(watch_, &FileWatch::changed, this, &TReminders::dataWatchChanged);
    connect(&requirements::Listen(), &requirements::Writes::written, this, &TReminders::dataWritten);
    connect(notifier_, &ui::Notifier::clicked, this, &TReminders::notifierClicked);
}

QString TReminders::dataPath() const { return QFileInfo(Kanri_file).dir().filePath(QStringLiteral("Data1")); }

void TReminders::Start()
{
    const QDateTime now = os::Now();
    since_ = now;
    const auto found = scan(now);
    if (!found)
        return;
    // Said only when there is something to say: a start with nothing due leaves the log as it was.
    if (found->overdue + found->today > 0) {
        const QString counts = reminders::CountText(*found);
        Alog->msglb_log(QStringLiteral("期限: ") + counts);
        notifier_->show(QStringLiteral("Velm"), counts, summaryKey);
    }
    wait(found->next, now);
}

std::optional<reminders::Found> TReminders::scan(const QDateTime &now)
{
    ++looks_;
    looked_ = {};
    try {
        records::DataFile file(dataPath(), kugiri_len);
        if (!file.exists())
            return reminders::Found{};
        const QByteArray &bytes = file.form();
        looked_ = file.state();
        reminders::Found found;
        file.naming([&] { found = reminders::Scan(bytes, kugiri_len, since_, now); });
        lastError_.clear();
        return found;
    } catch (const os::Error &e) {
        // The file's own error is said where the user lists it; here once, until the file changes.
        if (e.message() != lastError_)
            Alog->msglb_log(QStringLiteral("通知を確かめられません: ") + e.message());
        lastError_ = e.message();
        return std::nullopt;
    }
}

void TReminders::wait(const std::optional<QDateTime> &next, const QDateTime &now)
{
    next_ = next;
    if (!next) {
        timer_.stop();
        return;
    }
    timer_.start(int(std::clamp<qint64>(now.msecsTo(*next), 0, longestWaitMs)));
}

void TReminders::timerTimeout()
{
    ui::Dispatch([this] {
        const QDateTime now = os::Now();
        if (now < since_) { // the clock went back: nothing before it is shown again
            since_ = now;
        }
        const auto found = scan(now);
        since_ = now;
        if (!found)
            return wait(std::nullopt, now);
        for (const reminders::Reminder &r : found->due) {
            if (r.number == summaryKey || shown_.contains({r.number, r.at.toSecsSinceEpoch()}))
                continue;
            shown_.insert({r.number, r.at.toSecsSinceEpoch()});
            Alog->msglb_log(QStringLiteral("通知: ") + QString::number(r.number) + QStringLiteral("件目 ") +
                            reminders::Summary(r) + QStringLiteral(" (") + reminders::Body(r) + QLatin1Char(')'));
            notifier_->show(reminders::Summary(r), reminders::Body(r), r.number);
        }
        wait(found->next, now);
    });
}

void TReminders::dataWatchChanged()
{
    // Velm's own writes were looked at when they were made: only another program's change is looked at here.
    if (!os::StateAt(dataPath()).same(looked_))
        dataChanged();
}

void TReminders::dataWritten(const QString &path)
{
    if (QFileInfo(path) == QFileInfo(dataPath()))
        look_.start();
}

void TReminders::dataChanged()
{
    ui::Dispatch([this] {
        const QDateTime now = os::Now();
        // A reminder whose moment came while the timer's event waited is still shown; what a save sets in the
        // past is not.
        if (next_ && *next_ <= now)
            return timerTimeout();
        since_ = std::max(since_, now);
        const auto found = scan(now);
        wait(found ? found->next : std::nullopt, now);
    });
}

void TReminders::notifierClicked(int number)
{
    ui::Dispatch([number] {
        if (number == summaryKey)
            return Alog->Reveal();
        // While the archive is browsed the input window shows the archive's requirements only.
        if (data_file == delete_file) {
            Alog->msglb_log(QStringLiteral("削除分閲覧中は通知の要件を表示できません: ") + QString::number(number) +
                            QStringLiteral("件目"));
            return;
        }
        // Chosen as a clicked row is, so that a store into the shown one goes into this one.
        Rep_No = number;
        Input_Form->Data_Get(number);
    });
}
