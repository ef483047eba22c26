#pragma once

#include <QElapsedTimer>
#include <QTest>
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

// Polls `condition` until it holds or `timeoutMs` have passed, processing the
// thread's events every `stepMs` between tries.
template <class Condition>
bool WaitProcessingEvents(Condition condition, int timeoutMs, int stepMs = 20) {
    return PollUntil(condition, timeoutMs, [stepMs] { QTest::qWait(stepMs); });
}

}  // namespace ob::test
