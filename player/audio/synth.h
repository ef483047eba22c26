#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/steady_clock.h"
#include "player/mml/midi_schedule.h"
#include "player/mml/mml_parser.h"

// FluidSynth's handles, kept out of the windows' headers.
struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace ob::player::audio {

inline constexpr int kSampleRate = 44100;
inline constexpr double kTailSeconds = 1.5;  // room for the last notes' release and the reverb

// The General MIDI SoundFont: TimGM6mb.sf2, else default-GM.sf2; empty when neither exists.
QString FindSoundFont();

// Keeps FluidSynth's own messages off stderr, or, when `verbose`, prints them there.
void QuietFluidSynthLog(bool verbose = false);

// A FluidSynth synthesizer with the SoundFont loaded.
class Synthesizer {
  public:
    static std::unique_ptr<Synthesizer> Create(int sampleRate, QString* error);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    _fluid_synth_t* synth() const { return m_synth; }
    _fluid_hashtable_t* settings() const { return m_settings; }
    int sampleRate() const { return m_sampleRate; }

    void Apply(const mml::MidiMessage& message);
    void AllSoundsOff();
    // Writes frames of stereo sound into two separate buffers.
    void Write(float* left, float* right, int frames);

  private:
    Synthesizer() = default;
    _fluid_hashtable_t* m_settings = nullptr;
    _fluid_synth_t* m_synth = nullptr;
    int m_sampleRate = kSampleRate;
};

// Plays a schedule through a synthesizer, block by block, with every message at
// its own frame. The audio thread and the offline renderer both use it.
class ScheduledRenderer {
  public:
    ScheduledRenderer(Synthesizer& synth, const QList<mml::MidiMessage>& messages,
                      double totalSeconds);

    // From the start, or from a frame: the notes that sound across it start
    // there for the rest of their length, on the programs chosen before it.
    void Restart(std::int64_t fromFrame = 0);
    // Stops every sound at once and jumps to the end.
    void Silence();
    void Render(float* left, float* right, int frames);

    std::int64_t positionFrames() const { return m_position; }
    std::int64_t endFrames() const { return m_endFrames; }
    bool finished() const { return m_position >= m_endFrames; }

  private:
    struct Timed {
        std::int64_t frame;
        mml::MidiMessage message;
    };
    Synthesizer& m_synth;
    QList<Timed> m_messages;
    qsizetype m_next = 0;
    std::int64_t m_position = 0;
    std::int64_t m_endFrames = 0;
};

// Sound through our output stream, for the window.
class LiveOutput {
  public:
    virtual ~LiveOutput() = default;
    void Play() { PlayFrom(0.0); }  // from the start, also while playing
    // From a moment of the piece, as ScheduledRenderer::Restart starts it.
    virtual void PlayFrom(double seconds) = 0;
    virtual void Stop() = 0;  // every sound off at once
    // The moment being heard now: behind what is rendered by the device's buffer.
    virtual double positionSeconds() const = 0;
};

struct LiveOutputResult {
    std::unique_ptr<LiveOutput> output;
    QString error;         // Japanese: why there is no sound
    bool playing = false;  // the output was started from the beginning before it was handed over
};

// Moments of the start-up, for measuring it. Both may run on any thread.
struct StartupHooks {
    std::function<void()> synthReady;  // the SoundFont is loaded
    // The first block is rendered: handed to the audio device (true), or, with no
    // device, rendered into a scratch buffer instead (false).
    std::function<void(bool toDevice)> firstBlock;
};

struct LiveOutputOptions {
    // Only this ALSA device instead of the sound server; "null" gives tests and
    // measurements a stream thread where no sound card exists.
    QByteArray alsaDevice;
    // The piece starts as soon as its output is made, as if Play() had been
    // called at once; LiveOutputResult::playing says so.
    bool playAtOnce = false;
    StartupHooks hooks;
    // What the play position follows between two blocks; called on any thread.
    SteadyClock clock = std::chrono::steady_clock::now;
    // The SoundFont loads on a thread of its own below every ordinary one, so that
    // a player that has just started keeps the processor. Only the load: the
    // stream's threads inherit the priority of the thread that opens it, and a
    // thread cannot come back from there.
    bool loadBelowOthers = false;
};

// What a player holds before it knows its piece: everything slow to make (the
// synthesizer with the SoundFont loaded, the output stream open and corked), so
// that a piece handed to it later starts at once, and nothing runs while it waits.
// A standby player keeps one ready.
class PreparedSound {
  public:
    virtual ~PreparedSound() = default;
};

struct PreparedSoundResult {
    // Null only without a synthesizer; with no device it plays nothing.
    std::unique_ptr<PreparedSound> sound;
    QString error;  // Japanese: why there is no sound
};

// Takes a while, and waits for the sound server: call it off the window's thread.
// Runs hooks.synthReady.
PreparedSoundResult PrepareSound(const LiveOutputOptions& options = {});

// Plays `score` on a prepared sound, on the stream PrepareSound opened (the sound
// server, else ALSA). Returns at once. With no device, prints the error's one line
// to stderr; ALSA's own messages never reach it.
LiveOutputResult StartPreparedSound(std::unique_ptr<PreparedSound> prepared,
                                    const mml::Score& score, const LiveOutputOptions& options = {});

// Both steps at once. Takes a while: call it off the window's thread.
LiveOutputResult OpenLiveOutput(const mml::Score& score, const LiveOutputOptions& options = {});

}  // namespace ob::player::audio
