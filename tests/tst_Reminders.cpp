// The reminders of a run (Reminders.h, RemindScan.h) driven through the clock's seam, shown through a private
// session bus with a notification service of the tests' own, and the ログオン時に起動 toggle's entry.
#include "Fixture.h"
#include "RemindScan.h"
#include "Reminders.h"
#include "SettingsWatch.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Autostart.h"
#include "os/Clock.h"
#include "os/Notify.h"
#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/PopupMenu.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace fixture;

namespace {

QDateTime at(int day, int hour, int minute = 0) { return QDateTime(QDate(2024, 12, day), QTime(hour, minute)); }

QStringList noticeLines()
{
    QStringList lines;
    for (const QString &line : logLines())
        if (line.startsWith(QStringLiteral("通知: ")))
            lines << line;
    return lines;
}

#ifdef LISTENER_PATH
// A bus of the test's own (its socket in the test's folder) with the notification service on it; both end with
// the object.
class PrivateBus {
public:
    explicit PrivateBus(const QString &folder)
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + folder + "/bus"});
        if (!daemon_.waitForStarted())
            return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        received_ = folder + "/received";
        listener_.start(QStringLiteral(LISTENER_PATH), {address_, received_, QStringLiteral("--click")});
        while (!listener_.canReadLine() && listener_.waitForReadyRead(10000)) {
        }
        ready_ = listener_.readLine().trimmed() == "ready";
    }
    ~PrivateBus()
    {
        for (QProcess *p : {&listener_, &daemon_}) {
            p->kill();
            p->waitForFinished();
        }
    }
    bool ready() const { return ready_; }
    QString address() const { return address_; }
    QStringList received() const
    {
        QFile file(received_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QProcess daemon_, listener_;
    QString address_, received_;
    bool ready_ = false;
};
#endif

// Requirement 1 reminded at 09:00 and requirement 2 at 09:30 on the 20th; the clock at 08:00.
void writeTwoReminders(Folder &folder)
{
    os::SetNowForTests(at(20, 8));
    folder.write("Data1", {H + ",1,0,0,2024/12/01,2024/12/20,,0", "0", "ticked",
                           H + ",2,0,0,2024/12/01,2024/12/20 10:00,,30", "0", "moved"});
}

} // namespace

class TestReminders : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { os::SetNowForTests(std::nullopt); }
    void scan_data();
    void scan();
    void reminderShownThroughTheBusAndClicked();
    void changedOrTickedBeforeItsTimeIsNotReminded();
    void ownWritesAreToldAndNotLookedAtAgain();
    void autostartToggleWritesAndRemovesTheEntry();
};

// One requirement's header against a span from 08:00 to 09:00 on the 20th.
void TestReminders::scan_data()
{
    QTest::addColumn<QString>("fields"); // marks, registration date and the date fields after the number
    QTest::addColumn<bool>("reminded");
    QTest::addColumn<QDateTime>("next");
    QTest::addColumn<int>("overdue");
    QTest::addColumn<int>("today");
    const QDateTime none;
    QTest::newRow("date alone at nine") << "0,0,2024/12/01,2024/12/20,,0" << true << none << 0 << 1;
    QTest::newRow("minutes before the time") << "0,0,2024/12/01,2024/12/20 10:00,,60" << true << none << 0 << 1;
    QTest::newRow("at the span's start is passed") << "0,0,2024/12/01,2024/12/20 08:00,,0" << false << none << 1 << 0;
    QTest::newRow("after the span is next")
        << "0,0,2024/12/01,2024/12/21 10:00,毎日,30" << false << at(21, 9, 30) << 0 << 0;
    QTest::newRow("done") << "1,0,2024/12/01,2024/12/20,,0" << false << none << 0 << 0;
    QTest::newRow("deleted") << "0,1,2024/12/01,2024/12/20,,0" << false << none << 0 << 0;
    QTest::newRow("no reminder set") << "0,0,2024/12/01,2024/12/19" << false << none << 1 << 0;
    QTest::newRow("reminder that is no number") << "0,0,2024/12/01,2024/12/20,,x" << false << none << 0 << 1;
    QTest::newRow("due that is no date") << "0,0,2024/12/01,2024/13/40,,0" << false << none << 0 << 0;
}

void TestReminders::scan()
{
    QFETCH(QString, fields);
    QFETCH(bool, reminded);
    QFETCH(QDateTime, next);
    QFETCH(int, overdue);
    QFETCH(int, today);
    const QByteArray bytes = cp932({H + ",7," + fields, "0,10", "report", H + ",8,0,0,2024/12/01", "0", "plain"});
    const reminders::Found found = reminders::Scan(bytes, 9, at(20, 8), at(20, 9));
    QCOMPARE(found.due.size(), size_t(reminded ? 1 : 0));
    if (reminded) {
        QCOMPARE(found.due[0].number, 7);
        QCOMPARE(reminders::Summary(found.due[0]), QStringLiteral("report"));
    }
    QCOMPARE(found.next.value_or(QDateTime()), next);
    QCOMPARE(found.overdue, overdue);
    QCOMPARE(found.today, today);
}

// The start sums up; at the reminder's moment the service gets the title and due, the log says it, and the
// service's click shows the requirement in the input window. A second run of the handler shows nothing again.
void TestReminders::reminderShownThroughTheBusAndClicked()
{
#ifndef LISTENER_PATH
    QSKIP("no session bus on this platform");
#else
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    Folder folder;
    PrivateBus bus(folder.path(QString()));
    QVERIFY2(bus.ready(), "the private bus or the notification service did not start");
    os::SetNotifyBusForTests(bus.address());
    const auto unset = qScopeGuard([] { os::SetNotifyBusForTests({}); });
    os::SetNowForTests(at(20, 8));
    folder.write("Data1", {H + ",1,0,0,2024/12/01,2024/12/20 09:30,,30", "0", "週報を出す", "本文",
                           H + ",2,0,0,2024/12/01,2024/12/19", "0", "期限切れ", H + ",3,1,0,2024/12/01,2024/12/20,,0",
                           "0", "済み"});
    Startup start(folder);
    QVERIFY(logLines().contains(QStringLiteral("期限: 期限切れ 1件、今日 1件")));
    QTRY_COMPARE(bus.received(), QStringList{QStringLiteral("Velm\t期限切れ 1件、今日 1件")});
    QCOMPARE(Reminders->Next(), at(20, 9));

    Alog->close(); // closed by the user: the reminder brings it back
    os::SetNowForTests(at(20, 9));
    Reminders->timerTimeout();
    QCOMPARE(noticeLines(), QStringList{QStringLiteral("通知: 1件目 週報を出す (期限 2024/12/20 09:30)")});
    QVERIFY(Alog->isVisible());
    QTRY_COMPARE(bus.received().value(1), QStringLiteral("週報を出す\t期限 2024/12/20 09:30"));
    QTRY_COMPARE(Input_Form->youken_in->text(), QStringLiteral("週報を出す"));
    QVERIFY(!Reminders->Next());

    Reminders->timerTimeout();
    QCOMPARE(noticeLines().size(), 1);
#endif
}

// A tick saved by the program, and a later due written by another program, move the next reminder; only the
// requirement as it stands at the moment is reminded. With no notification service, the log line alone.
void TestReminders::changedOrTickedBeforeItsTimeIsNotReminded()
{
    Folder folder;
    writeTwoReminders(folder);
    Startup start(folder);
    QCOMPARE(Reminders->Next(), at(20, 9));

    Input_Form->Data_checked(1, 1, 0);
    QTRY_COMPARE(Reminders->Next(), at(20, 9, 30));
    folder.write("Data1",
                 {H + ",1,1,0,2024/12/01,2024/12/20,,0", "0", "ticked", H + ",2,0,0,2024/12/01,2024/12/20 11:00,,30",
                  "0", "moved", H + ",3,0,0,2024/12/01,2024/12/20 07:00,,0", "0", "set in the past"});
    QTRY_COMPARE(Reminders->Next(), at(20, 10, 30));

    os::SetNowForTests(at(20, 9, 30));
    Reminders->timerTimeout();
    QVERIFY(noticeLines().isEmpty());
    os::SetNowForTests(at(20, 10, 30));
    Reminders->timerTimeout();
    QCOMPARE(noticeLines(), QStringList{QStringLiteral("通知: 2件目 moved (期限 2024/12/20 11:00)")});
}

// A tick in the selection list moves the next reminder right after it is written, before the folder watch reports
// the save, and the watch then does not look at the file again.
void TestReminders::ownWritesAreToldAndNotLookedAtAgain()
{
    Folder folder;
    writeTwoReminders(folder);
    Startup start(folder);
    QCOMPARE(Reminders->Next(), at(20, 9));
    click(Main_Form->Or_Select_btn);
    QSignalSpy watched(Reminders->findChild<FileWatch *>(), &FileWatch::changed);
    const int looks = Reminders->Looks();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QTRY_COMPARE(Reminders->Next(), at(20, 9, 30));
    QCOMPARE(watched.count(), 0); // the watch reports once the folder has been quiet for a while
    QCOMPARE(Reminders->Looks(), looks + 1);
    QTRY_VERIFY(watched.count() > 0);
    QCOMPARE(Reminders->Looks(), looks + 1);
}

// The toggle writes the entry for this program (0600, replacing a link at its name without writing through it)
// and removes it; an entry of another program shows unchecked.
void TestReminders::autostartToggleWritesAndRemovesTheEntry()
{
#ifdef Q_OS_WIN
    QSKIP("the Startup folder's shortcut is the shell's");
#else
    Folder folder;
    const Environment environment({"XDG_CONFIG_HOME"});
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path("config")));
    const QString entry = folder.path("config/autostart/velm.desktop");
    QCOMPARE(os::AutostartPath(), entry);
    QDir().mkpath(folder.path("config/autostart"));
    writeFile(folder.path("elsewhere"), "kept\n");
    QVERIFY(QFile::link(folder.path("elsewhere"), entry));
    os::SetAutostart(QStringLiteral("/opt/other copy/velm"), false); // removes the link, not what it points at
    QVERIFY(!QFileInfo::exists(entry) && !QFileInfo(entry).isSymLink());
    QVERIFY(QFile::link(folder.path("elsewhere"), entry));

    Startup start(folder);
    ui::MenuItem *toggle = menuItem(QStringLiteral("ログオン時に起動"));
    QVERIFY(toggle && toggle->action()->isEnabled());
    QVERIFY(!toggle->action()->isChecked());
    fromMenu(toggle);
    QVERIFY(toggle->action()->isChecked());
    const QFileInfo written(entry);
    QVERIFY(written.isFile() && !written.isSymLink());
    QCOMPARE(readFile(folder.path("elsewhere")), QByteArray("kept\n"));
    struct stat st{};
    QCOMPARE(::lstat(QFile::encodeName(entry).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0600u);
    const QByteArray text = readFile(entry);
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains(os::AutostartExecLine(QCoreApplication::applicationFilePath()).toUtf8() + '\n'));
    QVERIFY(!os::AutostartOn(QStringLiteral("/opt/other copy/velm")));

    fromMenu(toggle);
    QVERIFY(!toggle->action()->isChecked());
    QVERIFY(!QFileInfo::exists(entry));
    QCOMPARE(os::AutostartExecLine(QStringLiteral("/a \"b\"/$c\\d%e")),
             QStringLiteral("Exec=\"/a \\\\\"b\\\\\"/\\\\$c\\\\\\\\d%%e\""));
#endif
}

QTEST_MAIN(TestReminders)
#include "tst_Reminders.moc"
