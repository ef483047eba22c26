#include "kit/window_placement.h"

#include <algorithm>
#include <vector>

namespace ob {

namespace {

// The sides of a window in the order they are tried: below, right, above,
// left. For each, where a frame of a given size lies closest to the window...
using Near = QPoint (*)(const QRect& window, const QSize& size);
constexpr Near kNear[] = {
    [](const QRect& w, const QSize&) { return QPoint(w.left(), w.bottom() + 1); },
    [](const QRect& w, const QSize&) { return QPoint(w.right() + 1, w.top()); },
    [](const QRect& w, const QSize& s) { return QPoint(w.left(), w.top() - s.height()); },
    [](const QRect& w, const QSize& s) { return QPoint(w.left() - s.width(), w.top()); },
};

// ...and the part of the area beyond that side.
QRect RoomBeyond(int side, const QRect& available, const QRect& window) {
    switch (side) {
        case 0:
            return QRect(QPoint(available.left(), window.bottom() + 1), available.bottomRight());
        case 1:
            return QRect(QPoint(window.right() + 1, available.top()), available.bottomRight());
        case 2:
            return QRect(available.topLeft(), QPoint(available.right(), window.top() - 1));
        default:
            return QRect(available.topLeft(), QPoint(window.left() - 1, available.bottom()));
    }
}

// The place moved into the room along both axes; the room holds the size.
QPoint Inside(const QRect& room, const QSize& size, QPoint place) {
    place.setX(std::clamp(place.x(), room.left(), room.right() + 1 - size.width()));
    place.setY(std::clamp(place.y(), room.top(), room.bottom() + 1 - size.height()));
    return place;
}

}  // namespace

std::optional<QRect> PlaceAwayFrom(const QRect& available, const QSize& preferred,
                                   const QSize& minimum, std::span<const QRect> avoid) {
    std::optional<QRect> smaller;
    for (const QRect& window : avoid) {
        for (int side = 0; side < int(std::size(kNear)); ++side) {
            const QRect room = RoomBeyond(side, available, window).intersected(available);
            const QSize size = preferred.boundedTo(room.size());
            if (room.isEmpty() || size.width() < minimum.width() ||
                size.height() < minimum.height()) {
                continue;
            }
            const QRect placed(Inside(room, size, kNear[side](window, size)), size);
            if (std::any_of(avoid.begin(), avoid.end(),
                            [&](const QRect& other) { return placed.intersects(other); })) {
                continue;
            }
            if (size == preferred) {
                return placed;
            }
            const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
            if (!smaller || area(placed) > area(*smaller)) {
                smaller = placed;
            }
        }
    }
    return smaller;
}

}  // namespace ob
