#pragma once

#include <QFont>

namespace ob {

// The windows' designed face "ＭＳ Ｐゴシック" at a size in points. Fontconfig
// knows that face by no name, so it stands for the nearest Japanese proportional
// gothic, which has the same metrics.
QFont DesignedFont(qreal points);

}  // namespace ob
