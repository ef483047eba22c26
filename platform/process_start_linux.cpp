#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/process_start.h"

extern char** environ;

namespace ob {
namespace {

// The common reasons in words a user can act on; for the others the system's own
// text follows below.
QString ReasonNotRunnable(const QString& program) {
    const QFileInfo info(program);
    if (!info.exists()) {
        return QStringLiteral("ファイルが見つかりません。");
    }
    if (info.isDir()) {
        return QStringLiteral("ファイルではなくフォルダーです。");
    }
    if (!info.isExecutable()) {
        return QStringLiteral("実行が許可されていないファイルです。");
    }
    return {};
}

// A name without a folder is looked up on PATH; one that is not found there is
// tried as it is, and then fails as missing.
QByteArray ExecutablePath(const QString& program) {
    if (!program.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty()) {
            return QFile::encodeName(found);
        }
    }
    return QFile::encodeName(program);
}

// The spawn's attributes and file actions, released on every way out.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

void* WaitForChild(void* pid) {
    const auto child = static_cast<pid_t>(reinterpret_cast<intptr_t>(pid));
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// The player is our child, so something has to collect its end or it stays a zombie
// for as long as the application runs. A small thread waits for this one child: a
// SIGCHLD handler would be process-wide, and waiting for any child would take those
// of QProcess as well. Should no thread be had, the zombie stays until the
// application ends.
void ReapWhenItEnds(pid_t pid) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // waitpid needs next to no stack; the sanitizers' frames fit as well.
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    // The thread starts with every signal blocked, so that signals for the
    // application keep going to the threads that expect them.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    const bool masked = pthread_sigmask(SIG_SETMASK, &all, &previous) == 0;
    pthread_t thread;
    pthread_create(&thread, &attributes, WaitForChild,
                   reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
    if (masked) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    pthread_attr_destroy(&attributes);
}

// posix_spawn: glibc clones with a shared address space and waits only until the exec,
// so no page tables of the application are copied and an exec error comes back as
// the result. The child gets a session of its own (no signal sent to the
// application's group or terminal reaches it, and it outlives the application),
// default signal handling with nothing blocked, the application's standard input,
// output and error, and no other descriptor but the link it is given.
class SpawnProcessStarter final : public ProcessStarter {
  public:
    bool StartDetached(const QString& program, const QString& argument, QString* error) override {
        return Spawn(program, {argument}, -1, error) != 0;
    }

    qint64 StartLinked(const QString& program, const QStringList& arguments, int link,
                       QString* error) override {
        return Spawn(program, arguments, link, error);
    }

  private:
    // The process id, or 0. `link`, when not -1, becomes the child's descriptor 3.
    static pid_t Spawn(const QString& program, const QStringList& arguments, int link,
                       QString* error) {
        // A name without a folder is searched on PATH, so only a path is checked here.
        const bool hasFolder = program.contains(u'/');
        const QString reason = hasFolder ? ReasonNotRunnable(program) : QString();
        if (!reason.isEmpty()) {
            if (error) {
                *error = reason;
            }
            return 0;
        }

        QByteArray path = ExecutablePath(program);
        // No shell: the argument list reaches the program as it is, blanks and quotes
        // included.
        std::vector<QByteArray> encoded;
        encoded.reserve(arguments.size());
        for (const QString& argument : arguments) {
            encoded.push_back(QFile::encodeName(argument));
        }
        std::vector<char*> argv{path.data()};
        for (QByteArray& argument : encoded) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        SpawnSetup setup;
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&setup.attributes, &all);
        posix_spawnattr_setsigmask(&setup.attributes, &none);
        posix_spawnattr_setflags(
            &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        // dup2 onto the same number clears close-on-exec as well, so a link that is
        // already descriptor 3 is inherited too.
        if (link >= 0) {
            posix_spawn_file_actions_adddup2(&setup.actions, link, kLinkDescriptor);
        }
        posix_spawn_file_actions_addclosefrom_np(&setup.actions,
                                                 link >= 0 ? kLinkDescriptor + 1 : kLinkDescriptor);

        pid_t pid = 0;
        const int failure = posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes,
                                        argv.data(), environ);
        if (failure != 0) {
            if (error) {
                // Worded as QProcess worded it, so that the reports stay as they were.
                *error = QStringLiteral("execv: ") + qt_error_string(failure);
            }
            return 0;
        }
        ReapWhenItEnds(pid);
        return pid;
    }

    static constexpr int kLinkDescriptor = 3;
};

}  // namespace

std::unique_ptr<ProcessStarter> CreatePlatformProcessStarter() {
    return std::make_unique<SpawnProcessStarter>();
}

}  // namespace ob
