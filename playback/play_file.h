#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/ansi_text_file.h"
#include "score/score_grid.h"

namespace ob {

inline constexpr QStringView kPlayFileName = u"\\tyoi.txt";

// "P120", or "@Z P120 #Z0" for the drum set; N is the numeric value of the P text.
QString PlayFileHeader(const QString& pValue, int monitorInstrument);
// The octave prefix that brings the player from its starting octave to the start group.
QString StartPrefix(int clef, int startOctaveGroup);

// The two lines the convert command writes: header, then prefix and MML line.
QStringList ScorePlayFileLines(const QString& pValue, int monitorInstrument, int clef,
                               int startOctaveGroup, const QString& mml);

// WritePlayFile of the score window: takes the P box text into grid.PValue and
// writes the play file into `folder`.
FileResult WritePlayFile(ScoreGrid& grid, const QString& pBoxText, const QString& mml,
                         const QString& folder);

// The monitor's play file: the bare text and one CR LF. Line ends inside the text
// ("\n", CR LF, or the paragraph separator of a selection) are written as CR LF.
FileResult WriteMonitorPlayFile(const QString& text, const QString& folder);

}  // namespace ob
