#pragma once

#include <QColor>
#include <QPalette>

namespace ob {

// The colours of the surfaces that show music: the staff with its pictures and
// the player's MML text. They are drawn on white paper in black ink whatever
// the desktop's theme, because the pictures are black drawings keyed out of
// white and the staff's lines are designed black and light grey; the controls
// around them follow the desktop.
inline constexpr QColor kPaperColour{255, 255, 255};
inline constexpr QColor kInkColour{0, 0, 0};
// The guide lines for the ledger-line positions and the column separators.
inline constexpr QColor kGuideLineColour{224, 224, 224};

// A palette for a text surface on the paper: paper and ink for the text and
// its background, the desktop's own colours for the rest (the selection, the
// frame and the scroll bars).
inline QPalette PaperPalette(QPalette desktop) {
    desktop.setColor(QPalette::Base, kPaperColour);
    desktop.setColor(QPalette::Text, kInkColour);
    return desktop;
}

}  // namespace ob
