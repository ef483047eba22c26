/*
 * Turns a parsed score into a WAV file by pulling audio from the synthesizer block by block until
 * the renderer reports that it is finished. Each block goes from two float channels to interleaved
 * 16-bit samples and on to the writer. A synthesizer that can't be made ends the export before the
 * path is opened; after that, the result comes from the writer's Commit.
 */
#include "player/exporting/render_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/audio/synth.h"
#include "player/exporting/wav_file.h"
#include "player/mml/midi_schedule.h"

namespace ob::player::exporting {

namespace {

constexpr int kBlockFrames = 512;

}  // namespace

FileResult RenderToWav(const mml::Score& score, const QString& path) {
    QString error;
    std::unique_ptr<audio::Synthesizer> synth =
        audio::Synthesizer::Create(audio::kSampleRate, &error);
    if (!synth) {
        return {error};
    }
    WavFileWriter wav(path, audio::kSampleRate, 2);
    if (!wav.isOpen()) {
        return wav.Commit();
    }
    audio::ScheduledRenderer renderer(*synth, mml::Schedule(score), score.totalSeconds);
    renderer.Restart();
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    std::vector<std::int16_t> interleaved(2 * kBlockFrames);
    while (!renderer.finished()) {
        // The last block is cut to what is left: 1200 frames go out as 512, 512 and 176.
        const int frames = int(
            std::min<std::int64_t>(kBlockFrames, renderer.endFrames() - renderer.positionFrames()));
        renderer.Render(left.data(), right.data(), frames);
        for (int i = 0; i < frames; ++i) {
            const auto toS16 = [](float v) {
                // Clamped before scaling, since 1.5 would become about 49150 and not fit 16 bits.
                return std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
            };
            interleaved[std::size_t(2 * i)] = toS16(left[std::size_t(i)]);
            interleaved[std::size_t(2 * i + 1)] = toS16(right[std::size_t(i)]);
        }
        wav.Append(interleaved.data(), frames);
    }
    return wav.Commit();
}

}  // namespace ob::player::exporting
