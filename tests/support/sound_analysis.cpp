/*
 * Turns WAV bytes or raw recordings into samples and measures pitch, loudness, silences and note
 * starts in them. ReadWav and FromRawS16 both finish with MixDown, which fills the mono track that
 * sets the frame count, so the measuring functions work on a loaded Sound. AudibleSpan and Onsets
 * judge loudness from that mono track, while DigitalSilences goes back to the interleaved samples
 * to test each channel. The pitch functions take a plain vector and a start frame, so an onset can
 * be handed straight to NoteFundamental.
 */
#include "tests/support/sound_analysis.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ob::test {

namespace {

// Needs at least one channel, since the count divides. Samples left over after the last whole
// frame are ignored.
void MixDown(Sound* s) {
    const std::size_t frames = s->samples.size() / std::size_t(s->channels);
    s->mono.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < s->channels; ++c) {
            sum += float(s->samples[i * std::size_t(s->channels) + std::size_t(c)]) / 32768.0f;
        }
        s->mono[i] = sum / float(s->channels);
    }
}

}  // namespace

Sound ReadWav(const QByteArray& bytes) {
    Sound w;
    if (bytes.mid(0, 4) != "RIFF" || bytes.mid(8, 4) != "WAVE") {
        return w;
    }
    // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size before
    // its body.
    qsizetype at = 12;
    int bits = 0;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char* body = bytes.constData() + at + 8;
        if (id == "fmt " && size >= 16 && at + 8 + 16 <= bytes.size()) {
            w.channels = qFromLittleEndian<quint16>(body + 2);
            w.sampleRate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data" && w.channels > 0 && bits == 16) {
            // The data chunk counts only once a 16-bit format has been read. A declared size
            // beyond the end of the bytes is cut to what is there, and a partial last frame is
            // dropped.
            const qsizetype frames = std::min(size, bytes.size() - at - 8) / (2 * w.channels);
            w.samples.resize(std::size_t(frames * w.channels));
            for (qsizetype i = 0; i < frames * w.channels; ++i) {
                w.samples[std::size_t(i)] = qFromLittleEndian<qint16>(body + 2 * i);
            }
        }
        // Chunks are padded to an even length that their size leaves out: a size of 5 advances 8 +
        // 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    if (w.channels <= 0 || bits != 16) {
        return {};
    }
    MixDown(&w);
    return w;
}

Sound FromRawS16(const QByteArray& bytes, int sampleRate, int channels) {
    Sound s;
    s.sampleRate = sampleRate;
    s.channels = channels;
    // Rounds down to whole frames: 10 stereo bytes give 10 / 4 * 2 = 4 samples, and the last 2
    // bytes are left.
    const qsizetype count = bytes.size() / (2 * channels) * channels;
    s.samples.resize(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        s.samples[std::size_t(i)] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    }
    MixDown(&s);
    return s;
}

double Fundamental(const std::vector<float>& x, std::size_t from, int sampleRate) {
    // The lags searched, in samples: at 44100 Hz they run from 22 to 630, or about 2000 Hz down to
    // 70 Hz.
    const int tauMin = sampleRate / 2000;
    const int tauMax = sampleRate / 70;
    const std::size_t window = 2048;
    if (from + window + std::size_t(tauMax) + 2 > x.size()) {
        return 0.0;
    }
    // One lag beyond tauMax is computed so that the parabola has a right-hand neighbour even when
    // the best lag is tauMax.
    std::vector<double> d(std::size_t(tauMax) + 2, 0.0);
    for (int tau = 1; tau <= tauMax + 1; ++tau) {
        double sum = 0;
        for (std::size_t j = 0; j < window; ++j) {
            const double diff = double(x[from + j]) - double(x[from + j + std::size_t(tau)]);
            sum += diff * diff;
        }
        d[std::size_t(tau)] = sum;
    }
    std::vector<double> cmnd(d.size(), 1.0);
    double running = 0;
    for (std::size_t tau = 1; tau < d.size(); ++tau) {
        running += d[tau];
        // In pure silence the running sum stays 0; the value 1 then avoids a division by zero and
        // counts as no dip.
        cmnd[tau] = running > 0 ? d[tau] * double(tau) / running : 1.0;
    }
    std::size_t best = 0;
    for (std::size_t tau = std::size_t(tauMin); tau <= std::size_t(tauMax); ++tau) {
        if (cmnd[tau] < 0.15) {
            // The first lag under 0.15 is only the edge of the dip, so follow it down to its
            // bottom.
            while (tau + 1 <= std::size_t(tauMax) && cmnd[tau + 1] < cmnd[tau]) {
                ++tau;
            }
            best = tau;
            break;
        }
    }
    // No lag got under the threshold: settle for the lowest value in the range.
    if (best == 0) {
        best = std::size_t(std::min_element(cmnd.begin() + tauMin, cmnd.begin() + tauMax + 1) -
                           cmnd.begin());
    }
    // A parabola through the minimum and its neighbours places it between samples.
    const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
    // The shift leans towards the lower neighbour: a = 0.3, b = 0.1, c = 0.2 give 0.5 * 0.1 / 0.3,
    // about 0.17 of a sample to the right.
    const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    return double(sampleRate) / (double(best) + std::clamp(shift, -1.0, 1.0));
}

double NoteFundamental(const std::vector<float>& x, std::size_t onset, int sampleRate) {
    std::vector<double> estimates;
    for (int k = 0; k < 5; ++k) {
        estimates.push_back(
            Fundamental(x, onset + std::size_t(sampleRate * (0.06 + 0.03 * k)), sampleRate));
    }
    // Stretches that run past the end contribute 0 and sort first, so three or more of them make
    // the result 0.
    std::nth_element(estimates.begin(), estimates.begin() + 2, estimates.end());
    return estimates[2];
}

double MidiHz(int pitch) {
    // Pitch 69 is 440 Hz and each 12 steps double it, so 81 gives 880 Hz.
    return 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
}

Span AudibleSpan(const Sound& sound, float threshold) {
    Span span;
    for (std::size_t i = 0; i < sound.mono.size(); ++i) {
        if (std::abs(sound.mono[i]) >= threshold) {
            if (!span.found) {
                span.found = true;
                span.first = i;
            }
            span.last = i;
        }
    }
    return span;
}

QList<Gap> DigitalSilences(const Sound& sound, std::size_t from, std::size_t to,
                           std::size_t minFrames) {
    QList<Gap> gaps;
    const auto channels = std::size_t(sound.channels);
    // The range includes its last frame, hence the limit of frames - 1; the loop's own check
    // covers an empty sound.
    to = std::min(to, sound.frames() == 0 ? 0 : sound.frames() - 1);
    std::size_t runStart = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i <= to && i < sound.frames(); ++i) {
        bool zero = true;
        for (std::size_t c = 0; c < channels && zero; ++c) {
            zero = sound.samples[i * channels + c] == 0;
        }
        if (zero) {
            if (run == 0) {
                runStart = i;
            }
            ++run;
            continue;
        }
        if (run >= minFrames) {
            gaps.append({runStart, run});
        }
        run = 0;
    }
    // A silence that lasts to the end of the range has no sounding frame after it to close it.
    if (run >= minFrames) {
        gaps.append({runStart, run});
    }
    return gaps;
}

QList<std::size_t> Onsets(const Sound& sound, float rise) {
    const auto hop = std::size_t(sound.sampleRate / 200);
    std::vector<float> level;
    for (std::size_t at = 0; at + hop <= sound.frames(); at += hop) {
        double sum = 0;
        for (std::size_t i = at; i < at + hop; ++i) {
            sum += double(sound.mono[i]) * double(sound.mono[i]);
        }
        level.push_back(float(std::sqrt(sum / double(hop))));
    }
    const float loudest = level.empty() ? 0.0f : *std::max_element(level.begin(), level.end());
    QList<std::size_t> onsets;
    if (loudest <= 0) {
        return onsets;
    }
    // Starting armed lets a sound that is loud from its first block count as an onset.
    bool armed = true;
    for (std::size_t k = 0; k < level.size(); ++k) {
        // Two thresholds keep a wavering note from counting twice: with a rise of 0.25 and a
        // loudest level of 0.4, a note starts at 0.1 and the next must wait for a level below
        // about 0.033.
        if (armed && level[k] >= rise * loudest) {
            // The note began at the foot of its rise: a tone's attack takes a while to
            // reach the level, longer for some pitches than for others.
            std::size_t j = k;
            while (j > 0 && level[j - 1] < level[j]) {
                --j;
            }
            const std::size_t at = j * hop;
            onsets.append(at);
            armed = false;
        } else if (!armed && level[k] < rise * loudest / 3) {
            armed = true;
        }
    }
    return onsets;
}

}  // namespace ob::test
