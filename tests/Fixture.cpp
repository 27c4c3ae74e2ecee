#include "Fixture.h"

#include "UAlog.h"
#include "UMain.h"

#include "os/Clock.h"
#include "os/Paths.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/ListBox.h"
#include "ui/PopupMenu.h"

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
        [this](const QString &, const QString &text) {
            boxes.asked << text;
            return boxes.askAnswer;
        },
    });
}

Folder::~Folder()
{
    ui::SetDialogHooksForTests({});
    os::SetExecDirForTests(QString());
    os::SetUserDataDirForTests(QString());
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

void click(QWidget *widget, Qt::MouseButton button) { QTest::mouseClick(widget, button); }

void clickRow(ui::ListBox *list, int row, Qt::MouseButton button, On on)
{
    const QRect r = list->visualRect(list->model()->index(row, 0));
    const QPoint at = on == On::Box ? QPoint(r.left() + 5, r.center().y()) : QPoint(r.left() + 60, r.center().y());
    QTest::mouseClick(list->viewport(), button, {}, at);
}

void typeKey(QWidget *widget, Qt::Key key)
{
    widget->setFocus();
    QTest::keyPress(widget, key);
    QTest::keyRelease(widget, key);
}

QStringList rows(const ui::ListBox *list, bool marks)
{
    const auto *checks = qobject_cast<const ui::CheckListBox *>(list);
    QStringList r;
    for (int i = 0; i < list->Count(); ++i)
        r << (marks && checks && checks->Checked(i) ? "[x] " : "") + list->Item(i);
    return r;
}

QStringList logLines()
{
    // The time text has as many colons in every line; the message follows the colon after it.
    const int colons = static_cast<int>(os::LongTimeText(QTime(1, 2, 3)).count(QLatin1Char(':')));
    QStringList lines;
    for (const QString &line : rows(Alog->Msg_LB))
        lines << line.section(QLatin1Char(':'), colons + 1, -1);
    return lines;
}

void fromMenu(ui::MenuItem *item)
{
    click(Main_Form->kanri_CB->viewport(), Qt::RightButton);
    choose(item);
}

void choose(ui::MenuItem *item)
{
    auto *menu = qobject_cast<QMenu *>(item->parent());
    if (!menu || !menu->isVisible())
        qWarning("the popup menu is not open");
    if (menu)
        menu->hide();
    item->action()->trigger();
}

} // namespace fixture
