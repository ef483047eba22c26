#include "bench/startup/startup_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace ob {
namespace {

QElapsedTimer Started() {
    QElapsedTimer timer;
    timer.start();
    return timer;
}

// Started while the program's statics are initialised, before main() runs.
// The absolute time printed at the end is what the benchmark compares with
// its own clock taken before the start.
const QElapsedTimer g_sinceInit = Started();

class ExposeProbe final : public QObject {
  public:
    explicit ExposeProbe(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                m_done = true;
                // Queued, so the window's own handling of the exposure, its
                // first paint, is done before the time is taken.
                QTimer::singleShot(0, this, &ExposeProbe::Report);
            }
        }
        return false;
    }

  private:
    void Report() {
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::printf("shown_at_us=%lld\nsince_init_us=%lld\n", static_cast<long long>(now),
                    static_cast<long long>(g_sinceInit.nsecsElapsed() / 1000));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    bool m_done = false;
};

}  // namespace

void ExitWhenShown(QWidget& window) {
    window.winId();  // creates the native window, so its QWindow can be watched
    window.windowHandle()->installEventFilter(new ExposeProbe(&window));
}

}  // namespace ob
