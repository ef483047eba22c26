#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace ob::player::mml {

// Ticks per quarter note. 480 divides every length 1..64 that beginners use,
// triplet lengths (3, 6, 12, 24, 48) included.
inline constexpr int kTicksPerQuarter = 480;
inline constexpr int kWholeTicks = 4 * kTicksPerQuarter;

inline constexpr int kMelodyChannel = 0;     // MIDI channel 1
inline constexpr int kChordNameChannel = 1;  // MIDI channel 2: the chord names' accompaniment
inline constexpr int kDrumChannel = 9;       // MIDI channel 10: the General MIDI drum kit

inline constexpr double kDefaultTempo = 120.0;
inline constexpr double kMinTempo = 10.0;
inline constexpr double kMaxTempo = 960.0;
inline constexpr int kDefaultVelocity = 100;
inline constexpr int kStartOctave = 4;  // the octave of middle C: d = MIDI 60

// Bounds that keep the player small on any input, hostile or not.
struct Limits {
    int maxEvents = 100000;
    double maxSeconds = 3600.0;
    int maxProblems = 1000;
};

// Where a token stands in the parsed text: UTF-16 positions, as QString counts
// them, so that a view of the same text selects it directly.
struct SourceSpan {
    qsizetype from = 0;
    qsizetype length = 0;

    qsizetype end() const { return from + length; }
    friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

// One sounding note. Times are given both in ticks (for the MIDI file) and in
// seconds (for the synthesizer and the piano roll).
struct Event {
    std::int64_t startTick = 0;
    std::int64_t lengthTicks = 0;
    double startSeconds = 0.0;
    double lengthSeconds = 0.0;
    int pitch = 60;   // MIDI note number 0..127; on the drum channel, the drum
    int channel = 0;  // MIDI channel 0..15 (0-based: 9 is "channel 10")
    int program = 0;  // General MIDI program 0..127 (0-based); on the drum channel, the kit
    int velocity = kDefaultVelocity;  // 1..127
    // The token that made the note: the note itself, its whole chord "[ ... ]N",
    // or the chord name "'Am'4" of an accompaniment note. Two notes alike in
    // sound but made by different tokens are different events.
    SourceSpan source;

    std::int64_t endTick() const { return startTick + lengthTicks; }
    double endSeconds() const { return startSeconds + lengthSeconds; }
    friend bool operator==(const Event&, const Event&) = default;
};

// A token that sounds or takes time, in text order: what the window follows.
// A note, a rest and a whole chord take the melody's time from their start to
// the next token's; a chord name takes none, its accompaniment only sounds.
struct Token {
    enum class Kind : std::uint8_t { Note, Rest, Chord, ChordName };
    Kind kind = Kind::Note;
    SourceSpan source;
    std::int64_t startTick = 0;
    std::int64_t lengthTicks = 0;  // the melody's step; for a chord name, its accompaniment
    double startSeconds = 0.0;
    double lengthSeconds = 0.0;

    std::int64_t endTick() const { return startTick + lengthTicks; }
    double endSeconds() const { return startSeconds + lengthSeconds; }
    bool takesTime() const { return kind != Kind::ChordName; }
    friend bool operator==(const Token&, const Token&) = default;
};

struct TempoChange {
    std::int64_t tick = 0;
    double quarterNotesPerMinute = kDefaultTempo;
    double seconds = 0.0;  // when the change happens
    friend bool operator==(const TempoChange&, const TempoChange&) = default;
};

// Something in the text that was skipped or bent into range. Line and column
// are 1-based; the column counts characters (a surrogate pair is one).
struct Problem {
    int line = 1;
    int column = 1;
    int length = 1;   // how many characters the problem covers, for highlighting
    QString message;  // Japanese, for the player window
};

struct Score {
    QList<Event> events;              // sorted by start (stable), and so in text order
    QList<Token> tokens;              // in text order, and so sorted by start
    QList<TempoChange> tempoChanges;  // the first is always at tick 0
    QList<Problem> problems;
    std::int64_t totalTicks = 0;  // end of the last note or rest
    double totalSeconds = 0.0;
    bool truncated = false;  // a limit cut the piece short

    // Seconds from the start at a tick, through the tempo changes.
    double secondsAt(std::int64_t tick) const;
};

// Parses the player's MML dialect (see docs/mml.md). Never fails: whatever it
// cannot read is skipped and listed in problems.
Score Parse(QStringView text, const Limits& limits = {});

// "行 2, 列 5: …" for lists and the command line.
QString FormatProblem(const Problem& problem);

}  // namespace ob::player::mml
