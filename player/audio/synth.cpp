#include "player/audio/synth.h"

#include <fluidsynth.h>
#include <omp.h>

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player/audio/alsa_messages.h"
#include "player/audio/heard_clock.h"

namespace ob::player::audio {

namespace {

constexpr double kGain = 0.8;
constexpr int kBlockFrames = 512;

// The audio device's buffer, for each driver. FluidSynth's own 64 frames (1.5 ms)
// leave a sound server no time to spare: the stream runs dry many times a second
// and every gap also delays the rest of the piece. The buffer is also how long a
// Stop takes to be heard, so it stays a few tens of milliseconds.
struct DriverBuffer {
    const char* driver;
    int periodFrames;
    int periods;
    bool serverHoldsOnePeriod;

    // From the end of a block just rendered to the ear: the whole buffer.
    int LatencyFrames() const {
        return serverHoldsOnePeriod ? periodFrames : periodFrames * periods;
    }
};
// PulseAudio (and PipeWire through it) holds one period in all: the driver asks
// for a target length of one period and lets the server set its own latency to
// match (adjust-latency); the count of periods is not used. 1536 frames, 35 ms:
// 1024 still ran dry now and then on a busy machine, 2048 made Stop take 60 ms.
constexpr DriverBuffer kPulseBuffer{"pulseaudio", 1536, 2, true};
// ALSA holds the count times the period, and wakes the audio thread once a period:
// 3 x 512 frames, 35 ms in all.
constexpr DriverBuffer kAlsaBuffer{"alsa", 512, 3, false};

void UseDriver(fluid_settings_t* settings, const DriverBuffer& buffer) {
    fluid_settings_setstr(settings, "audio.driver", buffer.driver);
    fluid_settings_setint(settings, "audio.period-size", buffer.periodFrames);
    fluid_settings_setint(settings, "audio.periods", buffer.periods);
    fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 1);
}

void VerboseLog(int level, const char* message, void*) {
    std::fprintf(stderr, "fluidsynth(%d): %s\n", level, message);
}
void SilentLog(int, const char*, void*) {}

std::int64_t FrameOf(double seconds, int sampleRate) {
    return std::int64_t(std::llround(std::max(0.0, seconds) * sampleRate));
}

}  // namespace

QString FindSoundFont() {
    for (const char* path :
         {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
        if (QFileInfo(QString::fromLatin1(path)).isFile()) {
            return QString::fromLatin1(path);
        }
    }
    return {};
}

void QuietFluidSynthLog(bool verbose) {
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, verbose ? VerboseLog : SilentLog, nullptr);
    }
}

std::unique_ptr<Synthesizer> Synthesizer::Create(int sampleRate, QString* error) {
    const QString soundFont = FindSoundFont();
    if (soundFont.isEmpty()) {
        *error = QStringLiteral("音色ファイル（SoundFont）が見つかりません");
        return nullptr;
    }
    std::unique_ptr<Synthesizer> s(new Synthesizer);
    s->m_sampleRate = sampleRate;
    s->m_settings = new_fluid_settings();
    if (s->m_settings == nullptr) {
        *error = QStringLiteral("シンセサイザーを準備できません");
        return nullptr;
    }
    fluid_settings_setnum(s->m_settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(s->m_settings, "synth.gain", kGain);
    s->m_synth = new_fluid_synth(s->m_settings);
    if (s->m_synth == nullptr) {
        *error = QStringLiteral("シンセサイザーを準備できません");
        return nullptr;
    }
    // FluidSynth reads the samples in an OpenMP parallel region. Its workers then
    // spin on the CPU for a long while waiting for more work, which halves the
    // speed of everything else that starts meanwhile (the window above all), and
    // reading the file on one thread is quicker anyway. The setting belongs to the
    // calling thread only. Loading only the instruments a piece uses is quicker
    // still, but FluidSynth then plays some of them a little differently.
    omp_set_num_threads(1);
    if (fluid_synth_sfload(s->m_synth, soundFont.toLocal8Bit().constData(), 1) == FLUID_FAILED) {
        *error = QStringLiteral("音色ファイル「%1」を読めません").arg(soundFont);
        return nullptr;
    }
    return s;
}

Synthesizer::~Synthesizer() {
    if (m_synth != nullptr) {
        delete_fluid_synth(m_synth);
    }
    if (m_settings != nullptr) {
        delete_fluid_settings(m_settings);
    }
}

void Synthesizer::Apply(const mml::MidiMessage& m) {
    switch (m.kind) {
        case mml::MidiMessage::Kind::NoteOn:
            fluid_synth_noteon(m_synth, m.channel, m.data1, m.data2);
            break;
        case mml::MidiMessage::Kind::NoteOff:
            fluid_synth_noteoff(m_synth, m.channel, m.data1);
            break;
        case mml::MidiMessage::Kind::ProgramChange:
            // A kit or instrument the SoundFont lacks falls back to its first one.
            if (fluid_synth_program_change(m_synth, m.channel, m.data1) == FLUID_FAILED) {
                fluid_synth_program_change(m_synth, m.channel, 0);
            }
            break;
    }
}

void Synthesizer::AllSoundsOff() {
    fluid_synth_all_sounds_off(m_synth, -1);
}

void Synthesizer::Write(float* left, float* right, int frames) {
    fluid_synth_write_float(m_synth, frames, left, 0, 1, right, 0, 1);
}

ScheduledRenderer::ScheduledRenderer(Synthesizer& synth, const QList<mml::MidiMessage>& messages,
                                     double totalSeconds)
    : m_synth(synth) {
    m_messages.reserve(messages.size());
    std::int64_t last = FrameOf(totalSeconds, synth.sampleRate());
    for (const mml::MidiMessage& m : messages) {
        const std::int64_t frame = FrameOf(m.seconds, synth.sampleRate());
        m_messages.append({frame, m});
        last = std::max(last, frame);
    }
    m_endFrames = last + FrameOf(kTailSeconds, synth.sampleRate());
    m_position = m_endFrames;
    m_next = m_messages.size();
}

void ScheduledRenderer::Restart(std::int64_t fromFrame) {
    m_synth.AllSoundsOff();
    m_position = std::clamp<std::int64_t>(fromFrame, 0, m_endFrames);
    m_next = 0;
    if (m_position == 0) {
        return;
    }
    // The programs and the notes still on just before the frame; a note
    // repeated before it counts once, with its latest loudness.
    std::array<int, 16> program;
    program.fill(-1);
    std::vector<int> on(16 * 128, 0);
    std::vector<std::uint8_t> velocity(16 * 128, 0);
    // A note that ends right there is over; at one frame the note offs come first.
    const auto before = [this](const Timed& t) {
        return t.frame < m_position ||
               (t.frame == m_position && t.message.kind == mml::MidiMessage::Kind::NoteOff);
    };
    for (; m_next < m_messages.size() && before(m_messages[m_next]); ++m_next) {
        const mml::MidiMessage& m = m_messages[m_next].message;
        const std::size_t key = std::size_t(m.channel & 15) * 128 + (m.data1 & 127);
        switch (m.kind) {
            case mml::MidiMessage::Kind::ProgramChange:
                program[m.channel & 15] = m.data1;
                break;
            case mml::MidiMessage::Kind::NoteOn:
                ++on[key];
                velocity[key] = m.data2;
                break;
            case mml::MidiMessage::Kind::NoteOff:
                on[key] = std::max(0, on[key] - 1);
                break;
        }
    }
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        if (program[channel] >= 0) {
            m_synth.Apply({0, 0.0, mml::MidiMessage::Kind::ProgramChange, channel,
                           std::uint8_t(program[channel]), 0});
        }
        for (std::uint8_t pitch = 0; pitch < 128; ++pitch) {
            const std::size_t key = std::size_t(channel) * 128 + pitch;
            if (on[key] > 0) {
                m_synth.Apply(
                    {0, 0.0, mml::MidiMessage::Kind::NoteOn, channel, pitch, velocity[key]});
            }
        }
    }
}

void ScheduledRenderer::Silence() {
    m_synth.AllSoundsOff();
    m_position = m_endFrames;
    m_next = m_messages.size();
}

void ScheduledRenderer::Render(float* left, float* right, int frames) {
    int done = 0;
    while (done < frames) {
        while (m_next < m_messages.size() && m_messages[m_next].frame <= m_position) {
            m_synth.Apply(m_messages[m_next].message);
            ++m_next;
        }
        std::int64_t span = frames - done;
        if (m_next < m_messages.size()) {
            span = std::min(span, m_messages[m_next].frame - m_position);
        }
        const int n = int(std::max<std::int64_t>(1, span));
        m_synth.Write(left + done, right + done, n);
        done += n;
        m_position += n;
    }
}

namespace {

// The synthesizer behind FluidSynth's audio thread. The window thread only
// posts commands through one atomic word; the audio thread alone touches the synth.
class FluidLiveOutput final : public LiveOutput {
  public:
    FluidLiveOutput(std::unique_ptr<Synthesizer> synth, const QList<mml::MidiMessage>& messages,
                    double totalSeconds, std::function<void(bool)> onFirstBlock, SteadyClock clock)
        : m_synth(std::move(synth)),
          m_renderer(*m_synth, messages, totalSeconds),
          m_onFirstBlock(std::move(onFirstBlock)),
          m_heard(kSampleRate, std::move(clock)) {}

    // With no device: the first block of the piece into a scratch buffer.
    void RenderScratchBlock() {
        std::vector<float> left(kBlockFrames), right(kBlockFrames);
        m_renderer.Restart();
        m_renderer.Render(left.data(), right.data(), kBlockFrames);
        m_renderer.Silence();
    }

    ~FluidLiveOutput() override {
        // Joins the audio thread: after this no callback runs.
        if (m_driver != nullptr) {
            delete_fluid_audio_driver(m_driver);
        }
    }

    bool OpenDevice(const QByteArray& alsaDevice, QString* error) {
        QuietAlsaMessages();
        if (!alsaDevice.isEmpty()) {
            UseDriver(m_synth->settings(), kAlsaBuffer);
            m_heard.SetLatencyFrames(kAlsaBuffer.LatencyFrames());
            fluid_settings_setstr(m_synth->settings(), "audio.alsa.device", alsaDevice.constData());
            m_driver =
                new_fluid_audio_driver2(m_synth->settings(), &FluidLiveOutput::Callback, this);
            if (m_driver != nullptr) {
                return true;
            }
            *error = QStringLiteral("音声出力装置「%1」を開けません")
                         .arg(QString::fromLocal8Bit(alsaDevice));
            return false;
        }
        for (const DriverBuffer& buffer : {kPulseBuffer, kAlsaBuffer}) {
            UseDriver(m_synth->settings(), buffer);
            m_heard.SetLatencyFrames(buffer.LatencyFrames());
            m_driver =
                new_fluid_audio_driver2(m_synth->settings(), &FluidLiveOutput::Callback, this);
            if (m_driver != nullptr) {
                return true;
            }
        }
        *error = QStringLiteral("音声出力装置が見つからないため、音は出ません");
        return false;
    }

    void PlayFrom(double seconds) override {
        m_from.store(FrameOf(seconds, m_synth->sampleRate()));
        Post(kPlay);
    }
    void Stop() override { Post(kStop); }
    double PositionSeconds() const override {
        return double(m_heard.HeardFrame()) / m_synth->sampleRate();
    }
    bool IsPlaying() const override { return m_playing.load(std::memory_order_relaxed); }

  private:
    static constexpr std::uint64_t kPlay = 0;
    static constexpr std::uint64_t kStop = 1;

    void Post(std::uint64_t kind) {
        const std::uint64_t sequence = (m_command.load() >> 1) + 1;
        m_command.store((sequence << 1) | kind);
        if (kind == kStop) {
            m_playing.store(false);
        } else {
            m_heard.Start(m_from.load());
            m_playing.store(true);
        }
    }

    static int Callback(void* data, int len, int, float*[], int nout, float* out[]) {
        auto* self = static_cast<FluidLiveOutput*>(data);
        if (nout < 2 || len <= 0) {
            return FLUID_OK;
        }
        self->RenderBlock(out[0], out[1], len);
        return FLUID_OK;
    }

    void RenderBlock(float* left, float* right, int frames) {
        const std::uint64_t command = m_command.load();
        if (command != m_seenCommand) {
            m_seenCommand = command;
            if ((command & 1) == kStop) {
                m_renderer.Silence();
            } else {
                m_renderer.Restart(m_from.load());
            }
        }
        m_renderer.Render(left, right, frames);
        if (m_seenCommand == m_command.load()) {
            m_heard.Stamp(std::min(m_renderer.positionFrames(), m_renderer.endFrames()));
            if (m_renderer.finished()) {
                m_playing.store(false);
            }
        }
        if (!m_firstBlockSeen) {
            m_firstBlockSeen = true;
            if (m_onFirstBlock) {
                m_onFirstBlock(true);
            }
        }
    }

    std::unique_ptr<Synthesizer> m_synth;
    ScheduledRenderer m_renderer;
    std::function<void(bool)> m_onFirstBlock;
    _fluid_audio_driver_t* m_driver = nullptr;

    // Starts as a finished stop, so the device plays silence until Play().
    std::atomic<std::uint64_t> m_command{kStop};
    std::uint64_t m_seenCommand = kStop;
    std::atomic<std::int64_t> m_from{0};  // where the next Play starts, read with its command
    HeardClock m_heard;
    std::atomic<bool> m_playing{false};
    bool m_firstBlockSeen = false;
};

}  // namespace

namespace {

class SynthesizerReady final : public PreparedSound {
  public:
    explicit SynthesizerReady(std::unique_ptr<Synthesizer> s) : synth(std::move(s)) {}
    std::unique_ptr<Synthesizer> synth;
};

}  // namespace

PreparedSoundResult PrepareSound(const LiveOutputOptions& options) {
    PreparedSoundResult result;
    std::unique_ptr<Synthesizer> synth = Synthesizer::Create(kSampleRate, &result.error);
    if (!synth) {
        return result;
    }
    if (options.hooks.synthReady) {
        options.hooks.synthReady();
    }
    result.sound = std::make_unique<SynthesizerReady>(std::move(synth));
    return result;
}

LiveOutputResult StartPreparedSound(std::unique_ptr<PreparedSound> prepared,
                                    const mml::Score& score, const LiveOutputOptions& options) {
    LiveOutputResult result;
    const QList<mml::MidiMessage> messages = mml::Schedule(score);
    const StartupHooks& hooks = options.hooks;
    auto output = std::make_unique<FluidLiveOutput>(
        std::move(static_cast<SynthesizerReady&>(*prepared).synth), messages, score.totalSeconds,
        hooks.firstBlock, options.clock);
    if (options.playAtOnce) {
        // Before the device opens, so that its very first block is the piece's start.
        output->Play();
    }
    if (!output->OpenDevice(options.alsaDevice, &result.error)) {
        // The one line a player started from a terminal prints; the window says it too.
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        if (hooks.firstBlock) {
            output->RenderScratchBlock();
            hooks.firstBlock(false);
        }
        return result;
    }
    result.playing = options.playAtOnce;
    result.output = std::move(output);
    return result;
}

LiveOutputResult OpenLiveOutput(const mml::Score& score, const LiveOutputOptions& options) {
    PreparedSoundResult prepared = PrepareSound(options);
    if (!prepared.sound) {
        return {nullptr, prepared.error, false};
    }
    return StartPreparedSound(std::move(prepared.sound), score, options);
}

}  // namespace ob::player::audio
