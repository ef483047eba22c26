/*
 * Plays single preview notes through one synthesizer, whose sound an output stream fetches from
 * Source. Open builds the synthesizer, the source and the stream, and returns null if the
 * synthesizer or the stream cannot be had. Play first checks the device with ReopenIfSilent, then
 * sends the note to the synthesizer, starts the stream and sets a timer for the note's end. A
 * device that no longer answers is closed on one thread and opened again on another, so the caller
 * waits for the opening no longer than reopenWait.
 */
#include "preview/fluid_note_preview.h"

#include <fluidsynth.h>
#include <pthread.h>

#include <QString>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "player/audio/output_stream.h"
#include "player/audio/synth.h"
#include "player/mml/midi_schedule.h"
#include "player/mml/mml_parser.h"

namespace ob {

namespace {

// One number for a channel and a pitch: channel 2, pitch 60 is 316. No two pairs collide while the
// pitch stays in 0 to 127.
int Key(int channel, int pitch) {
    return channel * 128 + pitch;
}

}  // namespace

// The synthesizer as the stream's source: it sounds while a voice does.
class FluidNotePreview::Source final : public player::audio::SoundSource {
  public:
    explicit Source(std::shared_ptr<player::audio::Synthesizer> synth)
        : m_synth(std::move(synth)) {}
    bool Render(float* left, float* right, int frames) override {
        m_synth->Write(left, right, frames);
        // Asked after the frames are written, so a released note keeps the source going until its
        // voices have died away.
        return fluid_synth_get_active_voice_count(m_synth->synth()) > 0;
    }

  private:
    std::shared_ptr<player::audio::Synthesizer> m_synth;
};

// One opening of the device off the preview's thread. Whoever comes last deals with
// the stream: the preview takes it up, or the opening thread, finding itself left,
// closes it again.
struct FluidNotePreview::Reopening {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    std::unique_ptr<player::audio::OutputStream> stream;
};

std::unique_ptr<FluidNotePreview> FluidNotePreview::Open(Options options) {
    player::audio::QuietFluidSynthLog();
    QString error;
    std::unique_ptr<FluidNotePreview> preview(new FluidNotePreview);
    preview->m_options = std::move(options);
    preview->m_synth = player::audio::Synthesizer::Create(player::audio::kSampleRate, &error);
    if (!preview->m_synth) {
        return nullptr;
    }
    preview->m_source = std::make_shared<Source>(preview->m_synth);
    preview->m_lastOpen = preview->m_options.clock();
    preview->m_stream = OpenStream(preview->m_source, preview->m_options);
    if (!preview->m_stream) {
        return nullptr;
    }
    return preview;
}

FluidNotePreview::~FluidNotePreview() {
    if (m_reopening) {
        const std::lock_guard lock(m_reopening->mutex);
        m_reopening->abandoned = true;
        m_reopening->stream.reset();
    }
    // Ends the stream's thread before the synthesizer goes.
    m_stream.reset();
}

const char* FluidNotePreview::streamKind() const {
    return m_stream ? m_stream->kind() : "";
}

// Takes the source shared: an opening that outlives the preview still holds it.
std::unique_ptr<player::audio::OutputStream> FluidNotePreview::OpenStream(
    std::shared_ptr<Source> source, const Options& options) {
    player::audio::OutputStreamOptions stream;
    // ALSA holds the count times the period: 3 x 256 frames, 17 ms.
    stream.buffer = {options.targetFrames, 256, 3};
    stream.applicationName = QStringLiteral("Orfaビギナー");
    stream.clock = options.clock;
    QString error;
    auto opened = player::audio::OutputStream::Open(stream, &error);
    if (opened) {
        // The stream gets a bare pointer, so the source has to live until the stream is gone or
        // its source is unset.
        opened->SetSource(source.get());
    }
    return opened;
}

void FluidNotePreview::TakeReopened() {
    const std::lock_guard lock(m_reopening->mutex);
    if (!m_reopening->done) {
        return;
    }
    if (m_reopening->stream) {
        m_stream = std::move(m_reopening->stream);
    }
    m_reopening.reset();
}

// The old stream's end joins its thread, which a hung server may hold inside the
// ALSA plugin's write: it ends on a thread of its own, with the source no longer set.
void FluidNotePreview::LetStreamGo() {
    m_stream->SetSource(nullptr);
    std::thread([stream = std::move(m_stream)]() mutable {
        ::pthread_setname_np(::pthread_self(), "preview close");
        stream.reset();
    }).detach();
}

void FluidNotePreview::ReopenIfSilent() {
    if (m_reopening) {
        TakeReopened();
        if (m_reopening) {
            return;  // still opening
        }
    }
    if (m_stream && m_stream->answersWithin(m_options.silentDevice)) {
        return;
    }
    const SteadyTime now = m_options.clock();
    // Limits how often the device is tried. It also holds after a failed opening, when m_stream is
    // empty and each Play comes this far.
    if (now - m_lastOpen < m_options.reopenEvery) {
        return;
    }
    if (m_stream) {
        LetStreamGo();
    }
    m_lastOpen = now;
    auto reopening = std::make_shared<Reopening>();
    // The thread works on copies and shared pointers alone and never touches the preview, which
    // may be gone before the device opens.
    std::thread([reopening, source = m_source, options = m_options] {
        ::pthread_setname_np(::pthread_self(), "preview open");
        auto opened = OpenStream(source, options);
        std::unique_lock lock(reopening->mutex);
        if (reopening->abandoned) {
            lock.unlock();
            opened.reset();
            return;
        }
        reopening->stream = std::move(opened);
        reopening->done = true;
        reopening->finished.notify_all();
    }).detach();
    m_reopening = reopening;
    {
        std::unique_lock lock(reopening->mutex);
        // A device that opens quickly is used for this very note. After a timeout TakeReopened
        // leaves m_reopening set, and the next Play looks again.
        reopening->finished.wait_for(lock, m_options.reopenWait, [&] { return reopening->done; });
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
    // The default -1 marks a channel not used yet, so its first note sends the program; later
    // notes send it only when it changes.
    if (m_programs.value(channel, -1) != program) {
        m_programs.insert(channel, program);
        m_synth->Apply(message(MidiMessage::Kind::ProgramChange, program, 0));
    }
    const int key = Key(channel, pitch);
    // Tells apart two notes on one key. If a note of 1 s starts at 0 s and the same key again at
    // 0.5 s, the first timer finds 2 in m_latest instead of its own 1 and leaves the second note
    // sounding until 1.5 s.
    const quint64 note = ++m_notes;
    m_latest.insert(key, note);
    // Comes before Start, since Source returns false from Render when no voice sounds.
    m_synth->Apply(message(MidiMessage::Kind::NoteOn, pitch, player::mml::kDefaultVelocity));
    if (m_stream) {
        m_stream->Start();
    }
    const int ms = int(std::lround(std::max(0.0, seconds) * 1000.0));
    // The preview is the timer's context, so a note end still pending is dropped when the preview
    // goes.
    QTimer::singleShot(ms, Qt::PreciseTimer, this,
                       [this, key, note, off = message(MidiMessage::Kind::NoteOff, pitch, 0)] {
                           if (m_latest.value(key) == note) {
                               m_latest.remove(key);
                               m_synth->Apply(off);
                           }
                       });
}

}  // namespace ob
