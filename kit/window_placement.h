#pragma once

#include <QRect>
#include <QSize>
#include <optional>
#include <span>

namespace ob {

// Where a window's frame goes inside `available` without covering any of
// `avoid`: beside one of them, below first (the windows are wide and low), then
// to its right, above and to its left, moved along that side as far as the area
// needs. At its `preferred` size where some side has room for that; otherwise
// made smaller, down to `minimum`, on the side with the most room. Nullopt when
// no side has room even for the minimum.
std::optional<QRect> PlaceAwayFrom(const QRect& available, const QSize& preferred,
                                   const QSize& minimum, std::span<const QRect> avoid);

}  // namespace ob
