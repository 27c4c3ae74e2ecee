#include "Fixture.h"

#include "DataFileRecords.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"
#include "VelmForms.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Paths.h"
#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/ListBox.h"
#include "ui/Memo.h"
#include "ui/PopupMenu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Every test program runs with a home and a runtime folder of its own, set before the application object
// exists, so that nothing Qt or the program keeps for a user (caches, runtime files, the user's data folder)
// lands outside a temporary folder; the folder goes when the program ends.
void ownHome()
{
    static QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary folder for the test's home");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qunsetenv(name);
}
Q_CONSTRUCTOR_FUNCTION(ownHome)

} // namespace

namespace fixture {

QString presentFace()
{
    for (const QString &family : QFontDatabase::families())
        if (family != "Meiryo UI" && family != "Tahoma" && QFontInfo(QFont(family)).family() == family)
            return family;
    // A platform that lists no faces (the offscreen one on Windows) stands in for none: any name is shown as it is.
    return QFontDatabase::families().isEmpty() ? QStringLiteral("MS Gothic") : QString();
}

QByteArray cp932Text(const QString &text)
{
#ifdef Q_OS_WIN
    // Qt has no converter for the code page here; the program's table is checked against Linux's converter
    // on Linux (tst_codepage).
    return os::EncodeCodePage(text);
#else
    QStringEncoder encoder("Windows-31J");
    return encoder.encode(text);
#endif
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

Tmpfs::Tmpfs(const Folder &folder, const QString &name, const QString &options) : path_(folder.path(name))
{
#ifdef Q_OS_WIN
    why_ = "tmpfs is a Linux file system";
    return;
#else
    if (geteuid() != 0) {
        why_ = "needs root to mount a small tmpfs";
        return;
    }
    // The mount point is made here, inside the test's folder, so that nothing else is ever mounted over.
    if (name.contains('/') || QFileInfo::exists(path_) || !QDir().mkdir(path_)) {
        why_ = "the mount point must be a new folder in the test's folder";
        return;
    }
    mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", options, "tmpfs", path_}) == 0;
    if (!mounted_)
        why_ = "mounting a tmpfs is not allowed here";
#endif
}

Tmpfs::~Tmpfs()
{
    // A file a failed check left open would keep the mount busy: detach it then, it goes when the file closes.
    if (mounted_ && QProcess::execute("umount", {path_}) != 0)
        QProcess::execute("umount", {"-l", path_});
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
        [this](const QString &, const QStringList &texts) {
            boxes.choices = texts;
            return boxes.chooseAnswer;
        },
        [this](const QStringList &) { return boxes.saveAnswer; },
        [this](const QStringList &) { return boxes.openAnswer; },
        [this] { return boxes.printAnswer; },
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

void PerTest::begin(bool started, std::optional<QDateTime> now)
{
    folder = new Folder;
    if (now)
        os::SetNowForTests(*now);
    if (started)
        start = new Startup(*folder, false);
}

void PerTest::end()
{
    os::SetNowForTests(std::nullopt);
    delete start;
    start = nullptr;
    delete folder;
    folder = nullptr;
}

void PerTest::showFirstOf(const QStringList &data)
{
    folder->write("Data1", data);
    check_str = "0";
    kensaku_tbl_last = 1;
    kensaku_tbl[1] = 0;
    Select_Form->data_Get(data_file);
    clickRow(Select_Form->Select_CB, 0);
}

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

void storeAnyway(int number, const QStringList &lines)
{
    using records::Put;
    if (records::Data_put(number, data_file, lines, check_str, kugiri_len, Put::Replace) == records::Outcome::Refused)
        records::Data_put(number, data_file, lines, check_str, kugiri_len, Put::Add);
}

void addItem(const QString &name, Qt::MouseButton button)
{
    Main_Form->kanri_in->setText(name);
    click(Main_Form->kanri_btn, button);
}

void typeAndStore(const QString &title, const QString &details, Qt::MouseButton button)
{
    Input_Form->youken_in->setText(title);
    Input_Form->Memo1->setPlainText(details);
    click(Input_Form->add_rep_btn, button);
}

void checkItems(const QList<int> &rows)
{
    Main_Form->kanri_CB->ClearChecks();
    for (int r : rows)
        clickRow(Main_Form->kanri_CB, r, Qt::LeftButton, On::Box);
}

void startListed(Folder *folder, Startup *&start, const QStringList &data)
{
    folder->write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15", "[Youken_No]", "4"});
    folder->write("Data1", data);
    delete start;
    start = new Startup(*folder, false);
    click(Main_Form->Or_Select_btn);
}

void chooseFont(const QString &face, int pixels)
{
    ui::FontDialog::SetHookForTests([face, pixels](const QFont &) {
        QFont font(face);
        font.setPixelSize(pixels);
        return std::optional<QFont>(font);
    });
    fromMenu(Main_Form->pop_Font);
    ui::FontDialog::SetHookForTests({});
}

ui::MenuItem *menuItem(const QString &text)
{
    for (ui::MenuItem *item : Main_Form->PopupMenu1->findChildren<ui::MenuItem *>())
        if (item->action()->text() == text)
            return item;
    return nullptr;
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
