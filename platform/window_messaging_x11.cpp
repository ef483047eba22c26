#include "platform/window_messaging_x11.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>

#include "platform/xcb_reply.h"

namespace ob {
namespace {

using Clock = std::chrono::steady_clock;

// Levels of the root's tree searched: without a window manager the client is a child
// of the root; a reparenting one puts it below a frame, some below one more wrapper.
constexpr int kTreeDepth = 3;
// How long a close waits for one window while other windows of the class are left
// to ask. A client that handles the message closes in a few tens of milliseconds.
constexpr std::chrono::milliseconds kEachWindowWait{200};
// Events taken from the queue between two looks at the clock.
constexpr int kEventsPerLook = 64;
// WM_CLASS is two short names; anything longer is cut, which can only miss a match.
constexpr std::uint32_t kWmClassLongs = 256;

// ICCCM WM_STATE values of a window that its window manager still manages.
constexpr std::uint32_t kWmStateNormal = 1;
constexpr std::uint32_t kWmStateIconic = 3;

// Takes the error by address: it is read only after the reply call has filled it in.
template <class T>
XcbReply<T> Checked(T* reply, xcb_generic_error_t** error) {
    std::free(*error);
    *error = nullptr;
    return XcbReply<T>(reply);
}

struct WindowFacts {
    bool exists = false;
    bool overrideRedirect = false;
    std::uint8_t mapState = XCB_MAP_STATE_UNMAPPED;
    bool hasClass = false;
    QByteArray classPart;
    std::uint32_t wmState = 0;

    // A client window the user would see as open: menus and tooltips (override-redirect)
    // and windows that were hidden or never shown do not count, even with the same class.
    bool isLiveClient() const {
        if (!exists || !hasClass || overrideRedirect) {
            return false;
        }
        return mapState != XCB_MAP_STATE_UNMAPPED || wmState == kWmStateNormal ||
               wmState == kWmStateIconic;
    }
};

bool ClassMatches(const QByteArray& classPart, const QString& windowClass) {
    // WM_CLASS is Latin-1 by convention; some clients write UTF-8 instead.
    return QString::fromLatin1(classPart).compare(windowClass, Qt::CaseInsensitive) == 0 ||
           QString::fromUtf8(classPart).compare(windowClass, Qt::CaseInsensitive) == 0;
}

// An X server that closes the connection under a write (one that is resetting after its
// last client left, or shutting down) raises SIGPIPE, whose default action ends the
// process; libxcb writes with writev, which cannot ask not to. The signal is held back
// in this thread for the session, and one that arrived meanwhile is dropped.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous) == 0;
    }
    ~SigpipeGuard() {
        if (!m_blocked) {
            return;
        }
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
    bool m_blocked = false;
};

// One connection to the X server with the atoms the messenger needs.
class Connection {
  public:
    // An empty name is xcb's default: the DISPLAY of the environment.
    explicit Connection(const QByteArray& displayName) {
        int screenNumber = 0;
        m_connection =
            xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        // The player is started while this connection is open and must not hold it.
        const int fd = xcb_get_file_descriptor(m_connection);
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem <= 0) {
            return;
        }
        m_root = screens.data->root;
        m_screenNumber = screenNumber;

        xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(m_connection, &m_ewmh);
        const xcb_intern_atom_cookie_t deleteCookie =
            xcb_intern_atom(m_connection, 0, 16, "WM_DELETE_WINDOW");
        const xcb_intern_atom_cookie_t stateCookie =
            xcb_intern_atom(m_connection, 0, 8, "WM_STATE");
        if (ewmhCookies == nullptr) {
            return;
        }
        m_ewmhReady = xcb_ewmh_init_atoms_replies(&m_ewmh, ewmhCookies, nullptr) != 0;
        m_wmDeleteWindow = InternedAtom(deleteCookie);
        m_wmState = InternedAtom(stateCookie);
        m_ok = m_ewmhReady && m_wmDeleteWindow != XCB_ATOM_NONE;
    }

    ~Connection() {
        if (m_ewmhReady) {
            xcb_ewmh_connection_wipe(&m_ewmh);
        }
        // Safe on a connection that failed: xcb hands out error objects it can take back.
        xcb_disconnect(m_connection);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False once the server has closed the connection or broken the protocol; xcb only
    // notices when it reads or writes, so DiscardEvents() first when that matters.
    bool ok() const { return m_ok && xcb_connection_has_error(m_connection) == 0; }

    // Events left from an earlier wait, and errors of requests sent unchecked, mean
    // nothing now. Reading them also reads the end of the stream of a server that has
    // gone since, which ok() reports from then on.
    void DiscardEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            std::free(event);
        }
    }

    std::vector<xcb_window_t> FindClients(const QString& windowClass) {
        std::vector<xcb_window_t> found;
        const auto take = [&](xcb_window_t window, const WindowFacts& facts) {
            if (facts.isLiveClient() && ClassMatches(facts.classPart, windowClass) &&
                std::find(found.begin(), found.end(), window) == found.end()) {
                found.push_back(window);
            }
        };

        // The window manager's list is authoritative but may be stale after it died, so
        // each listed window is looked at like any other.
        const std::vector<xcb_window_t> listed = clientList();
        const std::vector<WindowFacts> listedFacts = Inspect(listed);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            take(listed[i], listedFacts[i]);
        }

        std::vector<xcb_window_t> level = children({m_root});
        for (int depth = 1; depth <= kTreeDepth && !level.empty(); ++depth) {
            const std::vector<WindowFacts> facts = Inspect(level);
            std::vector<xcb_window_t> containers;
            // Children come bottom to top; the topmost window is the one a user sees.
            for (std::size_t i = level.size(); i-- > 0;) {
                if (!facts[i].exists) {
                    continue;
                }
                if (facts[i].hasClass) {
                    // A client's own subwindows are part of it, never clients themselves.
                    take(level[i], facts[i]);
                } else if (depth < kTreeDepth) {
                    containers.push_back(level[i]);
                }
            }
            level = children(containers);
        }
        return found;
    }

    // Sends the close message to a live client window and waits until it is gone, that
    // is destroyed or no longer a live client. True when gone before the deadline; a
    // window that was gone before the message counts as gone and is sent nothing.
    bool CloseAndWait(xcb_window_t window, Clock::time_point deadline) {
        // Watching starts before the window is looked at again, so no change after that
        // look can pass unseen; the look is needed because one before the watch (the
        // search) could be out of date by now.
        const std::uint32_t watched =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        const xcb_void_cookie_t watch =
            xcb_change_window_attributes_checked(m_connection, window, XCB_CW_EVENT_MASK, &watched);
        const WindowFacts facts = Inspect({window}).front();
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, watch)) {
            // BadWindow, the only error this request can meet: destroyed in the meantime.
            std::free(error);
            return true;
        }
        if (!ok()) {
            return true;  // the server is gone, and every window with it
        }
        if (!facts.isLiveClient()) {
            Unwatch(window);
            return true;
        }
        SendDeleteWindow(window);
        bool destroyed = false;
        const bool gone = WaitUntilGone(window, deadline, &destroyed);
        if (!destroyed) {
            Unwatch(window);
        }
        return gone;
    }

  private:
    // The ICCCM close request. A window that does not list WM_DELETE_WINDOW in its
    // WM_PROTOCOLS gets it too: many such clients handle it all the same, and the
    // alternative, killing the client, could lose the user's work in the player.
    void SendDeleteWindow(xcb_window_t window) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_ewmh.WM_PROTOCOLS;
        event.data.data32[0] = m_wmDeleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // No event mask: the event goes to the client that created the window.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    // A window that stays (hidden, or deaf to the message) would otherwise go on sending
    // its changes to a connection that nobody reads until the next call. Unchecked: a
    // window destroyed meanwhile leaves an error that DiscardEvents() drops.
    void Unwatch(xcb_window_t window) {
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &none);
        xcb_flush(m_connection);
    }

    // Blocks on the connection until the watched window is destroyed or stops being a
    // live client, or the deadline passes. Unmapping is how a client withdraws; a
    // reparenting window manager then takes back or clears WM_STATE, so an unmapped
    // window is looked at again on each of those changes until it is no longer live.
    bool WaitUntilGone(xcb_window_t window, Clock::time_point deadline, bool* destroyed) {
        const int fd = xcb_get_file_descriptor(m_connection);
        for (;;) {
            bool lookAgain = false;
            bool moreQueued = false;
            int taken = 0;
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
                const XcbReply<xcb_generic_event_t> event(raw);
                switch (event->response_type & ~0x80) {
                    case XCB_DESTROY_NOTIFY:
                        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(raw)->window ==
                            window) {
                            *destroyed = true;
                            return true;
                        }
                        break;
                    case XCB_UNMAP_NOTIFY:
                        lookAgain |=
                            reinterpret_cast<const xcb_unmap_notify_event_t*>(raw)->window ==
                            window;
                        break;
                    case XCB_PROPERTY_NOTIFY: {
                        const auto* change =
                            reinterpret_cast<const xcb_property_notify_event_t*>(raw);
                        lookAgain |=
                            change->window == window &&
                            (change->atom == m_wmState || change->atom == XCB_ATOM_WM_CLASS);
                        break;
                    }
                    default:
                        // Moves, maps, other properties, errors of earlier requests.
                        break;
                }
                // A client that keeps changing its window must not keep this loop from
                // the deadline.
                if (++taken == kEventsPerLook) {
                    moreQueued = true;
                    break;
                }
            }
            if (!ok()) {
                return true;  // the server is gone, and every window with it
            }
            if (lookAgain && !Inspect({window}).front().isLiveClient()) {
                return true;
            }
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                return false;
            }
            if (lookAgain || moreQueued) {
                // Events may wait in xcb's queue, read along with the look's replies,
                // where poll() does not see them.
                continue;
            }
            // Rounded up, so the last wait does not end a little early and spin.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            pollfd readable{fd, POLLIN, 0};
            ::poll(&readable, 1,
                   static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                       left.count(), std::numeric_limits<int>::max())));
        }
    }

    xcb_atom_t InternedAtom(xcb_intern_atom_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        const auto reply = Checked(xcb_intern_atom_reply(m_connection, cookie, &error), &error);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::vector<xcb_window_t> clientList() {
        std::vector<xcb_window_t> windows;
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_reply(
                &m_ewmh, xcb_ewmh_get_client_list(&m_ewmh, m_screenNumber), &list, nullptr) == 0) {
            return windows;
        }
        windows.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
        return windows;
    }

    // Every request goes out before the first reply is read: one round trip per batch.
    std::vector<WindowFacts> Inspect(const std::vector<xcb_window_t>& windows) {
        struct Cookies {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t wmClass;
            xcb_get_property_cookie_t wmState;
        };
        std::vector<Cookies> cookies;
        cookies.reserve(windows.size());
        for (const xcb_window_t window : windows) {
            cookies.push_back(
                {xcb_get_window_attributes(m_connection, window),
                 xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS,
                                  XCB_GET_PROPERTY_TYPE_ANY, 0, kWmClassLongs),
                 xcb_get_property(m_connection, 0, window, m_wmState, m_wmState, 0, 1)});
        }
        std::vector<WindowFacts> facts(windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            WindowFacts& f = facts[i];
            xcb_generic_error_t* error = nullptr;
            const auto attributes = Checked(
                xcb_get_window_attributes_reply(m_connection, cookies[i].attributes, &error),
                &error);
            const auto wmClass =
                Checked(xcb_get_property_reply(m_connection, cookies[i].wmClass, &error), &error);
            const auto wmState =
                Checked(xcb_get_property_reply(m_connection, cookies[i].wmState, &error), &error);
            if (!attributes) {
                continue;
            }
            f.exists = true;
            f.overrideRedirect = attributes->override_redirect != 0;
            f.mapState = attributes->map_state;
            if (wmClass && wmClass->type != XCB_ATOM_NONE && wmClass->format == 8) {
                f.hasClass = true;
                // "instance\0class\0": the class part follows the first NUL.
                const QByteArray value(
                    static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                    xcb_get_property_value_length(wmClass.get()));
                const qsizetype split = value.indexOf('\0');
                if (split >= 0) {
                    QByteArray classPart = value.mid(split + 1);
                    const qsizetype end = classPart.indexOf('\0');
                    f.classPart = end >= 0 ? classPart.left(end) : classPart;
                }
            }
            if (wmState && wmState->format == 32 &&
                xcb_get_property_value_length(wmState.get()) >= 4) {
                std::memcpy(&f.wmState, xcb_get_property_value(wmState.get()), 4);
            }
        }
        return facts;
    }

    std::vector<xcb_window_t> children(const std::vector<xcb_window_t>& parents) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(parents.size());
        for (const xcb_window_t parent : parents) {
            cookies.push_back(xcb_query_tree(m_connection, parent));
        }
        std::vector<xcb_window_t> children;
        for (const xcb_query_tree_cookie_t cookie : cookies) {
            xcb_generic_error_t* error = nullptr;
            const auto tree = Checked(xcb_query_tree_reply(m_connection, cookie, &error), &error);
            if (!tree) {
                continue;
            }
            const xcb_window_t* first = xcb_query_tree_children(tree.get());
            children.insert(children.end(), first,
                            first + xcb_query_tree_children_length(tree.get()));
        }
        return children;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    int m_screenNumber = 0;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
    xcb_atom_t m_wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    bool m_ok = false;
};

// Keeps one connection for as long as it works: the close loop before a start asks many
// times in a row, and each new connection costs the server's setup reply and the atoms.
class X11Messenger final : public WindowMessenger {
  public:
    explicit X11Messenger(QString displayName) : m_displayName(std::move(displayName)) {}

    ~X11Messenger() override {
        const SigpipeGuard sigpipeGuard;
        m_connection.reset();
    }

    X11Messenger(const X11Messenger&) = delete;
    X11Messenger& operator=(const X11Messenger&) = delete;

    bool CloseWindowOfClass(const QString& windowClass,
                            std::chrono::milliseconds timeout) override {
        const Clock::time_point deadline = Clock::now() + timeout;
        const SigpipeGuard sigpipeGuard;
        Connection* connection = Live();
        if (connection == nullptr) {
            return false;
        }
        const std::vector<xcb_window_t> windows = connection->FindClients(windowClass);
        const auto found = [&windows](xcb_window_t window) {
            return std::find(windows.begin(), windows.end(), window) != windows.end();
        };
        std::erase_if(m_asked, [&found](xcb_window_t window) { return !found(window); });
        std::vector<xcb_window_t> unasked;
        std::copy_if(windows.begin(), windows.end(), std::back_inserter(unasked),
                     [this](xcb_window_t window) {
                         return std::find(m_asked.begin(), m_asked.end(), window) == m_asked.end();
                     });
        // Each is given a short wait while others are left to ask, so that one that
        // does not close keeps none of them open; the last one, the whole time.
        for (std::size_t i = 0; i < unasked.size(); ++i) {
            const bool last = i + 1 == unasked.size();
            const Clock::time_point until =
                last ? deadline : std::min(deadline, Clock::now() + kEachWindowWait);
            if (connection->CloseAndWait(unasked[i], until)) {
                return true;
            }
            m_asked.push_back(unasked[i]);
            if (Clock::now() >= deadline) {
                break;
            }
        }
        return !unasked.empty();
    }

  private:
    // The kept connection while it works and leads to the display asked for, else a new
    // one; nullptr when no display answers. The X server may have restarted since the
    // last call (the application lives long), or DISPLAY may name another one now.
    Connection* Live() {
        const QByteArray displayName =
            m_displayName.isEmpty() ? qgetenv("DISPLAY") : m_displayName.toLocal8Bit();
        if (m_connection) {
            m_connection->DiscardEvents();
            if (!m_connection->ok() || displayName != m_connectedName) {
                m_connection.reset();
            }
        }
        if (!m_connection) {
            auto connection = std::make_unique<Connection>(displayName);
            if (!connection->ok()) {
                return nullptr;
            }
            m_connection = std::move(connection);
            m_connectedName = displayName;
            // Window ids name windows of one server only.
            m_asked.clear();
        }
        return m_connection.get();
    }

    QString m_displayName;
    std::unique_ptr<Connection> m_connection;
    QByteArray m_connectedName;
    // Windows sent the close message that were still there at the end of their wait.
    std::vector<xcb_window_t> m_asked;
};

}  // namespace

std::unique_ptr<WindowMessenger> CreateX11WindowMessenger(const QString& displayName) {
    return std::make_unique<X11Messenger>(displayName);
}

}  // namespace ob
