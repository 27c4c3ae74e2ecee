// A notification service for the tests: registers org.freedesktop.Notifications on the bus at the address given,
// writes "summary<TAB>body" of each notification to a file, one line each, and with --click clicks each one
// (its default action) as a user would. Prints "ready" once the name is registered.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>

class Service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    Service(QDBusConnection bus, QString out, bool click) : bus_(bus), out_(std::move(out)), click_(click) {}

public slots:
    Q_SCRIPTABLE uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                             const QStringList &, const QVariantMap &, int)
    {
        QFile file(out_);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write((summary + QLatin1Char('\t') + body + QLatin1Char('\n')).toUtf8());
        const uint id = ++last_;
        if (click_)
            QTimer::singleShot(0, this, [this, id] { emit ActionInvoked(id, QStringLiteral("default")); });
        return id;
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &action_key);

private:
    QDBusConnection bus_;
    QString out_;
    bool click_;
    uint last_ = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("listener"));
    Service service(bus, args[2], args.contains(QStringLiteral("--click")));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "notifylistener.moc"
