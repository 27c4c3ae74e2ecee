// The real program on a real desktop: Xvfb with the openbox window manager, which frames, places and closes
// the windows as users' desktops do. Checks that every window comes up at its design place on a first start
// and, once moved, exactly where the user left it, start after start: the saved place is the frame's
// top-left corner, and the frame is put back there. Then one day of a user's work by pointer and keyboard
// (xdotool), with the files read back after every step.
//
// With VELM_UNDER_WINE naming a velm.exe, the same runs drive the Windows program under Wine instead (make
// test-windows sets it, with the Wine prefix and the Japanese locale in the environment).

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "XClient.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <vector>

namespace {

using Places = std::map<QString, QPoint>; // window title → frame's top-left corner

bool underWine() { return !qEnvironmentVariableIsEmpty("VELM_UNDER_WINE"); }

// The places startApart() starts the four windows at: main, log, input, selection.
const QByteArray apartPlaces = "[Form_xy]\r\n0,0\r\n0,580\r\n260,0\r\n680,0\r\n";

// Writes the bytes as a file of the user's would hold them; false when it cannot.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QString mainTitle = QStringLiteral("Velm 管理");
const QString logTitle = QStringLiteral("Message LOG");
const QString inputTitle = QStringLiteral("要件入力");
const QString selectTitle = QStringLiteral("選択項目");
const QString boxTitle = QStringLiteral("Velm"); // the program's message boxes

// In plain words, so that a failure reads well in any terminal.
QString describe(const Places &places)
{
    const std::map<QString, QString> names{
        {mainTitle, "main"}, {logTitle, "log"}, {inputTitle, "input"}, {selectTitle, "selection"}};
    QStringList parts;
    for (const auto &[title, p] : places)
        parts << QStringLiteral("%1 %2,%3").arg(names.count(title) ? names.at(title) : title).arg(p.x()).arg(p.y());
    return parts.join(QStringLiteral("; "));
}

Places allAt(QPoint main, QPoint log, QPoint input, QPoint select)
{
    return {{mainTitle, main}, {logTitle, log}, {inputTitle, input}, {selectTitle, select}};
}

// Started programs die with the test, whatever ends it.
void dieWithTheTest(QProcess &p)
{
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// An X client that sees and handles the managed windows the way a user does through the window manager.
class X : public XClient {
public:
    using XClient::XClient;

    bool windowManagerRunning() { return !property(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty(); }

    // The window that the window manager has given the focus to.
    xcb_window_t activeWindow()
    {
        const QByteArray value = property(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        xcb_window_t w = XCB_NONE;
        if (value.size() >= 4)
            std::memcpy(&w, value.constData(), 4);
        return w;
    }

    // A popup menu is open: a window that the window manager does not manage, mapped over the others. The
    // window manager keeps a window of that kind of its own, mapped off the screen.
    bool popupShown()
    {
        auto *tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
        if (!tree)
            return false;
        bool shown = false;
        const xcb_window_t *kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i) {
            auto *attr = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, kids[i]), nullptr);
            auto *geo = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, kids[i]), nullptr);
            shown = attr && geo && attr->override_redirect && attr->map_state == XCB_MAP_STATE_VIEWABLE &&
                    geo->x + geo->width > 0 && geo->y + geo->height > 0;
            std::free(attr);
            std::free(geo);
        }
        std::free(tree);
        return shown;
    }

    // The window is mapped and all its ancestors are: it is on the screen and takes clicks.
    bool viewable(xcb_window_t w)
    {
        auto *attr = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
        const bool shown = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attr);
        return shown;
    }
    bool viewable(const QString &title)
    {
        const auto found = windows();
        return found.count(title) && viewable(found.at(title));
    }

    // The managed windows by title, each with its client window.
    std::map<QString, xcb_window_t> windows()
    {
        std::map<QString, xcb_window_t> found;
        const QByteArray list = property(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
        for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
            xcb_window_t w;
            std::memcpy(&w, list.constData() + i, 4);
            found[QString::fromUtf8(property(w, "_NET_WM_NAME", atom("UTF8_STRING")))] = w;
        }
        return found;
    }

    // The managed windows with the title, in the window manager's order: two programs show the same titles.
    std::vector<xcb_window_t> windowsTitled(const QString &title)
    {
        std::vector<xcb_window_t> found;
        const QByteArray list = property(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
        for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
            xcb_window_t w;
            std::memcpy(&w, list.constData() + i, 4);
            if (QString::fromUtf8(property(w, "_NET_WM_NAME", atom("UTF8_STRING"))) == title)
                found.push_back(w);
        }
        return found;
    }

    // Where the top-left corner of the window's frame is: the corner of its ancestor right below the root,
    // or of the window itself when the window manager draws no frame.
    std::optional<QPoint> frameCorner(xcb_window_t w)
    {
        for (;;) {
            auto *tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr);
            if (!tree)
                return std::nullopt;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root_ || parent == XCB_NONE)
                break;
            w = parent;
        }
        auto *geo = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        if (!geo)
            return std::nullopt;
        const QPoint corner(geo->x, geo->y);
        std::free(geo);
        return corner;
    }

    Places places()
    {
        Places result;
        for (const auto &[title, w] : windows())
            if (auto corner = frameCorner(w))
                result[title] = *corner;
        return result;
    }

    // Moves the frame's top-left corner to p, as a pager or a drag of the title bar does.
    void moveFrame(xcb_window_t w, QPoint p)
    {
        constexpr uint32_t northWestGravity = 1, xGiven = 1 << 8, yGiven = 1 << 9, fromPager = 2 << 12;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atom("_NET_MOVERESIZE_WINDOW");
        ev.data.data32[0] = northWestGravity | xGiven | yGiven | fromPager;
        ev.data.data32[1] = static_cast<uint32_t>(p.x());
        ev.data.data32[2] = static_cast<uint32_t>(p.y());
        xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
        xcb_flush(conn_);
    }
};

// Wine takes longer to start a program and to end it.
int patience() { return underWine() ? 40000 : 10000; }

bool waitFor(const std::function<bool()> &done, int ms = patience())
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The [Form_xy] lines of a settings file.
QStringList savedPlaces(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList section;
    bool in = false;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('['))
            in = line == "[Form_xy]";
        else if (in && !line.isEmpty())
            section << QString::fromLatin1(line);
    }
    return section;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstStartAtTheDesignPlace_data();
    void firstStartAtTheDesignPlace();
    void windowsComeBackWhereTheyWereLeft();
    void windowsOffTheScreenComeOntoIt();
    void aUsersDay();
    void closedWindowsComeBackAtTheirPlace();
    void secondStartOnTheSameFolder();
    void listingADamagedFileShowsAnError();
    void theFontDialogOpens();
    void aSearchKeepsItsRows_data();
    void aSearchKeepsItsRows();
    void theLogWindowAppearsAtItsPlace();
    void placesStayWhenNothingMoves();

private:
    // A click of a mouse button (1 left, 3 right) at a point of a window's client area, once the window
    // manager has given that window the focus (so that keys typed next go to it); typing, keys. The X server
    // hands the program its events in order, so a step needs no pause after the one before it.
    void click(xcb_window_t w, int x, int y, int button = 1);
    // A right click that opens the item list's popup menu, and the menu's command chosen by keys.
    void popupCommand(xcb_window_t w, int downs);
    void type(const QString &text);
    void keys(const QStringList &names);
    void xdotool(const QStringList &args);
    // velm (or velm.exe) copied alone into a fresh folder, as users install it.
    struct Program {
        QTemporaryDir dir;
        QString path() const { return dir.filePath(underWine() ? QStringLiteral("velm.exe") : QStringLiteral("velm")); }
        QString settings() const { return dir.filePath(QStringLiteral("Kanri1")); }
    };
    void install(Program &program);
    bool start(QProcess &velm, const Program &program);
    // Starts the program whose settings place the four windows apart, and waits until they are there.
    void startApart(QProcess &velm, const Program &program);
    // Waits until the four windows are at the places wanted (within slack pixels) and stay there; returns
    // where they were seen.
    Places awaitPlaces(const Places &wanted, int slack = 0);
    bool closeMainWindow(QProcess &velm);

    QTemporaryDir home_; // the window manager's configuration, the session's runtime folder, the user's home
    QProcess xvfb_;
    QProcess openbox_;
    QByteArray display_;
    std::unique_ptr<X> x_;
};

void TestDesktop::initTestCase()
{
    // Xvfb picks a free display itself and tells which on its standard output.
    dieWithTheTest(xvfb_);
    xvfb_.setStandardErrorFile(QProcess::nullDevice());
    xvfb_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY2(xvfb_.waitForStarted(5000), "Xvfb does not start: tools/setup.sh installs it");
    QVERIFY2(waitFor([&] {
                 xvfb_.waitForReadyRead(100);
                 return xvfb_.canReadLine();
             }),
             "Xvfb names no display");
    display_ = ':' + xvfb_.readLine().trimmed();
    x_ = std::make_unique<X>(display_);
    QVERIFY2(x_->ok(), "no connection to " + display_);

    // A configuration folder of its own, so that a user's openbox settings change nothing here.
    QVERIFY(home_.isValid());
    QVERIFY(QDir(home_.path()).mkdir("home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    env.insert("XDG_CACHE_HOME", home_.filePath("cache"));
    dieWithTheTest(openbox_);
    openbox_.setProcessEnvironment(env);
    openbox_.setStandardOutputFile(QProcess::nullDevice());
    openbox_.setStandardErrorFile(QProcess::nullDevice());
    openbox_.start(QStringLiteral("openbox"), {"--sm-disable"});
    QVERIFY2(openbox_.waitForStarted(5000), "openbox does not start: tools/setup.sh installs it");
    QVERIFY2(waitFor([&] { return x_->windowManagerRunning(); }), "openbox does not take over the display");
}

void TestDesktop::cleanupTestCase()
{
    x_.reset();
    for (QProcess *p : {&openbox_, &xvfb_}) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
    }
}

void TestDesktop::install(Program &program)
{
    const QString built = underWine() ? qEnvironmentVariable("VELM_UNDER_WINE") : QStringLiteral(VELM_PATH);
    QVERIFY(program.dir.isValid());
    QVERIFY(QFile::copy(built, program.path()));
    QVERIFY(QFile::setPermissions(program.path(), QFile::permissions(built)));
}

bool TestDesktop::start(QProcess &velm, const Program &program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", home_.path());
    // A home of its own: nothing the program or Qt keeps for a user lands in the user's real home.
    env.insert("HOME", home_.filePath("home"));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.remove(name);
    dieWithTheTest(velm);
    velm.setProcessEnvironment(env);
    velm.setWorkingDirectory(QDir::tempPath()); // the files go beside the program, not the working folder
    velm.setProcessChannelMode(QProcess::ForwardedChannels);
    if (underWine())
        velm.start(QStringLiteral("wine"), {program.path()});
    else
        velm.start(program.path(), {});
    return velm.waitForStarted(5000);
}

void TestDesktop::startApart(QProcess &velm, const Program &program)
{
    QVERIFY(start(velm, program));
    const Places placed = allAt({0, 0}, {0, 580}, {260, 0}, {680, 0});
    // Wine's frames put windows a pixel or two off under openbox. Under Wine the windows are also listed
    // before they are mapped and moved to their places: a click before they settle lands on nothing.
    const int slack = underWine() ? 4 : 0;
    const Places seen = awaitPlaces(placed, slack);
    bool near = seen.size() == placed.size();
    for (const auto &[title, p] : seen)
        near = near && (p - placed.at(title)).manhattanLength() <= slack;
    QVERIFY2(near, qPrintable(describe(seen)));
}

Places TestDesktop::awaitPlaces(const Places &wanted, int slack)
{
    Places seen;
    auto arrived = [&] {
        seen = x_->places();
        for (const auto &[title, p] : wanted)
            if (!seen.count(title) || (seen[title] - p).manhattanLength() > slack || !x_->viewable(title))
                return false;
        return true;
    };
    // A window that got there and is moved on a moment later would be as wrong.
    if (waitFor(arrived)) {
        QThread::msleep(300);
        arrived();
    }
    Places result;
    for (const auto &[title, p] : seen)
        if (wanted.count(title))
            result[title] = p;
    return result;
}

bool TestDesktop::closeMainWindow(QProcess &velm)
{
    const auto windows = x_->windows();
    if (!windows.count(mainTitle))
        return false;
    x_->close(windows.at(mainTitle));
    return velm.waitForFinished(patience()) && velm.exitStatus() == QProcess::NormalExit && velm.exitCode() == 0;
}

void TestDesktop::firstStartAtTheDesignPlace_data()
{
    QTest::addColumn<QStringList>("settings"); // empty: no settings file
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<Places>("places");

    QTest::newRow("no settings file") << QStringList{} << false << allAt({0, 0}, {0, 0}, {0, 0}, {0, 0});
    // Reading the third line fails: the main window keeps its design place, the log window has its own.
    QTest::newRow("two position lines") << QStringList{"[Form_xy]", "50,60", "400,300"} << true
                                        << allAt({0, 0}, {400, 300}, {0, 0}, {0, 0});
}

void TestDesktop::firstStartAtTheDesignPlace()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, errorBox);
    QFETCH(Places, places);
    Program program;
    install(program);
    if (!settings.isEmpty())
        QVERIFY(putFile(program.settings(), settings.join("\r\n").toLatin1() + "\r\n"));

    QProcess velm;
    QVERIFY(start(velm, program));
    if (errorBox) {
        QVERIFY2(waitFor([&] { return x_->windows().count(boxTitle) == 1; }), "no error box");
        x_->close(x_->windows().at(boxTitle));
    }
    QCOMPARE(describe(awaitPlaces(places)), describe(places));
    QVERIFY(closeMainWindow(velm));
    QStringList saved;
    for (const auto &title : {mainTitle, logTitle, inputTitle, selectTitle})
        saved << QStringLiteral("%1,%2").arg(places[title].x()).arg(places[title].y());
    QCOMPARE(savedPlaces(program.settings()), saved);
}

void TestDesktop::windowsComeBackWhereTheyWereLeft()
{
    Program program;
    install(program);
    // Two of them partly on a monitor left of and above the primary one.
    const Places left = allAt({-30, 40}, {420, -12}, {420, 620}, {800, 150});

    QProcess first;
    QVERIFY(start(first, program));
    const Places designed = allAt({0, 0}, {0, 0}, {0, 0}, {0, 0});
    QCOMPARE(describe(awaitPlaces(designed)), describe(designed));
    for (const auto &[title, w] : x_->windows())
        x_->moveFrame(w, left.at(title));
    QCOMPARE(describe(awaitPlaces(left)), describe(left));
    QVERIFY(closeMainWindow(first));
    QCOMPARE(savedPlaces(program.settings()), QStringList({"-30,40", "420,-12", "420,620", "800,150"}));
    QFile settings(program.settings());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray bytes = settings.readAll();
    settings.close();

    for (int run = 2; run <= 4; ++run) {
        QProcess velm;
        QVERIFY(start(velm, program));
        QCOMPARE(describe(awaitPlaces(left)), describe(left));
        if (run == 3) {
            // Windows that the user closed keep the place they were closed at.
            const auto windows = x_->windows();
            x_->close(windows.at(logTitle));
            x_->close(windows.at(inputTitle));
            QVERIFY(waitFor([&] { return x_->windows().size() == 2; }));
        }
        QVERIFY(closeMainWindow(velm));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), bytes);
        settings.close();
    }
}

void TestDesktop::xdotool(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    QVERIFY2(p.waitForFinished(10000) && p.exitCode() == 0, "xdotool: tools/setup.sh installs it");
}

void TestDesktop::click(xcb_window_t w, int x, int y, int button)
{
    QVERIFY2(waitFor([&] { return x_->viewable(w); }), "the window to click is not shown");
    xdotool({"mousemove", "--window", QString::number(w), QString::number(x), QString::number(y), "click",
             QString::number(button)});
    QVERIFY2(waitFor([&] { return x_->activeWindow() == w; }), "the clicked window does not get the focus");
}

void TestDesktop::popupCommand(xcb_window_t w, int downs)
{
    click(w, 100, 250, 3);
    QVERIFY2(waitFor([&] { return x_->popupShown(); }), "no popup menu");
    keys(QStringList(downs, QStringLiteral("Down")) << QStringLiteral("Return"));
}

void TestDesktop::type(const QString &text) { xdotool({"type", "--delay", "30", text}); }

void TestDesktop::keys(const QStringList &names) { xdotool(QStringList{"key", "--delay", "150"} + names); }

// Places saved on a bigger screen or at a smaller scale. The screen is 1280 by 1024: a window whose title
// bar is on it stays exactly where it was, even with its bottom off the screen; the others come whole onto it,
// moved only as far as needed.
void TestDesktop::windowsOffTheScreenComeOntoIt()
{
    Program program;
    install(program);
    QVERIFY(putFile(program.settings(), "[Form_xy]\r\n2000,100\r\n100,3000\r\n-2000,-2000\r\n900,900\r\n"));
    QProcess velm;
    QVERIFY(start(velm, program));
    Places seen;
    const auto onScreen = [&] {
        seen = x_->places();
        if (seen.size() < 4)
            return false;
        const QPoint main = seen[mainTitle], log = seen[logTitle];
        return main.y() == 100 && main.x() > 1280 - 233 - 20 && main.x() <= 1280 - 233 && log.x() == 100 &&
               log.y() > 1024 - 132 - 60 && log.y() <= 1024 - 132 && seen[inputTitle] == QPoint(0, 0) &&
               seen[selectTitle] == QPoint(900, 900);
    };
    QVERIFY2(waitFor(onScreen), qPrintable(describe(seen)));
    QVERIFY(closeMainWindow(velm));
}

// A window the user closed comes back, framed where it was, when something is shown in it, and leaves the
// keyboard with the window the user works in.
void TestDesktop::closedWindowsComeBackAtTheirPlace()
{
    Program program;
    install(program);
    QVERIFY(putFile(program.settings(), apartPlaces + "[Kanri]\r\nwork\r\n[Kanri_No]\r\n10\r\n"));
    QVERIFY(
        putFile(program.dir.filePath("Data1"), "^!**)&#&-,1,0,0,2024/06/10\r\n0,10\r\nbuy milk\r\ntwo bottles\r\n"));
    QProcess velm;
    startApart(velm, program);
    if (QTest::currentTestFailed())
        return;
    auto windows = x_->windows();
    const xcb_window_t main = windows.at(mainTitle);
    for (const QString &title : {logTitle, inputTitle, selectTitle})
        x_->close(windows.at(title));
    QVERIFY(waitFor([&] { return x_->windows().size() == 1; }));

    click(main, 60, 46); // lists the item's requirements
    const Places selectBack{{selectTitle, {680, 0}}};
    QCOMPARE(describe(awaitPlaces(selectBack)), describe(selectBack));
    QCOMPARE(x_->activeWindow(), main);

    const xcb_window_t select = x_->windows().at(selectTitle);
    click(select, 80, 14); // shows the requirement
    const Places inputBack{{inputTitle, {260, 0}}};
    QCOMPARE(describe(awaitPlaces(inputBack)), describe(inputBack));
    const Places logBack{{logTitle, {0, 580}}}; // the key's release is logged
    keys({"Down"});
    QCOMPARE(describe(awaitPlaces(logBack)), describe(logBack));
    QCOMPARE(x_->activeWindow(), select);
    QVERIFY(closeMainWindow(velm));
}

// Items added and checked, a requirement stored, listed by its item, shown, ticked done, archived, and the
// archive browsed, through the real windows; the files hold exactly what each step writes.
void TestDesktop::aUsersDay()
{
    Program program;
    install(program);
    QVERIFY(putFile(program.settings(), apartPlaces));
    const QString data1 = program.dir.filePath("Data1"), delete1 = program.dir.filePath("Delete1");
    auto holds = [](const QString &path, const QByteArray &bytes) {
        const bool ok = waitFor([&] { return fileBytes(path) == bytes; });
        if (!ok)
            qWarning("%s holds: %s", qPrintable(path), fileBytes(path).constData());
        return ok;
    };
    QProcess velm;
    startApart(velm, program);
    if (QTest::currentTestFailed())
        return;
    auto windows = x_->windows();
    const xcb_window_t main = windows.at(mainTitle), input = windows.at(inputTitle), select = windows.at(selectTitle);

    // Two items, the first checked; a requirement stored with it.
    click(main, 60, 425);
    type("work");
    click(main, 194, 425);
    click(main, 60, 425);
    keys({"ctrl+a"});
    type("home");
    click(main, 194, 425);
    QVERIFY(
        holds(program.settings(), apartPlaces + "[Kanri]\r\nwork\r\nhome\r\n[Kanri_No]\r\n10\r\n11\r\n[No]\r\n12\r\n"));
    click(main, 14, 46); // the first row's box
    click(input, 60, 46);
    type("buy milk");
    click(input, 60, 100);
    type("two bottles");
    click(input, 345, 19);
    const QByteArray date = QDate::currentDate().toString("yyyy/MM/dd").toLatin1();
    const QByteArray stored = "^!**)&#&-,1,0,0," + date + "\r\n0,10\r\nbuy milk\r\ntwo bottles\r\n";
    QVERIFY(holds(data1, stored));

    // Listed by its item, shown by a click, ticked done, archived.
    click(main, 60, 46);   // the first row's text lists item 10
    click(select, 80, 14); // the row shows its requirement
    click(select, 14, 14); // its done box
    const QByteArray done = "^!**)&#&-,1,1,0," + date + "\r\n0,10\r\nbuy milk\r\ntwo bottles\r\n";
    QVERIFY(holds(data1, done));
    popupCommand(main, 3); // 済分削除
    QVERIFY(waitFor([&] { return x_->windows().count(boxTitle) == 1; }));
    keys({"Return"}); // the warning dialog's OK
    QVERIFY(holds(delete1, done));
    QVERIFY(holds(data1, ""));

    // The archive browsed: listed, and nothing can be written to it.
    popupCommand(main, 4); // 削除分閲覧
    QVERIFY(waitFor([&] { return x_->windows().count(boxTitle) == 1; }));
    keys({"Return"});
    click(main, 147, 20);  // 一覧or
    click(select, 14, 14); // its done box: refused
    click(input, 345, 19, 3);
    // The program has handled both clicks once it has handled the close that came after them.
    QVERIFY(closeMainWindow(velm));
    QCOMPARE(fileBytes(delete1), done);
    QCOMPARE(fileBytes(data1), QByteArray());
}

// A second start on the folder in use says so, brings the running program's main window to the front and
// ends, writing nothing; a start on another folder runs beside it.
void TestDesktop::secondStartOnTheSameFolder()
{
    Program program;
    install(program);
    const QString data1 = program.dir.filePath(QStringLiteral("Data1"));
    const QByteArray settings = "[Kanri]\r\nA\r\n[Kanri_No]\r\n10\r\n[No]\r\n11\r\n[Youken_No]\r\n1\r\n";
    const QByteArray data = "^!**)&#&-,1,0,0,2024/01/01\r\n0,10\r\none\r\n";
    for (const auto &[path, bytes] : {std::pair{program.settings(), settings}, std::pair{data1, data}})
        QVERIFY(putFile(path, bytes));

    QProcess first;
    QVERIFY(start(first, program));
    const Places designed = allAt({0, 0}, {0, 0}, {0, 0}, {0, 0});
    QCOMPARE(describe(awaitPlaces(designed)), describe(designed));
    const auto windows = x_->windows();
    const Places apart = allAt({0, 0}, {300, 400}, {300, 0}, {720, 0});
    for (const auto &[title, w] : windows)
        x_->moveFrame(w, apart.at(title));
    QCOMPARE(describe(awaitPlaces(apart)), describe(apart));
    click(windows.at(inputTitle), 100, 150); // the main window is not the active one now

    QProcess second;
    QVERIFY(start(second, program));
    QVERIFY2(waitFor([&] { return x_->windows().count(boxTitle) == 1; }), "the second start shows no message");
    QCOMPARE(x_->windowsTitled(mainTitle).size(), size_t(1)); // and no windows of its own
    x_->close(x_->windows().at(boxTitle));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(waitFor([&] { return x_->activeWindow() == windows.at(mainTitle); }),
             "the running program's main window does not come to the front");
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(fileBytes(program.settings()), settings);
    QCOMPARE(fileBytes(data1), data);
    QVERIFY(!QFile::exists(program.dir.filePath(QStringLiteral("Delete1"))));

    // Another folder: both run side by side.
    Program other;
    install(other);
    QProcess third;
    QVERIFY(start(third, other));
    QVERIFY2(waitFor([&] { return x_->windowsTitled(mainTitle).size() == 2; }), "a start on another folder is refused");
    for (const xcb_window_t w : x_->windowsTitled(mainTitle))
        if (w != windows.at(mainTitle))
            x_->close(w);
    QVERIFY(third.waitForFinished(10000));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY(closeMainWindow(first));
    QCOMPARE(fileBytes(data1), data);
}

// A data file whose first header number is no number: listing it shows the error in a box, and the program
// goes on (the error crosses Qt's signal code on its way to the dispatch point, as every handler's does).
void TestDesktop::listingADamagedFileShowsAnError()
{
    Program program;
    install(program);
    const QByteArray settings = apartPlaces + "[Kanri]\r\nwork\r\n[Kanri_No]\r\n10\r\n[No]\r\n11\r\n";
    const QByteArray data = "^!**)&#&-,x,0,0,2024/01/02\r\n0,10\r\nbuy milk\r\n";
    for (const auto &[name, bytes] : {std::pair{"Kanri1", settings}, std::pair{"Data1", data}})
        QVERIFY(putFile(program.dir.filePath(name), bytes));
    QProcess velm;
    startApart(velm, program);
    if (QTest::currentTestFailed())
        return;
    const xcb_window_t main = x_->windows().at(mainTitle);
    click(main, 14, 46); // the item's box
    // 一覧or: the error box that comes up takes the focus.
    xdotool({"mousemove", "--window", QString::number(main), "147", "20", "click", "1"});
    QVERIFY2(waitFor([&] { return x_->windows().count(boxTitle) == 1; }), "no error box");
    keys({"Return"});
    QVERIFY(waitFor([&] { return x_->windows().count(boxTitle) == 0; }));
    QCOMPARE(velm.state(), QProcess::Running);
    QVERIFY(closeMainWindow(velm));
    QCOMPARE(fileBytes(program.dir.filePath("Data1")), data);
}

// The item list's Font command opens the toolkit's real font dialog (the unit tests answer it with a hook);
// its OK writes the chosen face into the settings file, and the program goes on.
void TestDesktop::theFontDialogOpens()
{
    Program program;
    install(program);
    QVERIFY(putFile(program.settings(), apartPlaces));
    QProcess velm;
    startApart(velm, program);
    if (QTest::currentTestFailed())
        return;
    const auto windows = x_->windows();
    popupCommand(windows.at(mainTitle), 1); // Font
    std::map<QString, xcb_window_t> now;
    QVERIFY2(waitFor([&] {
                 now = x_->windows();
                 return now.size() == 5;
             }),
             "no font dialog");
    for (const auto &[title, w] : now)
        if (!windows.count(title))
            QVERIFY2(waitFor([&] { return x_->activeWindow() == w; }), "the font dialog does not get the focus");
    keys({"Return"}); // OK, with the font it opened with
    QVERIFY2(waitFor([&] { return fileBytes(program.settings()).contains("[Font]\r\n"); }),
             fileBytes(program.settings()).constData());
    QCOMPARE(x_->windows().size(), size_t(4));
    QVERIFY(closeMainWindow(velm));
}

// A search started by Ctrl+F in the item list, confirmed by Return in the dialog: its rows stay in the
// selection list, however the Return key's press and release come. Held until the dialog has closed, its
// release comes to the item list (on Windows as on X11). Pressed and released at once, as a key stroke of
// xdotool or of a fast typist: X11 gives the release to the dialog's window, but Windows hands a key message
// to the window that has the keyboard when the program takes the message, and the program takes it after
// the work that the dialog's closing queued, so the release mostly comes to the item list there as well (or
// is lost with the dialog's window). The list acts only on a key that it saw go down and come up while its
// window kept the keyboard, so it does not list the selected item. The release must reach the program
// before the click that reads the rows takes the keyboard elsewhere: a menu opened by the keyboard in the
// item list comes after it in the same queue. The row is selected by a click on its box, which lists
// nothing; a tick on the first row tells which rows are shown.
void TestDesktop::aSearchKeepsItsRows_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("Return held until the dialog has closed") << false;
    QTest::newRow("Return pressed and released at once") << true;
}

void TestDesktop::aSearchKeepsItsRows()
{
    QFETCH(bool, atOnce);
    Program program;
    install(program);
    const QByteArray settings =
        apartPlaces + "[Kanri]\r\nwork\r\n[Kanri_No]\r\n10\r\n[No]\r\n11\r\n[Youken_No]\r\n2\r\n";
    const QByteArray alpha = "^!**)&#&-,1,0,0,2024/01/01\r\n0,10\r\nalpha\r\n";
    const QByteArray beta = "^!**)&#&-,2,0,0,2024/01/01\r\n0\r\nbeta\r\n";
    const QString data1 = program.dir.filePath(QStringLiteral("Data1"));
    for (const auto &[path, bytes] : {std::pair{program.settings(), settings}, std::pair{data1, alpha + beta}})
        QVERIFY(putFile(path, bytes));
    QProcess velm;
    startApart(velm, program);
    if (QTest::currentTestFailed())
        return;
    const auto windows = x_->windows();
    const xcb_window_t main = windows.at(mainTitle), select = windows.at(selectTitle);

    click(main, 14, 46); // the item checked and its row selected
    keys({"ctrl+f"});
    QVERIFY2(waitFor([&] { return x_->windows().size() == 5; }), "no search dialog");
    type("beta");
    auto backInMain = [&] { return x_->windows().size() == 4 && x_->activeWindow() == main; };
    if (atOnce) {
        xdotool({"key", "Return"});
    } else {
        xdotool({"keydown", "Return"});
        QVERIFY2(waitFor(backInMain), "the search dialog stays, or the main window does not get the keyboard back");
        xdotool({"keyup", "Return"});
    }
    QVERIFY2(waitFor(backInMain), "the search dialog stays, or the main window does not get the keyboard back");
    keys({"Menu"});
    QVERIFY2(waitFor([&] { return x_->popupShown(); }), "the Menu key opens no menu in the item list");
    keys({"Escape"}); // released in the item list once the menu has gone: another key the list did not see go down
    QVERIFY(waitFor([&] { return !x_->popupShown(); }));
    click(select, 14, 14); // the first row's done box
    const QByteArray betaDone = "^!**)&#&-,2,1,0,2024/01/01\r\n0\r\nbeta\r\n";
    QVERIFY2(waitFor([&] { return fileBytes(data1) != alpha + beta; }), "the tick wrote nothing");
    QCOMPARE(fileBytes(data1), alpha + betaDone);
    QVERIFY(closeMainWindow(velm));
}

// The log window is shown once the main window is first activated: it comes up at its saved place, never
// first at the screen's corner and then moved there. Every place the window is seen at from its first
// showing on is checked, as a user would see it.
void TestDesktop::theLogWindowAppearsAtItsPlace()
{
    Program program;
    install(program);
    QVERIFY(putFile(program.settings(), "[Form_xy]\r\n0,0\r\n0,560\r\n260,0\r\n680,0\r\n"));
    QProcess velm;
    QVERIFY(start(velm, program));
    const QPoint wanted(0, 560);
    const int slack = underWine() ? 4 : 0; // Wine's frames under openbox, as in startApart
    QList<QPoint> seen;                    // every place the shown log window stood at, in order
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < patience()) {
        const auto windows = x_->windows();
        const auto corner = windows.count(logTitle) && x_->viewable(windows.at(logTitle))
                                ? x_->frameCorner(windows.at(logTitle))
                                : std::nullopt;
        if (corner && (seen.isEmpty() || seen.last() != *corner))
            seen << *corner;
        // Settled: at its place, with the main window up beside it.
        if (corner && (*corner - wanted).manhattanLength() <= slack && x_->viewable(mainTitle))
            break;
        QThread::msleep(5);
    }
    QStringList path;
    for (const QPoint &p : seen)
        path << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    QVERIFY2(!seen.isEmpty(), "the log window is never shown");
    for (const QPoint &p : seen)
        QVERIFY2((p - wanted).manhattanLength() <= slack, qPrintable("the log window stood at " + path.join(" then ")));
    QVERIFY(closeMainWindow(velm));
}

// Starts in which the user moves nothing write back exactly the places they read, whatever the frames of the
// system are: windows at the screen's edge, inside it and partly off it, three starts in a row.
void TestDesktop::placesStayWhenNothingMoves()
{
    Program program;
    install(program);
    const QByteArray places = "[Form_xy]\r\n20,40\r\n0,560\r\n250,30\r\n680,0\r\n";
    QVERIFY(putFile(program.settings(), places));
    const Places placed = allAt({20, 40}, {0, 560}, {250, 30}, {680, 0});
    const int slack = underWine() ? 4 : 0;
    for (int run = 1; run <= 3; ++run) {
        QProcess velm;
        QVERIFY(start(velm, program));
        const Places seen = awaitPlaces(placed, slack);
        QCOMPARE(seen.size(), placed.size());
        QVERIFY(closeMainWindow(velm));
        QCOMPARE(fileBytes(program.settings()), places);
    }
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
