#pragma once

#include <functional>

class QWidget;

#include "player/audio/synth.h"

namespace ob::player::run {

// What a run of the player takes besides its command line. The installed ORFA.EXE
// leaves all of it at its defaults; the start-up benchmark sets the rest.
struct PlayerRunOptions {
    bool verboseLog = false;  // FluidSynth's own messages on stderr
    // The device and the moments of the start-up; the run itself chooses whether
    // the sound starts at once.
    audio::LiveOutputOptions sound;
    // Receives the window just before it is first shown.
    std::function<void(QWidget& window)> beforeShow;
};

// The whole player: ORFA.EXE FILE in a window, or --render / --midi without one.
// Returns the exit code.
int RunPlayer(int argc, char* argv[], const PlayerRunOptions& options = {});

}  // namespace ob::player::run
