#pragma once

#include <QByteArray>
#include <QString>

#include "common/safe_file_writer.h"
#include "player/mml/mml_parser.h"

namespace ob::mml {

// A format 1 Standard MIDI File: track 1 holds the tempo, then one track per
// channel the score uses. Division is kTicksPerQuarter.
QByteArray MidiFileBytes(const Score& score);

// A failed write leaves an earlier file whole.
WriteResult WriteMidiFile(const Score& score, const QString& path);

}  // namespace ob::mml
