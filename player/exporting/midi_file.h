#pragma once

#include <QByteArray>
#include <QString>

#include "common/safe_file_writer.h"
#include "player/mml/mml_parser.h"

namespace ob::player::exporting {

// A format 1 Standard MIDI File: track 1 holds the tempo, then one track per
// channel the score uses. Division is mml::kTicksPerQuarter.
QByteArray MidiFileBytes(const mml::Score& score);

// A failed write leaves an earlier file whole.
FileResult WriteMidiFile(const mml::Score& score, const QString& path);

}  // namespace ob::player::exporting
