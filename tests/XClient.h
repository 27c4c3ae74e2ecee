#pragma once
// An X client for the tests that run the real program on a real X server: the connection, atoms, window
// properties, and closing a window the way a window manager does when its close button is clicked.

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

class XClient {
public:
    explicit XClient(const QByteArray &display) : conn_(xcb_connect(display.constData(), nullptr))
    {
        if (!xcb_connection_has_error(conn_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~XClient() { xcb_disconnect(conn_); }
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool ok() const { return !xcb_connection_has_error(conn_); }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }

    QByteArray property(xcb_window_t w, const char *name, xcb_atom_t type)
    {
        auto *r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, atom(name), type, 0, 4096), nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    }

    // What the window manager sends when the user clicks the close button of the title bar.
    void close(xcb_window_t w)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atom("WM_PROTOCOLS");
        ev.data.data32[0] = atom("WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(conn_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
        xcb_flush(conn_);
    }

protected:
    xcb_connection_t *conn_;
    xcb_window_t root_ = XCB_NONE;
};
