#include "preview/fluid_note_preview.h"

#include <fluidsynth.h>

#include <QString>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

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

using Clock = std::chrono::steady_clock;

// A device takes a block every period, a few tens of milliseconds; one that has
// taken none for this long has lost its sound server.
constexpr std::chrono::milliseconds kSilentDevice{300};
// A server that is gone for good costs one try at most this often.
constexpr std::chrono::milliseconds kReopenEvery{1000};

std::int64_t NowTicks() {
    return Clock::now().time_since_epoch().count();
}

}  // namespace

// What one driver's audio thread shares with the preview. A driver let go may still
// have its thread inside the sound server's write; when that returns, the thread
// finds the link retired and leaves the synthesizer to the driver that replaced it.
struct FluidNotePreview::DriverLink {
    explicit DriverLink(player::audio::Synthesizer& s) : synth(s) {}
    player::audio::Synthesizer& synth;
    std::atomic<bool> retired{false};
    std::atomic<std::int64_t> lastBlock{NowTicks()};

    static int Render(void* data, int len, int, float*[], int nout, float* out[]) {
        auto* link = static_cast<DriverLink*>(data);
        if (nout < 2 || len <= 0) {
            return FLUID_OK;
        }
        if (link->retired.load()) {
            std::fill(out[0], out[0] + len, 0.0f);
            std::fill(out[1], out[1] + len, 0.0f);
            return FLUID_OK;
        }
        link->synth.Write(out[0], out[1], len);
        link->lastBlock.store(NowTicks());
        return FLUID_OK;
    }
};

std::unique_ptr<FluidNotePreview> FluidNotePreview::Open(int pulsePeriodFrames) {
    player::audio::QuietFluidSynthLog();
    QString error;
    std::unique_ptr<FluidNotePreview> preview(new FluidNotePreview);
    preview->m_synth = player::audio::Synthesizer::Create(player::audio::kSampleRate, &error);
    preview->m_pulsePeriodFrames = pulsePeriodFrames;
    if (!preview->m_synth || !preview->OpenDevice()) {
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

bool FluidNotePreview::OpenDevice() {
    player::audio::QuietAlsaMessages();
    m_lastOpen = Clock::now();
    fluid_settings_t* settings = m_synth->settings();
    const DriverBuffer pulse{"pulseaudio", m_pulsePeriodFrames, 2};
    for (const DriverBuffer& buffer : {pulse, kAlsaBuffer}) {
        fluid_settings_setstr(settings, "audio.driver", buffer.driver);
        fluid_settings_setint(settings, "audio.period-size", buffer.periodFrames);
        fluid_settings_setint(settings, "audio.periods", buffer.periods);
        fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 1);
        auto link = std::make_shared<DriverLink>(*m_synth);
        m_driver = new_fluid_audio_driver2(settings, &DriverLink::Render, link.get());
        if (m_driver != nullptr) {
            m_link = std::move(link);
            m_driverName = buffer.driver;
            m_periodFrames = buffer.periodFrames;
            return true;
        }
    }
    return false;
}

void FluidNotePreview::ReopenIfSilent() {
    const Clock::time_point now = Clock::now();
    if (m_driver != nullptr &&
        now - Clock::time_point(Clock::duration(m_link->lastBlock.load())) < kSilentDevice) {
        return;
    }
    if (now - m_lastOpen < kReopenEvery) {
        return;
    }
    if (m_driver != nullptr) {
        // The old driver's end joins its audio thread, which a hung server holds: it
        // ends on a thread of its own, and the link lives as long as that thread.
        m_link->retired.store(true);
        std::thread([driver = m_driver, link = m_link] {
            delete_fluid_audio_driver(driver);
        }).detach();
        m_driver = nullptr;
        m_link.reset();
    }
    OpenDevice();
}

void FluidNotePreview::Play(int channel, int program, int pitch, double seconds) {
    using player::mml::MidiMessage;
    ReopenIfSilent();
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
