#include "common/numeric_text.h"

namespace ob {
double NumericValue(QStringView) { return 0; }
QString ShortestDecimalText(double) { return {}; }
QString SignPositionText(double) { return {}; }
}  // namespace ob
