/*
 * Finds the top-level windows of a given class on an X11 display by walking the window tree down
 * from the root of the display's default screen. The entry function opens its own connection and
 * hands it to a lookup object, which descends through windows that carry no WM_CLASS and tests
 * those that do. Every request waits for its reply before the next is sent. A failed connection
 * gives an empty list, and a window that vanishes during the walk is passed over, since its
 * requests bring no reply.
 */
#include "tests/support/x11_windows.h"

#include <QByteArray>
#include <QList>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/xcb_reply.h"

namespace ob::test {
namespace {

// A client below a reparenting window manager's frame and one more wrapper.
constexpr int kTreeDepth = 3;
constexpr std::uint32_t kWmStateNormal = 1;
constexpr std::uint32_t kWmStateIconic = 3;

class Lookup {
  public:
    Lookup(xcb_connection_t* connection, const QString& windowClass)
        : m_connection(connection), m_class(windowClass) {
        // The 1 asks for the atom only if it already exists. If it doesn't, no window can hold the
        // property, and IsLive then counts unmapped windows as not live.
        const XcbReply<xcb_intern_atom_reply_t> state(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, 8, "WM_STATE"), nullptr));
        m_wmState = state ? state->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // `depth` is the level of the children of `parent`: 1 for the root's children, so the deepest
    // windows looked at are at level 3.
    void Search(xcb_window_t parent, int depth, std::vector<std::uint32_t>& found) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr));
        if (!tree) {
            return;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // The server lists children from bottom to top, so counting down puts the topmost sibling
        // first in `found`.
        for (int i = xcb_query_tree_children_length(tree.get()); i-- > 0;) {
            const xcb_window_t window = children[i];
            QByteArray classPart;
            // A window with a WM_CLASS ends the descent on its branch, matching or not, so a
            // client's own subwindows are never reported.
            if (!ClassOf(window, &classPart)) {
                if (depth < kTreeDepth) {
                    Search(window, depth + 1, found);
                }
            } else if (IsLive(window) &&
                       QString::fromUtf8(classPart).compare(m_class, Qt::CaseInsensitive) == 0) {
                found.push_back(window);
            }
        }
    }

  private:
    // Whether the window has a WM_CLASS at all, and its class part.
    bool ClassOf(xcb_window_t window, QByteArray* classPart) {
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) {
            return false;
        }
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               xcb_get_property_value_length(reply.get()));
        // WM_CLASS holds two strings, each ended by a null: "player\0Player\0" splits into
        // "player", "Player" and "", and part 1 is the class.
        const QList<QByteArray> parts = value.split('\0');
        *classPart = parts.size() > 1 ? parts[1] : QByteArray();
        return true;
    }

    bool IsLive(xcb_window_t window) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        if (!attributes || attributes->override_redirect != 0) {
            return false;
        }
        // A window that is mapped under an unmapped ancestor is unviewable, not unmapped, and
        // counts as live here.
        if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            return true;
        }
        const XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_wmState, m_wmState, 0, 1),
            nullptr));
        // Zero matches neither accepted state, so a missing or malformed property means not live.
        std::uint32_t value = 0;
        if (state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4) {
            std::memcpy(&value, xcb_get_property_value(state.get()), 4);
        }
        return value == kWmStateNormal || value == kWmStateIconic;
    }

    xcb_connection_t* m_connection;
    QString m_class;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
};

}  // namespace

std::vector<std::uint32_t> X11ClientWindowsOfClass(const QString& displayName,
                                                   const QString& windowClass) {
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    const XcbConnection connection(
        xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return {};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return {};
    }
    std::vector<std::uint32_t> found;
    Lookup(connection.get(), windowClass).Search(screens.data->root, 1, found);
    return found;
}

}  // namespace ob::test
