#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace ob {

// What xcb hands out to be freed by its caller (replies, events, errors), freed
// with free() as xcb asks.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection closed when it goes; safe on one that failed.
struct XcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

}  // namespace ob
