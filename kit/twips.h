#pragma once

#include <QRect>

namespace ob {

// Places and sizes are designed in twips; 15 twips are one pixel. Every
// conversion goes through here so the layout tables can be copied as designed.
inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) {
    return twips / kTwipsPerPixel;
}
inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

}  // namespace ob
