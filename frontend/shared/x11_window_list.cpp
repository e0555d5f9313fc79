// The window list the single-instance test searches.
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host_services_real.h"

namespace orvalt::ui {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they must be released with
// free, not delete.
struct FreeReply {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The 1 asks only for an atom that already exists, so looking up a name does not create it on the
// server. An unknown name and a failed request both give XCB_ATOM_NONE, which leaves callers one
// case to test.
xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    const auto cookie = xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Captions are read up to 2047 characters; a few more bytes leave room for
// multi-byte UTF-8.
constexpr uint32_t kTitleLongs = 2048;

// A property the window lacks comes back with format 0, so the format test covers it along with
// data that is not text. Anything not typed UTF8_STRING is read as Latin-1.
QString decode(const xcb_get_property_reply_t *r, xcb_atom_t utf8) {
    if (!r || r->format != 8) return {};
    const auto *data = static_cast<const char *>(xcb_get_property_value(r));
    const int len = xcb_get_property_value_length(r);
    if (len <= 0) return {};
    return r->type == utf8 ? QString::fromUtf8(data, len) : QString::fromLatin1(data, len);
}

}  // namespace

// Returns one title for each distinct window found, empty where it has none, in order of window id
// rather than stacking. The connection must be an xcb_connection_t.
QStringList x11TopLevelTitles(void *connection, unsigned root) {
    auto *c = static_cast<xcb_connection_t *>(connection);
    std::vector<xcb_window_t> windows;

    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        const xcb_window_t *kids = xcb_query_tree_children(tree.get());
        windows.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    }
    // Under a reparenting window manager the programs' windows are below
    // its frames; the manager lists them in _NET_CLIENT_LIST.
    if (const xcb_atom_t clients = atom(c, "_NET_CLIENT_LIST"); clients != XCB_ATOM_NONE) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 1u << 16), nullptr));
        // The value length is in bytes and an id takes four, so 12 bytes are 3 windows.
        if (r && r->format == 32) {
            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()));
            windows.insert(windows.end(), ids, ids + xcb_get_property_value_length(r.get()) / 4);
        }
    }
    // A window can be both a child of the root and in the client list. unique drops only
    // neighbouring duplicates, hence the sort first.
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    // Ask for every title first and collect the answers after, so that the
    // list costs two round trips rather than two per window.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t w : windows) {
        // A sequence of 0 marks a request that was not sent; the collecting loop tests for it.
        // kTitleLongs counts 32-bit units, so up to 8192 bytes of title come back.
        const xcb_get_property_cookie_t net =
            netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE
                ? xcb_get_property(c, 0, w, netName, utf8, 0, kTitleLongs)
                : xcb_get_property_cookie_t{0};
        cookies.emplace_back(net, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME,
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleLongs));
    }
    QStringList titles;
    for (const auto &[net, plain] : cookies) {
        QString title;
        if (net.sequence) {
            Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, net, nullptr));
            title = decode(r.get(), utf8);
        }
        // This reply is fetched even when the first title is good, since an uncollected reply
        // would stay queued in the connection. The older property counts only if the first gave
        // nothing.
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, plain, nullptr));
        if (title.isEmpty()) title = decode(r.get(), utf8);
        titles << title;
    }
    return titles;
}

QStringList DisplayWindowList::topLevelTitles() const {
    QStringList titles;
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        xcb_connection_t *c = x11->connection();
        // One display can have several screens, each with its own root window.
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
            titles += x11TopLevelTitles(c, it.data->root);
    }
    // Widgets exist only under a QApplication; with a plain QGuiApplication the display's titles
    // are the whole answer.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return titles;
    // Windows with a native window on the display are in the list already.
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (!x11 || !w->internalWinId()) titles << w->windowTitle();
    return titles;
}

}  // namespace orvalt::ui
