// The real program on a real desktop: Xvfb with the openbox window manager, which frames, places and closes
// the windows as users' desktops do. Checks that every window comes up at its design place on a first start
// and, once moved, exactly where the user left it, start after start: the saved place is the frame's
// top-left corner, and the frame is put back there. Then one day of a user's work by pointer and keyboard
// (xdotool), with the files read back after every step.
//
// With VELM_UNDER_WINE naming a velm.exe, the same runs drive the Windows program under Wine instead (make
// test-windows sets it, with the Wine prefix and the Japanese locale in the environment).

#include "DesktopFixture.h"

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

QTEST_GUILESS_MAIN(TestDesktop)
