#pragma once

#include <QString>

#include "common/file_result.h"
#include "player/mml/mml_parser.h"

namespace ob::player::mml {

inline constexpr qint64 kMaxPlayFileBytes = 4 * 1024 * 1024;

struct PlayFileText : FileResult {
    QString text;            // the lines joined with "\n", so problems keep the file's line numbers
    bool malformed = false;  // some bytes were not CP932
};

// Reads a play file (CP932, any line ends).
PlayFileText ReadPlayFile(const QString& path);

// What the player shows and plays: the file's text, its score, or why it could not be read.
struct PlayerDocument {
    QString path;
    QString text;
    QString readError;  // Japanese; empty when the file was read
    Score score;
};

PlayerDocument OpenPlayerDocument(const QString& path);

}  // namespace ob::player::mml
