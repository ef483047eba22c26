#include "player/audio/synth.h"

#include <fluidsynth.h>
#include <omp.h>

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/thread_priority.h"
#include "player/audio/heard_clock.h"
#include "player/audio/output_stream.h"

namespace ob::player::audio {

namespace {

constexpr double kGain = 0.8;
constexpr int kBlockFrames = 512;

// The player's stream: a target length of 1536 frames, 35 ms, plays a piece without
// gaps on a busy machine; a start or a Stop does not wait for the buffer, which
// is dropped. Plain ALSA holds 3 periods of 512 frames, 35 ms in all.
constexpr StreamBuffer kPlayerBuffer{1536, 512, 3};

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

// The synthesizer behind our output stream. The window thread only posts commands
// through one atomic word; the stream's thread alone renders the piece.
class FluidLiveOutput final : public LiveOutput, public SoundSource {
  public:
    FluidLiveOutput(std::unique_ptr<Synthesizer> synth, std::unique_ptr<OutputStream> stream,
                    const QList<mml::MidiMessage>& messages, double totalSeconds,
                    std::function<void(bool)> onFirstBlock, SteadyClock clock)
        : m_synth(std::move(synth)),
          m_renderer(*m_synth, messages, totalSeconds),
          m_onFirstBlock(std::move(onFirstBlock)),
          m_heard(kSampleRate, std::move(clock)),
          m_stream(std::move(stream)) {
        m_heard.SetLatencyFrames(m_stream->latencyFrames());
        m_stream->SetSource(this);
    }

    // The stream renders no more once its source is unset; then its thread ends,
    // before the synthesizer goes.
    ~FluidLiveOutput() override {
        m_stream->SetSource(nullptr);
        m_stream.reset();
    }

    void PlayFrom(double seconds) override {
        m_from.store(FrameOf(seconds, m_synth->sampleRate()));
        Post(kPlay);
        m_stream->Start();
    }
    void Stop() override {
        Post(kStop);
        m_stream->Halt();
    }
    double positionSeconds() const override {
        return double(m_heard.heardFrame()) / m_synth->sampleRate();
    }

    bool Render(float* left, float* right, int frames) override {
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
            m_heard.SetLatencyFrames(m_stream->latencyFrames());
            m_heard.Stamp(std::min(m_renderer.positionFrames(), m_renderer.endFrames()));
        }
        if (!m_firstBlockSeen) {
            m_firstBlockSeen = true;
            if (m_onFirstBlock) {
                m_onFirstBlock(true);
            }
        }
        return !m_renderer.finished();
    }

  private:
    static constexpr std::uint64_t kPlay = 0;
    static constexpr std::uint64_t kStop = 1;

    void Post(std::uint64_t kind) {
        const std::uint64_t sequence = (m_command.load() >> 1) + 1;
        m_command.store((sequence << 1) | kind);
        if (kind == kPlay) {
            m_heard.Start(m_from.load());
        }
    }

    std::unique_ptr<Synthesizer> m_synth;
    ScheduledRenderer m_renderer;
    std::function<void(bool)> m_onFirstBlock;

    // Starts as a finished stop, so nothing sounds until Play().
    std::atomic<std::uint64_t> m_command{kStop};
    std::uint64_t m_seenCommand = kStop;
    std::atomic<std::int64_t> m_from{0};  // where the next Play starts, read with its command
    HeardClock m_heard;
    bool m_firstBlockSeen = false;
    std::unique_ptr<OutputStream> m_stream;
};

// The synthesizer with its stream, open and corked; the stream is missing where
// no device opened, and `error` says why.
class SynthesizerReady final : public PreparedSound {
  public:
    std::unique_ptr<Synthesizer> synth;
    std::unique_ptr<OutputStream> stream;
    QString error;
};

// With no device: the first block of the piece into a scratch buffer.
void RenderScratchBlock(Synthesizer& synth, const QList<mml::MidiMessage>& messages,
                        double totalSeconds) {
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    ScheduledRenderer renderer(synth, messages, totalSeconds);
    renderer.Restart();
    renderer.Render(left.data(), right.data(), kBlockFrames);
    renderer.Silence();
}

}  // namespace

PreparedSoundResult PrepareSound(const LiveOutputOptions& options) {
    PreparedSoundResult result;
    std::unique_ptr<Synthesizer> synth;
    if (options.loadBelowOthers) {
        std::thread loading([&synth, &result] {
            LowerThisThreadToIdle();
            synth = Synthesizer::Create(kSampleRate, &result.error);
        });
        loading.join();
    } else {
        synth = Synthesizer::Create(kSampleRate, &result.error);
    }
    if (!synth) {
        return result;
    }
    if (options.hooks.synthReady) {
        options.hooks.synthReady();
    }
    auto ready = std::make_unique<SynthesizerReady>();
    ready->synth = std::move(synth);
    OutputStreamOptions stream;
    stream.buffer = kPlayerBuffer;
    stream.alsaDevice = options.alsaDevice;
    stream.applicationName = QStringLiteral("Orfa プレーヤー");
    ready->stream = OutputStream::Open(stream, &ready->error);
    result.error = ready->error;
    result.sound = std::move(ready);
    return result;
}

LiveOutputResult StartPreparedSound(std::unique_ptr<PreparedSound> prepared,
                                    const mml::Score& score, const LiveOutputOptions& options) {
    LiveOutputResult result;
    const QList<mml::MidiMessage> messages = mml::Schedule(score);
    const StartupHooks& hooks = options.hooks;
    auto& ready = static_cast<SynthesizerReady&>(*prepared);
    if (!ready.stream) {
        result.error = ready.error;
        // The one line a player started from a terminal prints; the window says it too.
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        if (hooks.firstBlock) {
            RenderScratchBlock(*ready.synth, messages, score.totalSeconds);
            hooks.firstBlock(false);
        }
        return result;
    }
    auto output =
        std::make_unique<FluidLiveOutput>(std::move(ready.synth), std::move(ready.stream), messages,
                                          score.totalSeconds, hooks.firstBlock, options.clock);
    if (options.playAtOnce) {
        output->Play();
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
