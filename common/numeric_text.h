#pragma once

#include <QString>
#include <QStringView>

namespace ob {

// The lenient numeric parse used for every number held as text: blanks, tabs and
// line feeds anywhere are ignored, then an optional sign, digits with at most one
// point and an optional exponent ("E" or "e" followed by digits, no sign) are read
// up to the first other character.
// A text without digits gives 0 ("4." → 4, " 4" → 4, "12a" → 12, "" → 0).
double NumericValue(QStringView text);

// Shortest decimal text of a number: no leading blank, "0" before a leading point,
// no trailing zeros ("120", "1.5", "0.5").
QString ShortestDecimalText(double value);

// The number behind a sign position: one blank for a non-negative number, "-" for
// a negative one (" 4", "-2.5").
QString SignPositionText(double value);

}  // namespace ob
