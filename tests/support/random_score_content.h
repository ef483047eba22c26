#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include "score/score_content.h"
#include "score/score_grid.h"

namespace ob::test {

// A valid content drawn from `random`: a sparse or dense grid of every kind of
// cell and length, signs on some pitch classes, either clef, a previous-note line
// most of the time, either instrument and a "P" text that is digits, empty, or
// something pasted (blanks at its ends, quotation marks, Japanese, five or more
// characters). Never a "P" text of four characters, which the box itself empties.
inline ScoreContent RandomScoreContent(QRandomGenerator& random) {
    ScoreContent content;
    const auto& lengths = NoteLengthTable();
    const int fill = random.bounded(1, 101);  // percent of the cells filled
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        if (random.bounded(100) >= fill) {
            continue;
        }
        const int state = random.bounded(1, 6);
        content.cellState[i] = state;
        if (state == 1 || state == 2) {
            content.cellLength[i] = lengths[random.bounded(kNoteLengthCount)].text;
        }
    }
    for (int pitchClass = 0; pitchClass < 7; ++pitchClass) {
        if (random.bounded(2) == 0) {
            content.keySignatureSign[pitchClass + 7 * random.bounded(3)] = random.bounded(1, 3);
        }
    }
    content.clef = random.bounded(2);
    content.previousNoteLine = random.bounded(10) == 0 ? -1 : random.bounded(ScoreGrid::kRows);
    content.monitorInstrument = random.bounded(1, 3);
    static const QStringList pTexts{QString(),
                                    QStringLiteral("1"),
                                    QStringLiteral("80"),
                                    QStringLiteral("120"),
                                    QStringLiteral(" 90 "),
                                    QStringLiteral("\"1\"2"),
                                    QStringLiteral("ﾃﾝﾎﾟ１２０です"),
                                    QStringLiteral("12345"),
                                    QString(100, u'9')};
    content.pBox = pTexts[random.bounded(int(pTexts.size()))];
    return content;
}

}  // namespace ob::test
