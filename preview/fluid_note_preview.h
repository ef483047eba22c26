#pragma once

#include <QHash>
#include <QObject>
#include <chrono>
#include <memory>

#include "common/steady_clock.h"
#include "preview/note_preview.h"

namespace ob::player::audio {
class OutputStream;
class Synthesizer;
}  // namespace ob::player::audio

namespace ob {

// The synthesizer of the player, with the player's SoundFont, on an output stream
// of its own that stays corked until a note comes: each note drops what the
// stream holds and starts it again, so it is heard a few milliseconds after Play
// whatever the buffer. Lives on one thread with an event loop: Play and the ends
// of the notes run there.
class FluidNotePreview final : public QObject, public NotePreview {
    Q_OBJECT
  public:
    struct Options {
        // The sound server's target length; a note does not wait for it, so it
        // is chosen for no gaps on a busy machine (bench/preview/measure_preview_sound).
        int targetFrames = 1024;
        // What the stream's silence and the openings again are timed by.
        SteadyClock clock = std::chrono::steady_clock::now;
        // A stream that plays and has taken no block for this long has lost its server.
        std::chrono::milliseconds silentDevice{300};
        // A server that is gone for good costs one try at most this often.
        std::chrono::milliseconds reopenEvery{1000};
        // How long a note waits for the device to open again before it goes on unheard.
        std::chrono::milliseconds reopenWait{500};
    };

    // Null when the SoundFont or every sound device is missing.
    static std::unique_ptr<FluidNotePreview> Open(Options options);
    static std::unique_ptr<FluidNotePreview> Open() { return Open(Options()); }
    ~FluidNotePreview() override;

    void Play(int channel, int program, int pitch, double seconds) override;

    // The stream in use, for tests and measurements.
    const char* streamKind() const;

  private:
    class Source;
    struct Reopening;

    FluidNotePreview() = default;
    static std::unique_ptr<player::audio::OutputStream> OpenStream(std::shared_ptr<Source> source,
                                                                   const Options& options);
    // A sound server that went away (ended, or restarted) fails the stream; one that
    // hangs takes no block. Either way the next note opens the device again: on a
    // thread of its own, waited for a short while, and taken up by a later note if
    // it comes late.
    void ReopenIfSilent();
    void TakeReopened();
    void LetStreamGo();

    Options m_options;
    std::shared_ptr<player::audio::Synthesizer> m_synth;
    std::shared_ptr<Source> m_source;
    std::unique_ptr<player::audio::OutputStream> m_stream;
    std::shared_ptr<Reopening> m_reopening;
    SteadyTime m_lastOpen;
    // The program each channel was last given, so a repeated one is not sent again.
    QHash<int, int> m_programs;
    // Per channel and pitch, the number of the last note begun there: a note's end
    // stops the sound only if no later note of that pitch has begun since.
    QHash<int, quint64> m_latest;
    quint64 m_notes = 0;
};

}  // namespace ob
