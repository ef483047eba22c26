#pragma once

#include <QElapsedTimer>
#include <QThread>

namespace ob::test {

// Tries `condition` until it holds or `timeoutMs` have passed, calling `pause`
// between tries. The one polling loop of the tests: each wait for something
// observable (a file, a window, a process state) goes through it.
template <class Condition, class Pause>
bool PollUntil(Condition condition, int timeoutMs, Pause pause) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition()) {
            return true;
        }
        if (timer.elapsed() >= timeoutMs) {
            return false;
        }
        pause();
    }
}

// Polls `condition` until it holds or `timeoutMs` have passed, without processing events.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    return PollUntil(condition, timeoutMs, [] { QThread::msleep(10); });
}

}  // namespace ob::test
