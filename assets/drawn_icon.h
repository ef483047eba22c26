#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <functional>

namespace ob {

// An icon whose pictures are drawn in code at the given sizes (square, in
// pixels), all of them the first time anyone asks the icon for a picture or
// its sizes. A window built hidden thus pays for its icon only when it is
// first shown; until then the icon is a valid, non-null icon as any other.
QIcon DrawnIcon(std::function<QImage(int size)> draw, QList<int> sizes);

}  // namespace ob
