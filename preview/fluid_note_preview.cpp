#include "preview/fluid_note_preview.h"

#include <fluidsynth.h>
#include <pthread.h>

#include <QString>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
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

// How long a note waits for the device to open again before it goes on unheard.
constexpr std::chrono::milliseconds kReopenWait{500};

}  // namespace

// What one driver's audio thread shares with the preview. A driver let go may still
// have its thread inside the sound server's write; when that returns, the thread
// finds the link retired and leaves the synthesizer to the driver that replaced it.
struct FluidNotePreview::DriverLink {
    explicit DriverLink(player::audio::Synthesizer& s) : synth(s) {}
    player::audio::Synthesizer& synth;
    // Silent until the preview takes the driver up, and again once it lets it go.
    std::atomic<bool> retired{true};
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

struct FluidNotePreview::OpenedDriver {
    _fluid_audio_driver_t* driver = nullptr;
    std::shared_ptr<DriverLink> link;
    const char* name = "";
    int periodFrames = 0;
};

// One opening of the device off the preview's thread. Whoever comes last deals with
// the driver: the preview takes it up, or the opening thread, finding itself left,
// closes it again.
struct FluidNotePreview::Reopening {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    OpenedDriver opened;
};

std::unique_ptr<FluidNotePreview> FluidNotePreview::Open(int pulsePeriodFrames) {
    player::audio::QuietFluidSynthLog();
    QString error;
    std::unique_ptr<FluidNotePreview> preview(new FluidNotePreview);
    preview->m_synth = player::audio::Synthesizer::Create(player::audio::kSampleRate, &error);
    preview->m_pulsePeriodFrames = pulsePeriodFrames;
    if (!preview->m_synth) {
        return nullptr;
    }
    preview->m_lastOpen = Clock::now();
    const OpenedDriver opened = OpenDriver(preview->m_synth, pulsePeriodFrames);
    if (opened.driver == nullptr) {
        return nullptr;
    }
    preview->Adopt(opened);
    return preview;
}

FluidNotePreview::~FluidNotePreview() {
    if (m_reopening) {
        const std::lock_guard lock(m_reopening->mutex);
        m_reopening->abandoned = true;
        if (m_reopening->done && m_reopening->opened.driver != nullptr) {
            delete_fluid_audio_driver(m_reopening->opened.driver);
        }
    }
    // Joins the audio thread before the synthesizer goes.
    if (m_driver != nullptr) {
        m_link->retired.store(true);
        delete_fluid_audio_driver(m_driver);
    }
}

// Takes the synthesizer shared: an opening that outlives the preview still reads
// its settings.
FluidNotePreview::OpenedDriver FluidNotePreview::OpenDriver(
    std::shared_ptr<player::audio::Synthesizer> synth, int pulsePeriodFrames) {
    player::audio::QuietAlsaMessages();
    fluid_settings_t* settings = synth->settings();
    const DriverBuffer pulse{"pulseaudio", pulsePeriodFrames, 2};
    for (const DriverBuffer& buffer : {pulse, kAlsaBuffer}) {
        fluid_settings_setstr(settings, "audio.driver", buffer.driver);
        fluid_settings_setint(settings, "audio.period-size", buffer.periodFrames);
        fluid_settings_setint(settings, "audio.periods", buffer.periods);
        fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 1);
        auto link = std::make_shared<DriverLink>(*synth);
        if (_fluid_audio_driver_t* driver =
                new_fluid_audio_driver2(settings, &DriverLink::Render, link.get())) {
            return {driver, std::move(link), buffer.driver, buffer.periodFrames};
        }
    }
    return {};
}

void FluidNotePreview::Adopt(const OpenedDriver& opened) {
    m_driver = opened.driver;
    m_link = opened.link;
    m_driverName = opened.name;
    m_periodFrames = opened.periodFrames;
    m_link->lastBlock.store(NowTicks());
    m_link->retired.store(false);
}

void FluidNotePreview::TakeReopened() {
    const std::lock_guard lock(m_reopening->mutex);
    if (!m_reopening->done) {
        return;
    }
    if (m_reopening->opened.driver != nullptr) {
        Adopt(m_reopening->opened);
    }
    m_reopening.reset();
}

void FluidNotePreview::ReopenIfSilent() {
    if (m_reopening) {
        TakeReopened();
        if (m_reopening) {
            return;  // still opening
        }
    }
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
        std::thread([driver = m_driver, link = m_link, synth = m_synth] {
            ::pthread_setname_np(::pthread_self(), "preview close");
            delete_fluid_audio_driver(driver);
        }).detach();
        m_driver = nullptr;
        m_link.reset();
    }
    m_lastOpen = now;
    auto reopening = std::make_shared<Reopening>();
    std::thread([reopening, synth = m_synth, period = m_pulsePeriodFrames] {
        ::pthread_setname_np(::pthread_self(), "preview open");
        const OpenedDriver opened = OpenDriver(synth, period);
        std::unique_lock lock(reopening->mutex);
        if (reopening->abandoned) {
            lock.unlock();
            if (opened.driver != nullptr) {
                delete_fluid_audio_driver(opened.driver);
            }
            return;
        }
        reopening->opened = opened;
        reopening->done = true;
        reopening->finished.notify_all();
    }).detach();
    m_reopening = reopening;
    {
        std::unique_lock lock(reopening->mutex);
        reopening->finished.wait_for(lock, kReopenWait, [&] { return reopening->done; });
    }
    TakeReopened();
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
