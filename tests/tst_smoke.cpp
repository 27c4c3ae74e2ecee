// Runs the real program on a real X server: Xvfb started here, velm copied alone into a temporary folder,
// the four windows awaited, the main window closed the way a window manager does (WM_DELETE_WINDOW), and
// the positions written and restored checked.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "XClient.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Raised by check() alone and read at the end of main, where it decides the exit status; the early
// returns for a missing argument or an Xvfb that does not come up set their own status.
int failures = 0;

// A failed check does not stop the run, so one run reports every failure. Code after a check
// therefore can't assume that its condition held.
void check(bool ok, const QString &what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", qPrintable(what));
    if (!ok)
        ++failures;
}

// The position is relative to the parent window. As windows() looks at direct children of the
// root, that is the place on the screen.
struct Window {
    xcb_window_t id = 0;
    int x = 0, y = 0;
};

class X : public XClient {
public:
    using XClient::XClient;

    // Mapped top-level windows by title.
    std::map<QString, Window> windows()
    {
        // Keyed by title, so of two viewable windows with one title the later in the tree's order
        // replaces the earlier.
        std::map<QString, Window> found;
        auto *tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            // A window can vanish between the tree query and this one; the reply is then null and
            // the window is passed over like an unmapped one.
            auto *attr = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, kids[i]), nullptr);
            const bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attr);
            if (!viewable)
                continue;
            const QString title = QString::fromUtf8(property(kids[i], "_NET_WM_NAME", atom("UTF8_STRING")));
            auto *geo = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, kids[i]), nullptr);
            if (geo && !title.isEmpty())
                found[title] = {kids[i], geo->x, geo->y};
            free(geo);
        }
        free(tree);
        return found;
    }

    void move(xcb_window_t w, int x, int y)
    {
        // The server takes the values in the order of the mask bits, x before y, each as a 32-bit
        // word; the cast keeps the bits of a negative coordinate.
        const int32_t values[] = {x, y};
        xcb_configure_window(conn_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                             reinterpret_cast<const uint32_t *>(values));
        xcb_flush(conn_);
    }
};

const QStringList titles{"Velm 管理", "Message LOG", "要件入力", "選択項目"};

// Waits until the four windows are shown, each at its place where one is wanted, and returns them.
std::map<QString, Window> awaitWindows(X &x, const std::map<QString, QPoint> &wanted = {})
{
    QElapsedTimer t;
    t.start();
    std::map<QString, Window> found;
    // Running out of time is not reported here: the last state seen is returned, perhaps lacking
    // windows, and the caller's checks show what is wrong.
    while (t.elapsed() < 20000) {
        found = x.windows();
        bool all = true;
        for (const QString &title : titles)
            all = all && found.count(title);
        // count() comes before found[title], since operator[] would add an empty entry at 0,0 for
        // a window not yet shown.
        for (const auto &[title, p] : wanted)
            all = all && found.count(title) && QPoint(found[title].x, found[title].y) == p;
        if (all)
            break;
        QThread::msleep(50);
    }
    return found;
}

// A crash and a hang fail as well as a nonzero exit code, which means something only after a
// normal exit.
bool awaitExit(QProcess &velm)
{
    return velm.waitForFinished(15000) && velm.exitStatus() == QProcess::NormalExit && velm.exitCode() == 0;
}

// The lines of the [Form_xy] section in file order, without line ends. A file that can't be opened
// gives an empty list, which fails the comparison in main.
QStringList formXy(const QString &kanri1)
{
    QFile f(kanri1);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    QStringList section;
    bool in = false;
    for (QByteArray line : lines) {
        if (line.isEmpty())
            continue;
        line.chop(line.endsWith('\r') ? 1 : 0);
        // Any other section header ends the collecting.
        if (line.startsWith('['))
            in = line == "[Form_xy]";
        else if (in)
            section << QString::fromLatin1(line);
    }
    return section;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tst_smoke path/to/velm\n");
        return 2;
    }

    // Xvfb picks a free display itself and names it on its standard output.
    QProcess xvfb;
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!xvfb.waitForStarted(5000)) {
        std::printf("FAIL: Xvfb does not start\n0 passed, 1 failed\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    // Waits for the whole line, so that a number is not read half: "99\n" becomes ":99". After ten
    // seconds without one, readLine() gives nothing and only ":" is left.
    while (!xvfb.canReadLine() && t.elapsed() < 10000)
        xvfb.waitForReadyRead(100);
    const QByteArray display = ":" + xvfb.readLine().trimmed();
    if (display == ":") {
        std::printf("FAIL: Xvfb names no display\n0 passed, 1 failed\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString velmPath = dir.filePath("velm");
    QFile::copy(argv[1], velmPath); // alone in its folder
    QFile::setPermissions(velmPath, QFile::permissions(argv[1]));

    // A home of its own: nothing the program or Qt keeps for a user lands in the user's real home.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    // Set, these would take precedence over HOME and lead back to the user's own folders.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.remove(name);
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    auto startVelm = [&](QProcess &p) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath()); // the files go beside the program, not the working folder
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(velmPath, {});
        return p.waitForStarted(5000);
    };

    {
        X x(display);
        check(x.ok(), "connected to " + QString(display));

        QProcess velm;
        check(startVelm(velm), "velm starts");
        // The log window takes its place at the main window's first activation.
        auto windows = awaitWindows(x, {{"Message LOG", QPoint(0, 0)}});
        for (const QString &title : titles)
            check(windows.count(title) == 1, "window shown: " + title);
        for (auto &[title, w] : windows)
            check(w.x == 0 && w.y == 0,
                  QString("first start places %1 at 0,0 (is %2,%3)").arg(title).arg(w.x).arg(w.y));

        x.move(windows["要件入力"].id, 300, 50);
        x.move(windows["Message LOG"].id, 600, 500);
        // The result is not needed, only the wait: the windows must stand at their new places
        // before the close is sent, as the positions written are compared with them.
        awaitWindows(x, {{"要件入力", QPoint(300, 50)}, {"Message LOG", QPoint(600, 500)}});
        x.close(windows["Velm 管理"].id);
        check(awaitExit(velm), "closing the main window ends the program");
        const QStringList xy = formXy(dir.filePath("Kanri1"));
        // The entries follow the order of titles: the second is the log window, the third the
        // input window, and the two never moved stay at 0,0.
        check(xy == QStringList({"0,0", "600,500", "300,50", "0,0"}), "Form_xy written: " + xy.join(' '));

        QProcess again;
        check(startVelm(again), "velm starts again");
        // Fetched anew because the second process has windows with ids of its own; the close below
        // needs the new one.
        windows = awaitWindows(x, {{"要件入力", QPoint(300, 50)}, {"Message LOG", QPoint(600, 500)}});
        check(windows["要件入力"].x == 300 && windows["要件入力"].y == 50, "input window put back");
        check(windows["Message LOG"].x == 600 && windows["Message LOG"].y == 500, "log window put back");
        x.close(windows["Velm 管理"].id);
        check(awaitExit(again), "second run ends");
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    std::printf("%s\n", failures ? "smoke test failed" : "smoke test passed");
    return failures ? 1 : 0;
}
