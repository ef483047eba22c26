#pragma once

#include <QHash>
#include <QObject>
#include <chrono>
#include <memory>

#include "preview/note_preview.h"

struct _fluid_audio_driver_t;

namespace ob::player::audio {
class Synthesizer;
}

namespace ob {

// The synthesizer of the player, with the player's SoundFont, live on the sound
// device with a short buffer so that a note is heard as it is placed. Lives on
// one thread with an event loop: Play and the ends of the notes run there.
class FluidNotePreview final : public QObject, public NotePreview {
    Q_OBJECT
  public:
    // The PulseAudio period: 768 frames, 17 ms. On a null sink, from Play to the
    // first audible frame took a median 25 ms, and no note ran dry on an idle
    // machine; 512 frames took 15 ms but ran dry six times as often with every
    // core busy, 1024 took 32 ms.
    static constexpr int kPulsePeriodFrames = 768;

    // Null when the SoundFont or every sound device is missing. Another period
    // than the chosen one is for measurements.
    static std::unique_ptr<FluidNotePreview> Open(int pulsePeriodFrames = kPulsePeriodFrames);
    ~FluidNotePreview() override;

    void Play(int channel, int program, int pitch, double seconds) override;

    // The driver in use and its buffer, for measurements.
    const char* driverName() const { return m_driverName; }
    int periodFrames() const { return m_periodFrames; }

  private:
    struct DriverLink;
    struct OpenedDriver;
    struct Reopening;

    FluidNotePreview() = default;
    static OpenedDriver OpenDriver(std::shared_ptr<player::audio::Synthesizer> synth,
                                   int pulsePeriodFrames);
    void Adopt(const OpenedDriver& opened);
    // A sound server that went away (ended, or restarted) ends the driver's audio
    // thread for good; one that hangs holds it. Either way no block has been taken
    // for a while, and the next note opens the device again: on a thread of its own,
    // waited for a short while, and taken up by a later note if it comes late.
    void ReopenIfSilent();
    void TakeReopened();

    std::shared_ptr<player::audio::Synthesizer> m_synth;
    int m_pulsePeriodFrames = kPulsePeriodFrames;
    _fluid_audio_driver_t* m_driver = nullptr;
    std::shared_ptr<DriverLink> m_link;
    std::shared_ptr<Reopening> m_reopening;
    std::chrono::steady_clock::time_point m_lastOpen;
    const char* m_driverName = "";
    int m_periodFrames = 0;
    // The program each channel was last given, so a repeated one is not sent again.
    QHash<int, int> m_programs;
    // Per channel and pitch, the number of the last note begun there: a note's end
    // stops the sound only if no later note of that pitch has begun since.
    QHash<int, quint64> m_latest;
    quint64 m_notes = 0;
};

}  // namespace ob
