// ORFA.EXE as installed, timed: prints when the SoundFont is in, when the first
// block of sound leaves, and when the window is first exposed, then ends once it
// has both sound and window. The timed side of scripts/bench-player-startup.sh and
// scripts/bench-click-to-sound.sh; not installed.
//
// It also reads what the installed player never does, from its environment:
//   OB_PROBE_T0            nanoseconds of the realtime clock taken just before the
//                          start; times are printed from there (else from main())
//   OB_PLAYER_ALSA_DEVICE  only this ALSA device ("null": an audio thread without a card)
//   OB_PLAYER_VERBOSE      FluidSynth's own messages on stderr
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "player/run/player_run.h"

namespace {

qint64 Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 g_t0 = 0;
// Sound and window: the run ends when both have come.
std::atomic<int> g_done{0};

void Mark(const char* what) {
    std::fprintf(stderr, "probe %s %.3f ms\n", what, double(Now() - g_t0) / 1e6);
    std::fflush(stderr);
}

void OneDone() {
    if (g_done.fetch_add(1) + 1 == 2) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

class ExposeProbe final : public QObject {
  public:
    explicit ExposeProbe(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) {
                m_done = true;
                Mark("window-exposed");
                OneDone();
            }
        }
        return false;
    }

  private:
    bool m_done = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    bool ok = false;
    g_t0 = qgetenv("OB_PROBE_T0").toLongLong(&ok);
    if (!ok) {
        g_t0 = Now();
    }
    ob::player::run::PlayerRunOptions options;
    options.verboseLog = qEnvironmentVariableIsSet("OB_PLAYER_VERBOSE");
    options.sound.alsaDevice = qgetenv("OB_PLAYER_ALSA_DEVICE");
    options.sound.hooks.synthReady = [] { Mark("synth-ready"); };
    options.sound.hooks.firstBlock = [](bool toDevice) {
        Mark(toDevice ? "first-block-to-device" : "first-block-rendered-no-device");
        OneDone();
    };
    options.beforeShow = [](QWidget& window) {
        window.winId();  // creates the native window, so its QWindow can be watched
        window.windowHandle()->installEventFilter(new ExposeProbe(&window));
    };
    return ob::player::run::RunPlayer(argc, argv, options);
}
