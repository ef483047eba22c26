#pragma once

#include <QList>
#include <cstdint>

#include "player/mml/mml_parser.h"

namespace ob::player::mml {

// One channel message of the performance, in time order: what the synthesizer is
// told and what the MIDI file holds.
struct MidiMessage {
    enum class Kind : std::uint8_t { NoteOff, ProgramChange, NoteOn };
    std::int64_t tick = 0;
    double seconds = 0.0;
    Kind kind = Kind::NoteOn;
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0;  // pitch, or program
    std::uint8_t data2 = 0;  // velocity

    friend bool operator==(const MidiMessage&, const MidiMessage&) = default;
};

// The messages that play the score: a program change before the first note of
// each channel and wherever the program changes, note on at each start, note off
// at each end. At one moment note offs come first, so a repeated pitch sounds again.
QList<MidiMessage> Schedule(const Score& score);

// The channels the score uses, ascending.
QList<int> UsedChannels(const Score& score);

}  // namespace ob::player::mml
