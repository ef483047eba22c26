// The reference of scripts/bench-player-startup.sh for the player's "synth-ready":
// a program that does nothing but load the SoundFont through FluidSynth, then ends.
// With "--one-thread" it loads on one OpenMP thread, as the player does; without,
// with FluidSynth's own defaults. Prints "probe synth-ready <ms>" counted from
// OB_PROBE_T0 (nanoseconds of the realtime clock taken just before the start).
#include <fluidsynth.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

long long Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Silent(int, const char*, void*) {}

}  // namespace

int main(int argc, char* argv[]) {
    const char* t0Text = std::getenv("OB_PROBE_T0");
    const long long t0 = t0Text != nullptr ? std::atoll(t0Text) : Now();
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, Silent, nullptr);
    }
    if (argc > 1 && std::strcmp(argv[1], "--one-thread") == 0) {
        omp_set_num_threads(1);
    }
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/TimGM6mb.sf2", 1) == FLUID_FAILED) {
        std::fprintf(stderr, "cannot load TimGM6mb.sf2\n");
        return 1;
    }
    std::fprintf(stderr, "probe synth-ready %.3f ms\n", double(Now() - t0) / 1e6);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 0;
}
