// A stand-in for a player window in the launch tests: a plain X client whose window
// class and behaviour on the close message come from the environment, because the
// launch steps start a program with the play file as its only argument.
//
//   OB_TEST_WINDOW_CLASS   class part of WM_CLASS (default "CN_ORFA")
//   OB_TEST_ON_CLOSE       "destroy" (default), "unmap" (hide and run on), "ignore",
//                          "busy" (stay, and rewrite WM_CLASS as fast as it can for 5 s)
//   OB_TEST_NO_PROTOCOL    "1": do not list WM_DELETE_WINDOW in WM_PROTOCOLS
//   OB_TEST_DECOYS         "1": also open an override-redirect window (like a menu) and
//                          an unmapped window, both with the same class
//   OB_TEST_REPORT         a file written once the window is mapped (or when no display
//                          answers): pid, the executable, the display state, argv
//   OB_TEST_EVENTS         a file that gets one line per client message received
//
// It exits when its window is destroyed or its connection to the X server is lost.

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::string Env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// Written beside the target and renamed, so a reader never sees half a report.
void WriteReport(const std::string& path, const char* displayState, int argc, char** argv) {
    if (path.empty()) {
        return;
    }
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        return;
    }
    char executable[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length < 0) {
        executable[0] = '\0';
    }
    std::fprintf(file, "%ld\n%s\n%s\n", static_cast<long>(getpid()), executable, displayState);
    for (int i = 0; i < argc; ++i) {
        std::fprintf(file, "%s\n", argv[i]);
    }
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
}

void AppendEvent(const std::string& path, const char* line) {
    if (path.empty()) {
        return;
    }
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_window_t OpenWindow(xcb_connection_t* connection, xcb_screen_t* screen,
                        const std::string& wmClass, bool overrideRedirect) {
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_icccm_set_wm_class(connection, window, static_cast<std::uint32_t>(wmClass.size()),
                           wmClass.data());
    return window;
}

// A stream of property changes on the window, paced by a round trip now and then so
// that the server's queue for the watchers stays bounded.
void RewriteClassFor(xcb_connection_t* connection, xcb_window_t window, const std::string& wmClass,
                     int seconds) {
    const time_t end = time(nullptr) + seconds;
    while (time(nullptr) < end && !xcb_connection_has_error(connection)) {
        for (int i = 0; i < 1024; ++i) {
            xcb_icccm_set_wm_class(connection, window, static_cast<std::uint32_t>(wmClass.size()),
                                   wmClass.data());
        }
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string reportPath = Env("OB_TEST_REPORT");
    const std::string eventsPath = Env("OB_TEST_EVENTS");
    const std::string onClose = Env("OB_TEST_ON_CLOSE", "destroy");
    const std::string className = Env("OB_TEST_WINDOW_CLASS", "CN_ORFA");

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        WriteReport(reportPath, "no-display", argc, argv);
        xcb_disconnect(connection);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    xcb_screen_t* screen = screens.data;

    // "instance\0class\0"
    std::string wmClass = "launch_test_window";
    wmClass.push_back('\0');
    wmClass += className;
    wmClass.push_back('\0');

    const xcb_atom_t wmProtocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t wmDeleteWindow = Atom(connection, "WM_DELETE_WINDOW");

    const xcb_window_t window = OpenWindow(connection, screen, wmClass, false);
    if (Env("OB_TEST_NO_PROTOCOL") != "1") {
        xcb_atom_t protocols[] = {wmDeleteWindow};
        xcb_icccm_set_wm_protocols(connection, window, wmProtocols, 1, protocols);
    }
    if (Env("OB_TEST_DECOYS") == "1") {
        xcb_map_window(connection, OpenWindow(connection, screen, wmClass, true));
        OpenWindow(connection, screen, wmClass, false);
    }
    xcb_map_window(connection, window);
    xcb_flush(connection);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY &&
            reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window) {
            WriteReport(reportPath, "mapped", argc, argv);
        } else if (type == XCB_DESTROY_NOTIFY &&
                   reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window) {
            std::free(event);
            break;
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            const bool isDelete = message->type == wmProtocols && message->format == 32 &&
                                  message->data.data32[0] == wmDeleteWindow;
            AppendEvent(eventsPath, isDelete ? "WM_DELETE_WINDOW" : "other client message");
            // A client that does not list the protocol is taken to ignore it, as
            // old clients do.
            if (isDelete && Env("OB_TEST_NO_PROTOCOL") != "1") {
                if (onClose == "destroy") {
                    xcb_destroy_window(connection, window);
                } else if (onClose == "unmap") {
                    xcb_unmap_window(connection, window);
                } else if (onClose == "busy") {
                    RewriteClassFor(connection, window, wmClass, 5);
                }
                xcb_flush(connection);
            }
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
