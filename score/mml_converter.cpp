#include "score/mml_converter.h"

namespace ob {
ConvertResult Convert(ScoreGrid&, QString&) { return ConvertResult::NoStartNote; }
void EmitTreblePitch(ScoreGrid&) {}
void EmitBassPitch(ScoreGrid&) {}
void OpenChord(ScoreGrid&) {}
void CloseChord(ScoreGrid&) {}
}  // namespace ob
