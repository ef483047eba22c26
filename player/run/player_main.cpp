// ORFA.EXE: plays an MML play file in a window, or writes it as WAV or MIDI.
#include "player/run/player_run.h"

int main(int argc, char* argv[]) {
    return ob::player::run::RunPlayer(argc, argv);
}
