#pragma once

#include <QList>
#include <memory>

#include "player/audio/synth.h"
#include "player/window/player_window.h"

namespace ob::test {

// A sound output whose play position the test sets: the window follows it as
// it would follow the audio device, frame by frame, without a sound in sight.
class ManualLiveOutput final : public player::audio::LiveOutput {
  public:
    void PlayFrom(double seconds) override {
        starts.append(seconds);
        position = seconds;
    }
    void Stop() override { ++stops; }
    double positionSeconds() const override {
        ++positionReads;
        return position;
    }

    double position = 0.0;
    QList<double> starts;  // every PlayFrom, in order
    int stops = 0;
    mutable int positionReads = 0;  // how often the window has looked, e.g. once a frame
};

// Hands the window a ManualLiveOutput and keeps a pointer to it; the window owns
// it, so it lives as long as the window does.
struct ManualOutputOpener {
    std::shared_ptr<ManualLiveOutput*> output = std::make_shared<ManualLiveOutput*>(nullptr);

    player::window::OutputOpener opener() const {
        return [output = output](const player::mml::Score&) {
            auto made = std::make_unique<ManualLiveOutput>();
            *output = made.get();
            return player::audio::LiveOutputResult{std::move(made), {}, false};
        };
    }
    ManualLiveOutput& operator*() const { return **output; }
    ManualLiveOutput* operator->() const { return *output; }
};

}  // namespace ob::test
