#pragma once

#include <QByteArray>
#include <QString>

#include "player/mml_parser.h"

namespace ob::mml {

// A format 1 Standard MIDI File: track 1 holds the tempo, then one track per
// channel the score uses. Division is kTicksPerQuarter.
QByteArray MidiFileBytes(const Score& score);

struct FileWriteResult {
    bool ok = false;
    QString error;  // Japanese, when !ok
};

// Writes through QSaveFile, so a failed write leaves an earlier file whole.
FileWriteResult WriteMidiFile(const Score& score, const QString& path);

// Writes bytes through QSaveFile.
FileWriteResult WriteWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace ob::mml
