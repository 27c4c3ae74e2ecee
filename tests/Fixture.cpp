#include "Fixture.h"

#include "UAlog.h"
#include "UMain.h"

#include "os/Paths.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QStringEncoder>
#include <QTest>

namespace fixture {

QByteArray cp932Text(const QString &text)
{
    QStringEncoder encoder("Windows-31J");
    return encoder.encode(text);
}

QByteArray cp932(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return cp932Text(text);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

Folder::Folder()
{
    os::SetExecDirForTests(dir_.path());
    ui::SetDialogHooksForTests({
        [this](const QString &t) { boxes.messages << t; },
        [this](const QString &t) {
            boxes.confirms << t;
            return boxes.confirmAnswer;
        },
        [this](const QString &t) { boxes.errors << t; },
    });
}

Folder::~Folder()
{
    ui::SetDialogHooksForTests({});
    os::SetExecDirForTests(QString());
}

Startup::Startup(Folder &, bool activate)
{
    CreateAllForms();
    if (activate) {
        Main_Form->show();
        Main_Form->activateWindow();
        // The first activation shows the log window.
        if (!QTest::qWaitFor([] { return Alog->isVisible(); }, 2000))
            qWarning("the main window's first activation did not happen");
    }
    QCoreApplication::processEvents();
}

Startup::~Startup() { DestroyAllForms(); }

void moveOver(QWidget *widget, QPoint pos)
{
    // Delivered to the widget itself, whatever window lies on top at that screen point.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace fixture
