/*
 * Plays a sound source through a PulseAudio server on libpulse's own loop thread. Connecting
 * brings up the context and then a corked stream, waiting for each to become ready, and finally
 * creates a deferred event for requests. A start or halt is left in an atomic and that event is
 * enabled; the loop thread then flushes, renders and corks or uncorks. While playing, the server's
 * write requests pull further blocks. The loop's lock guards the source and every libpulse object,
 * and atomics carry the state that other threads read.
 */
#include "player/audio/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "player/audio/stream_blocks.h"

namespace ob::player::audio {

namespace {

constexpr int kChannels = 2;
// One frame is a float for each channel, 2 × 4 = 8 bytes; buffer lengths given to the server are
// multiples of it.
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);

// A stream that the threaded main loop of libpulse drives: the server's requests
// for data, and the Start and Halt posted to it, all run on that loop's thread, so
// only it renders. The window's thread takes the loop's lock only to post, which
// the loop holds no longer than one block's render; nothing here waits for the
// server after the stream is open.
class PulseStream final : public OutputStream {
  public:
    PulseStream(const OutputStreamOptions& options, int sampleRate)
        : m_options(options), m_sampleRate(sampleRate), m_blocks(options, sampleRate) {}

    // Without a loop nothing else was created. Callbacks are cleared before disconnecting, so that
    // none reaches this object while it is being torn down. The lock is released before the stop,
    // because stopping waits for the loop thread, which may need that lock to finish.
    ~PulseStream() override {
        if (m_loop == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(m_loop);
        if (m_request != nullptr) {
            pa_threaded_mainloop_get_api(m_loop)->defer_free(m_request);
        }
        if (m_stream != nullptr) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context != nullptr) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    bool Connect() {
        m_loop = pa_threaded_mainloop_new();
        if (m_loop == nullptr) {
            return false;
        }
        pa_proplist* props = pa_proplist_new();
        const QByteArray name = m_options.applicationName.toUtf8();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, name.constData());
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME,
                         m_options.iconName.toUtf8().constData());
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        // Held for the whole connection: waiting on the loop requires the lock and gives it up
        // only while asleep, so the callbacks run just then.
        pa_threaded_mainloop_lock(m_loop);
        const bool ok = ConnectLocked(props, name);
        pa_threaded_mainloop_unlock(m_loop);
        pa_proplist_free(props);
        return ok;
    }

    void SetSource(SoundSource* source) override {
        // The loop thread renders with this lock held, so the source changes only between two
        // blocks and the old one is no longer in use on return.
        pa_threaded_mainloop_lock(m_loop);
        m_blocks.SetSource(source);
        pa_threaded_mainloop_unlock(m_loop);
    }
    void Start() override { Post(Request::Start); }
    void Halt() override { Post(Request::Halt); }

    std::int64_t latencyFrames() const override { return m_latency.load(); }
    // A lost connection counts as no answer even while paused; otherwise only a playing stream is
    // measured by its last block.
    bool answersWithin(std::chrono::milliseconds within) const override {
        return !m_failed.load() && (!m_playing.load() || m_blocks.takenWithin(within));
    }
    const char* kind() const override { return "pulseaudio"; }

  private:
    enum class Request { None, Start, Halt };

    bool ConnectLocked(pa_proplist* props, const QByteArray& name) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        m_context = pa_context_new_with_proplist(api, name.constData(), props);
        if (m_context == nullptr) {
            return false;
        }
        // Set before connecting, so that no state change goes unnoticed by the wait below.
        pa_context_set_state_callback(m_context, &PulseStream::ContextChanged, this);
        // With NOAUTOSPAWN a missing server is not started but makes the connection fail, which
        // lets the caller turn to another output.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0) {
            return false;
        }
        if (!WaitUntil([this] { return pa_context_get_state(m_context); }, PA_CONTEXT_READY,
                       [](pa_context_state_t s) { return PA_CONTEXT_IS_GOOD(s); })) {
            return false;
        }
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(m_sampleRate), kChannels};
        m_stream = pa_stream_new_with_proplist(m_context, name.constData(), &spec, nullptr, props);
        if (m_stream == nullptr) {
            return false;
        }
        pa_stream_set_state_callback(m_stream, &PulseStream::StreamChanged, this);
        pa_stream_set_write_callback(m_stream, &PulseStream::Writable, this);
        pa_buffer_attr attr;
        // The value -1 leaves a length to the server; only the target length is chosen here. A
        // target of 1024 frames is 1024 × 8 = 8192 bytes.
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(m_options.buffer.targetFrames * kFrameBytes);
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        // The server sets the sink's own latency to match the target length.
        const auto flags =
            pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                              PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            return false;
        }
        if (!WaitUntil([this] { return pa_stream_get_state(m_stream); }, PA_STREAM_READY,
                       [](pa_stream_state_t s) { return PA_STREAM_IS_GOOD(s); })) {
            return false;
        }
        // The server may grant other lengths than those asked for. The first block must also cover
        // the prebuffer, since playback does not begin until that many bytes are in, so the larger
        // of the two is taken.
        if (const pa_buffer_attr* actual = pa_stream_get_buffer_attr(m_stream)) {
            m_targetBytes = std::max<std::size_t>(actual->tlength, actual->prebuf);
        } else {
            m_targetBytes = attr.tlength;
        }
        // Rounded down to whole frames: 8195 bytes become 8192, or 1024 frames.
        m_targetBytes -= m_targetBytes % kFrameBytes;
        m_latency.store(std::int64_t(m_targetBytes / kFrameBytes));
        m_request = api->defer_new(api, &PulseStream::Requested, this);
        api->defer_enable(m_request, 0);
        return m_request != nullptr;
    }

    // Waits on the loop, whose state callbacks signal it, until `state()` is
    // `ready`; false once it is no longer `good`.
    template <class State, class Value, class Good>
    bool WaitUntil(State state, Value ready, Good good) {
        for (;;) {
            const Value now = state();
            if (now == ready) {
                return true;
            }
            if (!good(now)) {
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
    }

    // The latest request wins: a Halt after a Start that has not run yet halts.
    void Post(Request request) {
        // Stored before the event is enabled, so the callback finds the request. Two posts before
        // the loop gets round to it run the callback once, with the later request.
        m_pending.store(request);
        pa_threaded_mainloop_lock(m_loop);
        pa_threaded_mainloop_get_api(m_loop)->defer_enable(m_request, 1);
        pa_threaded_mainloop_unlock(m_loop);
    }

    static void Requested(pa_mainloop_api* api, pa_defer_event* event, void* data) {
        // A deferred event fires on each turn of the loop while enabled, so it is switched off
        // first. A post from another thread waits for the lock and enables it again afterwards, so
        // it is not lost.
        api->defer_enable(event, 0);
        auto* self = static_cast<PulseStream*>(data);
        switch (self->m_pending.exchange(Request::None)) {
            case Request::Start:
                self->StartNow();
                break;
            case Request::Halt:
                self->Pause();
                break;
            case Request::None:
                break;
        }
    }

    // Flushed first, so that the new block plays next; written before the stream
    // runs, so that it has its whole buffer from the first frame.
    void StartNow() {
        if (m_failed.load()) {
            return;
        }
        Done(pa_stream_flush(m_stream, nullptr, nullptr));
        // The exchange reports whether the stream was already playing, and marks it as playing
        // before the first block is written.
        m_blocks.Started(m_playing.exchange(true));
        // Fills the whole target at once. Nothing is queued after the flush, so the latency is
        // that of this block alone.
        Write(m_targetBytes, false);
        // Write pauses the stream itself when the source has nothing more to play; uncorking then
        // would undo that pause.
        if (m_playing.load()) {
            Done(pa_stream_cork(m_stream, 0, nullptr, nullptr));
        }
    }

    void Pause() {
        if (m_failed.load()) {
            return;
        }
        // Cleared first, so that write requests following the flush are ignored and do not fill
        // the buffer again.
        m_playing.store(false);
        Done(pa_stream_flush(m_stream, nullptr, nullptr));
        Done(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    }

    void Write(std::size_t bytes, bool afterWhatIsBuffered) {
        const int frames = int(bytes / kFrameBytes);
        // A request smaller than one frame has nothing to render.
        if (frames <= 0) {
            return;
        }
        std::int64_t ahead = 0;
        pa_usec_t usec = 0;
        int negative = 0;
        // The queued time is turned into frames: 20000 microseconds at 44100 Hz are 882, so a
        // block of 441 ends 1323 frames from the ear. Without timing data yet, or with a negative
        // latency, the queue counts as empty.
        if (afterWhatIsBuffered && pa_stream_get_latency(m_stream, &usec, &negative) == 0) {
            ahead = negative ? 0 : std::int64_t(usec) * m_sampleRate / 1000000;
        }
        // Stored before Render, inside which the source reads it.
        m_latency.store(ahead + frames);
        m_buffer.resize(std::size_t(frames) * kChannels);
        const bool more = m_blocks.Render(m_buffer.data(), frames);
        // With no free callback libpulse copies the data, so the buffer can be reused for the next
        // block.
        pa_stream_write(m_stream, m_buffer.data(), std::size_t(frames) * kFrameBytes, nullptr, 0,
                        PA_SEEK_RELATIVE);
        if (!more) {
            Pause();
        }
    }

    static void Writable(pa_stream*, std::size_t bytes, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        // A corked stream is asked for data too, when its buffer was flushed.
        if (self->m_playing.load()) {
            self->m_blocks.Taken();
            // The cap bounds how long one render holds the loop's lock: with a target of 8192
            // bytes, a larger request is served with 32768 at most.
            self->Write(std::min(bytes, 4 * self->m_targetBytes), true);
        }
    }

    static void ContextChanged(pa_context* context, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        // Runs on the loop thread for each state change. A failed or ended connection is recorded
        // for answersWithin, and the signal wakes a wait that is still in progress so that it can
        // look at the new state.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            self->m_failed.store(true);
        }
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void StreamChanged(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            self->m_failed.store(true);
        }
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    // Gives up only the handle; the operation itself still runs to its end on the server, and
    // nobody waits for it. A null operation is one that could not be issued.
    static void Done(pa_operation* operation) {
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }

    OutputStreamOptions m_options;
    int m_sampleRate;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_defer_event* m_request = nullptr;
    // Length of the first block in bytes, in whole frames, fixed once the stream is connected.
    std::size_t m_targetBytes = 0;
    std::vector<float> m_buffer;
    StreamBlocks m_blocks;
    std::atomic<Request> m_pending{Request::None};
    std::atomic<bool> m_playing{false};
    // Once set it stays set: this stream does not reconnect, and later starts and halts do
    // nothing.
    std::atomic<bool> m_failed{false};
    std::atomic<std::int64_t> m_latency{0};
};

}  // namespace

std::unique_ptr<OutputStream> OpenPulseStream(const OutputStreamOptions& options, int sampleRate) {
    auto stream = std::make_unique<PulseStream>(options, sampleRate);
    // A stream that fails to connect is destroyed here, and its destructor undoes the steps that
    // had succeeded.
    if (!stream->Connect()) {
        return nullptr;
    }
    return stream;
}

}  // namespace ob::player::audio
