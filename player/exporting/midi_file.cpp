/*
 * Builds a Standard MIDI File in memory from a score and writes it to disk. The schedule's
 * messages are split by channel, one track each, behind a first track that holds only the tempo
 * changes. Each track turns absolute ticks into deltas as events arrive, so events must come in
 * time order. All tracks close at the same end tick.
 */
#include "player/exporting/midi_file.h"

#include <algorithm>
#include <cmath>

#include "player/exporting/export_result.h"
#include "player/mml/midi_schedule.h"

namespace ob::player::exporting {

namespace {

void AppendBigEndian(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
}

// Seven bits per byte, collected lowest first and written in reverse; every byte but the last
// written carries the high bit. 200 gives 0x48, then 0x81, and goes out as 81 48. Five bytes hold
// any 32-bit value.
void AppendVariableLength(QByteArray& out, std::uint32_t value) {
    char bytes[5];
    int n = 0;
    bytes[n++] = char(value & 0x7F);
    while ((value >>= 7) != 0) {
        bytes[n++] = char((value & 0x7F) | 0x80);
    }
    while (n > 0) {
        out.append(bytes[--n]);
    }
}

// Delta times of a track, from absolute ticks.
class TrackWriter {
  public:
    void Event(std::int64_t tick, std::initializer_list<std::uint8_t> bytes) {
        // An event earlier than the one before it gets delta 0, and the last tick never moves
        // back.
        const std::int64_t delta = std::max<std::int64_t>(0, tick - m_lastTick);
        // Variable-length quantities hold 28 bits; the parser's limits stay far below.
        AppendVariableLength(m_data, std::uint32_t(std::min<std::int64_t>(delta, 0x0FFFFFFF)));
        m_lastTick = std::max(m_lastTick, tick);
        for (const std::uint8_t b : bytes) {
            m_data.append(char(b));
        }
    }
    void Meta(std::int64_t tick, std::uint8_t type, const QByteArray& payload) {
        Event(tick, {0xFF, type});
        AppendVariableLength(m_data, std::uint32_t(payload.size()));
        m_data.append(payload);
    }
    // Call once, after the last event: the end-of-track event joins the data before its length is
    // taken.
    QByteArray Chunk(std::int64_t endTick) {
        Meta(endTick, 0x2F, {});
        QByteArray chunk("MTrk");
        AppendBigEndian(chunk, std::uint32_t(m_data.size()), 4);
        chunk.append(m_data);
        return chunk;
    }

  private:
    QByteArray m_data;
    std::int64_t m_lastTick = 0;
};

}  // namespace

QByteArray MidiFileBytes(const mml::Score& score) {
    const QList<int> channels = mml::UsedChannels(score);
    const QList<mml::MidiMessage> messages = mml::Schedule(score);
    // A message may lie past the score's total, so the end is the later of the two.
    std::int64_t end = score.totalTicks;
    for (const mml::MidiMessage& m : messages) {
        end = std::max(end, m.tick);
    }

    QByteArray file("MThd");
    AppendBigEndian(file, 6, 4);
    AppendBigEndian(file, 1, 2);
    AppendBigEndian(file, std::uint32_t(1 + channels.size()), 2);
    AppendBigEndian(file, mml::kTicksPerQuarter, 2);

    TrackWriter tempo;
    for (const mml::TempoChange& t : score.tempoChanges) {
        // Microseconds per quarter note: 120 a minute gives 500000. The clamp keeps the value
        // within the three bytes written.
        const double micros = std::round(60000000.0 / t.quarterNotesPerMinute);
        QByteArray payload;
        AppendBigEndian(payload, std::uint32_t(std::clamp(micros, 1.0, double(0xFFFFFF))), 3);
        tempo.Meta(t.tick, 0x51, payload);
    }
    file.append(tempo.Chunk(end));

    for (const int channel : channels) {
        TrackWriter track;
        for (const mml::MidiMessage& m : messages) {
            if (m.channel != channel) {
                continue;
            }
            switch (m.kind) {
                case mml::MidiMessage::Kind::NoteOn:
                    // The channel fills the low four bits of the status byte, so it must be 0 to
                    // 15: channel 9 gives 0x99.
                    track.Event(m.tick, {std::uint8_t(0x90 | m.channel), m.data1, m.data2});
                    break;
                case mml::MidiMessage::Kind::NoteOff:
                    track.Event(m.tick, {std::uint8_t(0x80 | m.channel), m.data1, m.data2});
                    break;
                case mml::MidiMessage::Kind::ProgramChange:
                    track.Event(m.tick, {std::uint8_t(0xC0 | m.channel), m.data1});
                    break;
            }
        }
        file.append(track.Chunk(end));
    }
    return file;
}

FileResult WriteMidiFile(const mml::Score& score, const QString& path) {
    return ExportResult(path, WriteFileSafely(path, MidiFileBytes(score)));
}

}  // namespace ob::player::exporting
