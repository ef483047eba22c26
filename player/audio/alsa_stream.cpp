/*
 * Plays a sound source on an ALSA device from one dedicated thread. Opening configures the device
 * and starts the thread, which sleeps in poll until a request or room in the device wakes it.
 * Callers only leave a request in an atomic and signal the event; the thread then drops, prepares
 * or fills the device, so after opening the device is touched by that thread alone until it is
 * joined. The source pointer is shared under a mutex, while latency and the playing state are
 * published through atomics.
 */
#include "player/audio/alsa_stream.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "player/audio/alsa_messages.h"
#include "player/audio/stream_blocks.h"

namespace ob::player::audio {

namespace {

// ALSA's device driven by a thread of ours. It waits in poll on the device and on
// an event that Start, Halt and the end post, so that each is taken up at once;
// paused, it waits on the event alone and takes no CPU.
class AlsaStream final : public OutputStream {
  public:
    AlsaStream(const OutputStreamOptions& options, int sampleRate)
        : m_options(options), m_sampleRate(sampleRate), m_blocks(options, sampleRate) {}

    // The thread uses both the device and the event, so it is joined before either is closed. It
    // also copes with a stream whose opening stopped halfway: what was not opened is skipped.
    ~AlsaStream() override {
        if (m_thread.joinable()) {
            Post(Request::Quit);
            m_thread.join();
        }
        if (m_pcm != nullptr) {
            snd_pcm_close(m_pcm);
        }
        if (m_wake >= 0) {
            ::close(m_wake);
        }
    }

    // The thread starts last, when the device sizes and the event it relies on are set. On failure
    // the destructor releases what was opened so far.
    bool Open(const QByteArray& device) {
        QuietAlsaMessages();
        if (snd_pcm_open(&m_pcm, device.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) <
            0) {
            m_pcm = nullptr;
            return false;
        }
        if (!Configure()) {
            return false;
        }
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0) {
            return false;
        }
        m_thread = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "sound output");
            Run();
        });
        return true;
    }

    void SetSource(SoundSource* source) override {
        // Render runs under the same mutex, so once this returns the previous source is no longer
        // being rendered. The call may wait for one block's render.
        const std::lock_guard lock(m_sourceMutex);
        m_blocks.SetSource(source);
    }
    void Start() override { Post(Request::Start); }
    void Halt() override { Post(Request::Halt); }

    std::int64_t latencyFrames() const override { return m_latency.load(); }
    // A paused stream takes no blocks, so it counts as answering however long ago the last one
    // was.
    bool answersWithin(std::chrono::milliseconds within) const override {
        return !m_playing.load() || m_blocks.takenWithin(within);
    }
    const char* kind() const override { return "alsa"; }

  private:
    enum class Request { None, Start, Halt, Quit };

    bool Configure() {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        // Starts from everything the device can do; each setting below narrows that range, and the
        // last call applies it.
        snd_pcm_hw_params_any(m_pcm, hw);
        unsigned rate = unsigned(m_sampleRate);
        snd_pcm_uframes_t period = snd_pcm_uframes_t(m_options.buffer.alsaPeriodFrames);
        // The buffer is the period times the count: 256 frames and 4 periods ask for 1024 frames.
        snd_pcm_uframes_t size = period * snd_pcm_uframes_t(m_options.buffer.alsaPeriods);
        // Float where the device takes it, else 16 bits, which every device takes.
        m_float = snd_pcm_hw_params_test_format(m_pcm, hw, SND_PCM_FORMAT_FLOAT) == 0;
        if (snd_pcm_hw_params_set_access(m_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(m_pcm, hw,
                                         m_float ? SND_PCM_FORMAT_FLOAT : SND_PCM_FORMAT_S16) < 0 ||
            snd_pcm_hw_params_set_channels(m_pcm, hw, 2) < 0 ||
            snd_pcm_hw_params_set_rate_near(m_pcm, hw, &rate, nullptr) < 0 ||
            snd_pcm_hw_params_set_period_size_near(m_pcm, hw, &period, nullptr) < 0 ||
            snd_pcm_hw_params_set_buffer_size_near(m_pcm, hw, &size) < 0 ||
            snd_pcm_hw_params(m_pcm, hw) < 0) {
            return false;
        }
        // The "near" calls may settle on other sizes than those asked for, so the real ones are
        // read back; the fill loop and the latency depend on them.
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hw, &size);
        m_period = std::max<snd_pcm_uframes_t>(1, period);
        m_size = std::max(m_period, size);
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        snd_pcm_sw_params_current(m_pcm, sw);
        // Plays once the whole buffer is in, which a start writes at once: begun on
        // one period, a device behind a sound server ran dry at the start.
        snd_pcm_sw_params_set_start_threshold(m_pcm, sw, m_size);
        // Poll reports the device ready once a whole period is free, which is the least that Fill
        // writes.
        snd_pcm_sw_params_set_avail_min(m_pcm, sw, m_period);
        if (snd_pcm_sw_params(m_pcm, sw) < 0) {
            return false;
        }
        m_latency.store(std::int64_t(m_size));
        return true;
    }

    void Post(Request request) {
        // The request is stored before the event is signalled, so the woken thread finds it. A
        // newer request replaces one not yet taken.
        m_pending.store(request);
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void Run() {
        // Slot 0 is the event and the device's own descriptors follow it, so that watching only
        // the first slot leaves the device out while paused.
        const int count = std::max(0, snd_pcm_poll_descriptors_count(m_pcm));
        std::vector<pollfd> fds(std::size_t(count) + 1);
        snd_pcm_poll_descriptors(m_pcm, fds.data() + 1, unsigned(count));
        fds[0] = {m_wake, POLLIN, 0};
        bool playing = false;
        for (;;) {
            const int watched = playing ? count + 1 : 1;
            if (::poll(fds.data(), nfds_t(watched), -1) < 0 && errno != EINTR) {
                return;
            }
            if (fds[0].revents & POLLIN) {
                // Reading resets the event's counter; left unread, poll would return at once every
                // time. Several posts add up in the counter and are cleared by one read.
                std::uint64_t posted = 0;
                (void)!::read(m_wake, &posted, sizeof posted);
                // The exchange takes each request once. A post that lands between the read and
                // this line is taken now, and its signal later wakes the thread to find None.
                switch (m_pending.exchange(Request::None)) {
                    case Request::Quit:
                        snd_pcm_drop(m_pcm);
                        return;
                    case Request::Halt:
                        playing = Pause();
                        break;
                    case Request::Start:
                        // Drop discards what is still buffered and prepare makes the device accept
                        // writes again. Fill below then writes the first blocks in the same pass,
                        // without another poll.
                        snd_pcm_drop(m_pcm);
                        snd_pcm_prepare(m_pcm);
                        // The exchange also tells the block counter whether the stream was already
                        // playing before this start.
                        m_blocks.Started(m_playing.exchange(true));
                        playing = true;
                        break;
                    case Request::None:
                        break;
                }
            }
            if (playing) {
                playing = Fill();
            }
        }
    }

    // Leaves the device empty but prepared. The result is false in every case, so that callers can
    // assign or return it directly as the new playing state.
    bool Pause() {
        m_playing.store(false);
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        return false;
    }

    // Writes a block for each period the device has room for; false once the
    // source has been silent for the idle time.
    bool Fill() {
        for (;;) {
            snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
            // A negative count is an error such as an underrun. Recovery prepares the device again
            // and the loop asks anew; only when recovery fails does the stream pause.
            if (avail < 0) {
                if (snd_pcm_recover(m_pcm, int(avail), 1) < 0) {
                    return Pause();
                }
                continue;
            }
            // Less than one period of room means the device is full enough, so the thread goes
            // back to poll.
            if (snd_pcm_uframes_t(avail) < m_period) {
                return true;
            }
            m_blocks.Taken();
            const int frames = int(m_period);
            // Frames still queued plus this block, stored before Render because the source reads
            // it there. With a buffer of 1024, 512 free and a period of 256, the block's end is
            // 1024 - 512 + 256 = 768 frames from the ear.
            m_latency.store(std::int64_t(m_size) - avail + frames);
            m_buffer.resize(std::size_t(frames) * 2);
            bool more = false;
            {
                const std::lock_guard lock(m_sourceMutex);
                more = m_blocks.Render(m_buffer.data(), frames);
            }
            snd_pcm_sframes_t written = 0;
            if (m_float) {
                written = snd_pcm_writei(m_pcm, m_buffer.data(), snd_pcm_uframes_t(frames));
            } else {
                m_shorts.resize(m_buffer.size());
                std::transform(m_buffer.begin(), m_buffer.end(), m_shorts.begin(), [](float v) {
                    // Clamped first, so that a sample beyond full scale becomes the limit and does
                    // not wrap around in 16 bits: 1.5 gives 32767, and 0.5 gives 16384.
                    return std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
                });
                written = snd_pcm_writei(m_pcm, m_shorts.data(), snd_pcm_uframes_t(frames));
            }
            if (written < 0 && snd_pcm_recover(m_pcm, int(written), 1) < 0) {
                return Pause();
            }
            if (!more) {
                return Pause();
            }
        }
    }

    OutputStreamOptions m_options;
    int m_sampleRate;
    snd_pcm_t* m_pcm = nullptr;
    bool m_float = true;
    // Both sizes are in frames as granted by the device, set before the thread starts and
    // unchanged afterwards.
    snd_pcm_uframes_t m_period = 0;
    snd_pcm_uframes_t m_size = 0;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_sourceMutex;
    StreamBlocks m_blocks;
    // Scratch space of the output thread, kept between blocks so that a steady block size needs no
    // new allocation.
    std::vector<float> m_buffer;
    std::vector<std::int16_t> m_shorts;
    std::atomic<Request> m_pending{Request::None};
    std::atomic<bool> m_playing{false};
    std::atomic<std::int64_t> m_latency{0};
};

}  // namespace

std::unique_ptr<OutputStream> OpenAlsaStream(const OutputStreamOptions& options, int sampleRate,
                                             const QByteArray& device) {
    auto stream = std::make_unique<AlsaStream>(options, sampleRate);
    // A failed stream is destroyed here, and its destructor closes whatever had been opened.
    if (!stream->Open(device)) {
        return nullptr;
    }
    return stream;
}

}  // namespace ob::player::audio
