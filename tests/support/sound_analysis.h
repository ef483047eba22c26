#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ob::test {

// 16-bit sound as a WAV file or a raw recording holds it.
struct Sound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::vector<float> mono;            // the channels' mean, -1 .. 1

    std::size_t frames() const { return mono.size(); }
    double seconds(std::size_t frame) const { return double(frame) / sampleRate; }
};

// A 16-bit PCM WAV file; empty (sampleRate 0) when it is not one.
Sound ReadWav(const QByteArray& bytes);
// Raw interleaved signed 16-bit little-endian frames, as parec --raw writes them.
Sound FromRawS16(const QByteArray& bytes, int sampleRate, int channels);

// The YIN estimate of the fundamental of a stretch of sound starting at `from`, in Hz
// (0 when there is not enough sound). YIN takes the first dip of the cumulative mean
// normalised difference, so a strong second harmonic does not pass for the tone.
double Fundamental(const std::vector<float>& x, std::size_t from, int sampleRate);

// The pitch of a note heard from `onset`: the median of the estimates of a few
// stretches after its attack, so that a block a busy device skipped spoils one
// stretch and not the result. Needs about a quarter of a second of the note.
double NoteFundamental(const std::vector<float>& x, std::size_t onset, int sampleRate);

double MidiHz(int pitch);

// First and last frame whose level reaches `threshold` (of full scale); both 0 and
// `found` false when none does.
struct Span {
    bool found = false;
    std::size_t first = 0;
    std::size_t last = 0;
};
Span AudibleSpan(const Sound& sound, float threshold);

// Runs of frames where every channel is exactly zero, inside [from, to]: what a
// sound server plays when a client's buffer runs dry.
struct Gap {
    std::size_t start = 0;
    std::size_t frames = 0;
};
QList<Gap> DigitalSilences(const Sound& sound, std::size_t from, std::size_t to,
                           std::size_t minFrames);

// Where notes begin: the foot of each rise of the 5 ms level through `rise` (of the
// loudest level) after it had fallen below a third of that. Needs notes parted by rests.
QList<std::size_t> Onsets(const Sound& sound, float rise = 0.25f);

}  // namespace ob::test
