// The desktop test's user's day, second start, damaged file, font dialog, search, and the log window's place
// under Wine (DesktopFixture.h).

#include "DesktopFixture.h"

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
