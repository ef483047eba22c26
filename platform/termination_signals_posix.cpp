/*
 * Carries a signal from the handler to the event loop through a pipe. The constructor opens the
 * non-blocking pipe, publishes its write end in g_writeEnd and then installs OnSignal; the handler
 * writes the signal's number as one byte, and the notifier on the read end emits received with it.
 * The destructor puts back the previous handlers before it closes the pipe.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/termination_signals.h"

namespace ob {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe the handler writes to; -1 while nobody watches.
std::atomic<int> g_writeEnd{-1};

// Only async-signal-safe calls here: the event loop does the rest.
void OnSignal(int signalNumber) {
    // write may change errno, and the interrupted code may be about to read its own.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct TerminationSignals::Watch {
    int fds[2] = {-1, -1};
    std::array<struct sigaction, kSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
    bool installed = false;
};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent), m_watch(std::make_unique<Watch>()) {
    Watch& w = *m_watch;
    // One watch per process: the handler has one pipe to write to.
    if (g_writeEnd.load() >= 0 || ::pipe2(w.fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // With installed still false, the destructor leaves the handlers and another instance's
        // g_writeEnd alone.
        return;
    }
    g_writeEnd.store(w.fds[1]);
    w.notifier = std::make_unique<QSocketNotifier>(w.fds[0], QSocketNotifier::Read);
    connect(w.notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Drains the pipe: SIGTERM arrives as byte 15 and becomes received(15). The loop ends
        // because read on an empty non-blocking pipe returns -1 instead of waiting.
        while (::read(m_watch->fds[0], &byte, 1) == 1) {
            emit received(byte);
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &w.previous[i]);
    }
    w.installed = true;
}

TerminationSignals::~TerminationSignals() {
    Watch& w = *m_watch;
    if (w.installed) {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &w.previous[i], nullptr);
        }
        g_writeEnd.store(-1);
    }
    // The notifier goes before the descriptor it watches is closed.
    w.notifier.reset();
    for (const int fd : w.fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool TerminationSignals::isWatching() const {
    return m_watch->installed;
}

}  // namespace ob
