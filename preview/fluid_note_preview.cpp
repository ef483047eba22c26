#include "preview/fluid_note_preview.h"

#include <fluidsynth.h>

#include <QString>
#include <QTimer>
#include <cmath>

#include "player/audio/alsa_messages.h"
#include "player/audio/synth.h"
#include "player/mml/midi_schedule.h"
#include "player/mml/mml_parser.h"

namespace ob {

namespace {

// The device buffer. A placed note wants to be heard at once, so the buffer is
// as short as a sound server allows without running dry; the player's 1536
// frames suit a piece. PulseAudio holds one period in all (the target length,
// with the server's latency adjusted to it); the period is kPulsePeriodFrames,
// chosen with bench/preview/measure_preview_sound. ALSA holds the count times
// the period: 3 x 256 frames, 17 ms.
struct DriverBuffer {
    const char* driver;
    int periodFrames;
    int periods;
};
constexpr DriverBuffer kAlsaBuffer{"alsa", 256, 3};

int Key(int channel, int pitch) {
    return channel * 128 + pitch;
}

}  // namespace

std::unique_ptr<FluidNotePreview> FluidNotePreview::Open(int pulsePeriodFrames) {
    player::audio::QuietFluidSynthLog();
    QString error;
    std::unique_ptr<FluidNotePreview> preview(new FluidNotePreview);
    preview->m_synth = player::audio::Synthesizer::Create(player::audio::kSampleRate, &error);
    if (!preview->m_synth || !preview->OpenDevice(pulsePeriodFrames)) {
        return nullptr;
    }
    return preview;
}

FluidNotePreview::~FluidNotePreview() {
    // Joins the audio thread before the synthesizer goes.
    if (m_driver != nullptr) {
        delete_fluid_audio_driver(m_driver);
    }
}

bool FluidNotePreview::OpenDevice(int pulsePeriodFrames) {
    player::audio::QuietAlsaMessages();
    fluid_settings_t* settings = m_synth->settings();
    const DriverBuffer pulse{"pulseaudio", pulsePeriodFrames, 2};
    for (const DriverBuffer& buffer : {pulse, kAlsaBuffer}) {
        fluid_settings_setstr(settings, "audio.driver", buffer.driver);
        fluid_settings_setint(settings, "audio.period-size", buffer.periodFrames);
        fluid_settings_setint(settings, "audio.periods", buffer.periods);
        fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 1);
        m_driver = new_fluid_audio_driver(settings, m_synth->synth());
        if (m_driver != nullptr) {
            m_driverName = buffer.driver;
            m_periodFrames = buffer.periodFrames;
            return true;
        }
    }
    return false;
}

void FluidNotePreview::Play(int channel, int program, int pitch, double seconds) {
    using player::mml::MidiMessage;
    const auto message = [&](MidiMessage::Kind kind, int data1, int data2) {
        MidiMessage m;
        m.kind = kind;
        m.channel = std::uint8_t(channel & 15);
        m.data1 = std::uint8_t(data1 & 127);
        m.data2 = std::uint8_t(data2 & 127);
        return m;
    };
    if (m_programs.value(channel, -1) != program) {
        m_programs.insert(channel, program);
        m_synth->Apply(message(MidiMessage::Kind::ProgramChange, program, 0));
    }
    const int key = Key(channel, pitch);
    const quint64 note = ++m_notes;
    m_latest.insert(key, note);
    m_synth->Apply(message(MidiMessage::Kind::NoteOn, pitch, player::mml::kDefaultVelocity));
    const int ms = int(std::lround(std::max(0.0, seconds) * 1000.0));
    QTimer::singleShot(ms, Qt::PreciseTimer, this,
                       [this, key, note, off = message(MidiMessage::Kind::NoteOff, pitch, 0)] {
                           if (m_latest.value(key) == note) {
                               m_latest.remove(key);
                               m_synth->Apply(off);
                           }
                       });
}

}  // namespace ob
