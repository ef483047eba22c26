/*
 * Flattens notes into a list of channel messages ordered by tick. Schedule walks the events once,
 * remembering the last program sent on each of 16 channels, then sorts; UsedChannels scans the
 * same events and masks channels in the same way.
 */
#include "player/mml/midi_schedule.h"

#include <algorithm>
#include <array>

namespace ob::player::mml {

QList<MidiMessage> Schedule(const Score& score) {
    QList<MidiMessage> messages;
    // Two messages per note, plus one program change per channel; further changes just grow the
    // list.
    messages.reserve(score.events.size() * 2 + 16);
    std::array<int, 16> program;
    // No program is -1, so the first note on a channel sends its program change.
    program.fill(-1);
    for (const Event& e : score.events) {
        const auto channel = std::uint8_t(e.channel & 15);
        if (program[channel] != e.program) {
            program[channel] = e.program;
            messages.append({e.startTick, e.startSeconds, MidiMessage::Kind::ProgramChange, channel,
                             std::uint8_t(e.program & 127), 0});
        }
        messages.append({e.startTick, e.startSeconds, MidiMessage::Kind::NoteOn, channel,
                         std::uint8_t(e.pitch & 127),
                         std::uint8_t(std::clamp(e.velocity, 1, 127))});
        messages.append({e.endTick(), e.endSeconds(), MidiMessage::Kind::NoteOff, channel,
                         std::uint8_t(e.pitch & 127), 64});
    }
    // Kind's declared order settles equal ticks: at tick 480 an ending note is released, then the
    // program changes, then the next note starts.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) {
                         if (a.tick != b.tick) {
                             return a.tick < b.tick;
                         }
                         return a.kind < b.kind;
                     });
    return messages;
}

QList<int> UsedChannels(const Score& score) {
    std::array<bool, 16> used{};
    for (const Event& e : score.events) {
        used[std::size_t(e.channel & 15)] = true;
    }
    QList<int> channels;
    for (int c = 0; c < 16; ++c) {
        if (used[std::size_t(c)]) {
            channels.append(c);
        }
    }
    return channels;
}

}  // namespace ob::player::mml
