#pragma once
// What the desktop test shares between its files: the X client that finds, places and reads the windows,
// the program installed into a folder of its own, the waits, and the test class itself.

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

namespace desktop {

using Places = std::map<QString, QPoint>; // window title → frame's top-left corner

inline bool underWine() { return !qEnvironmentVariableIsEmpty("VELM_UNDER_WINE"); }

// The places startApart() starts the four windows at: main, log, input, selection.
const QByteArray apartPlaces = "[Form_xy]\r\n0,0\r\n0,580\r\n260,0\r\n680,0\r\n";

// Writes the bytes as a file of the user's would hold them; false when it cannot.
inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray fileBytes(const QString &path)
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
inline QString describe(const Places &places)
{
    const std::map<QString, QString> names{
        {mainTitle, "main"}, {logTitle, "log"}, {inputTitle, "input"}, {selectTitle, "selection"}};
    QStringList parts;
    for (const auto &[title, p] : places)
        parts << QStringLiteral("%1 %2,%3").arg(names.count(title) ? names.at(title) : title).arg(p.x()).arg(p.y());
    return parts.join(QStringLiteral("; "));
}

inline Places allAt(QPoint main, QPoint log, QPoint input, QPoint select)
{
    return {{mainTitle, main}, {logTitle, log}, {inputTitle, input}, {selectTitle, select}};
}

// Started programs die with the test, whatever ends it.
inline void dieWithTheTest(QProcess &p)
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
inline int patience() { return underWine() ? 40000 : 10000; }

inline bool waitFor(const std::function<bool()> &done, int ms = patience())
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
inline QStringList savedPlaces(const QString &path)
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

} // namespace desktop

using namespace desktop;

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
