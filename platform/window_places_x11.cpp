#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/window_places.h"
#include "platform/xcb_reply.h"

namespace ob {
namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property; empty when it has none.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, std::uint32_t longs) {
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, longs), nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// The windows a window manager lists as its clients; without one, the root's
// children, which are then the clients themselves.
std::vector<xcb_window_t> TopLevels(xcb_connection_t* c, xcb_window_t root) {
    std::vector<std::uint32_t> clients =
        Cardinals(c, root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    if (!clients.empty()) {
        return clients;
    }
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

std::optional<QRect> ClientRect(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->override_redirect != 0) {
        return std::nullopt;
    }
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

}  // namespace

std::vector<WindowPlace> StarterWindowPlaces() {
    const XcbConnection c(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(c.get()) != 0) {
        return {};
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    const xcb_atom_t pidAtom = Atom(c.get(), "_NET_WM_PID");
    const xcb_atom_t extentsAtom = Atom(c.get(), "_NET_FRAME_EXTENTS");
    const auto starter = static_cast<std::uint32_t>(getppid());
    std::vector<WindowPlace> places;
    for (const xcb_window_t window : TopLevels(c.get(), root)) {
        const std::vector<std::uint32_t> pid =
            Cardinals(c.get(), window, pidAtom, XCB_ATOM_CARDINAL, 1);
        if (pid.size() != 1 || pid[0] != starter) {
            continue;
        }
        const std::optional<QRect> client = ClientRect(c.get(), window, root);
        if (!client) {
            continue;
        }
        // Left, right, top and bottom, as the window manager drew them.
        const std::vector<std::uint32_t> extents =
            Cardinals(c.get(), window, extentsAtom, XCB_ATOM_CARDINAL, 4);
        QRect frame = *client;
        if (extents.size() == 4) {
            frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        }
        places.push_back({frame, *client});
    }
    return places;
}

}  // namespace ob
