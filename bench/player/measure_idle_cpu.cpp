// The CPU that sound costs once nothing plays, in clock ticks over 10 s, from
// /proc: a player window whose piece is over, and the note preview after a note.
//   measure_idle_cpu --player ORFA.EXE [RUNS]     (needs a display: scripts/with-xvfb.sh)
//   measure_idle_cpu --preview MODULE.so [RUNS]
// Each run starts a private sound server (PulseAudio; PipeWire with
// OB_SOUND_SERVER=pipewire). The player plays a short piece; the preview module is
// loaded into this process and plays one note. Then, after `IDLE` seconds of
// nothing (OB_IDLE_SECONDS, 5 unless set), the ticks the process spends in the next
// 10 s are counted, while this program's own thread sleeps. Any build's player
// and module can be given, so that two builds are measured in one run.
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "preview/note_preview.h"
#include "tests/support/pulse_server.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kMeasureSeconds = 10;

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long long Ticks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // The fields after the command, which may hold blanks, start after its ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    return fields[11].toLongLong() + fields[12].toLongLong();
}

long long TicksOver(qint64 pid, int idleSeconds) {
    QThread::sleep(unsigned(idleSeconds));
    const long long before = Ticks(pid);
    QThread::sleep(kMeasureSeconds);
    const long long after = Ticks(pid);
    return before < 0 || after < 0 ? -1 : after - before;
}

// `measure` on a fresh private sound server in a folder of its own; -1 when the
// server does not start.
long long OnPrivateServer(const std::function<long long(const ob::test::PrivatePulseServer&,
                                                        const QTemporaryDir&)>& measure) {
    QTemporaryDir work;
    ob::test::PrivatePulseServer server;
    QString error;
    if (!server.Start(work.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return -1;
    }
    return measure(server, work);
}

long long PlayerRun(const ob::test::PrivatePulseServer& server, const QTemporaryDir& work,
                    const QString& player, int idleSeconds) {
    const QString piece = work.filePath(QStringLiteral("piece.txt"));
    ob::test::WriteBytes(piece, "P120 O5 L8 d m s <d\r\n");
    QProcess process;
    QProcessEnvironment env = server.clientEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(player, {piece});
    if (!process.waitForStarted()) {
        return -1;
    }
    // The piece, its tail, and the idle time.
    const long long ticks = TicksOver(process.processId(), 3 + idleSeconds);
    process.terminate();
    process.waitForFinished(5000);
    return ticks;
}

long long PreviewRun(const ob::test::PrivatePulseServer& server, const QString& module,
                     int idleSeconds) {
    server.ApplyToThisProcess();
    void* handle = ::dlopen(module.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return -1;
    }
    using Create = ob::NotePreview* (*)();
    auto create = reinterpret_cast<Create>(::dlsym(handle, ob::kNotePreviewEntry));
    std::unique_ptr<ob::NotePreview> preview(create != nullptr ? create() : nullptr);
    if (!preview) {
        std::fprintf(stderr, "no preview\n");
        return -1;
    }
    preview->Play(0, 0, 69, 0.3);
    // The note's end is a timer of this thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const long long ticks = TicksOver(::getpid(), idleSeconds);
    preview.reset();
    // The module stays loaded: its threads' ends may still be running in it.
    return ticks;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3 || (qstrcmp(argv[1], "--player") != 0 && qstrcmp(argv[1], "--preview") != 0)) {
        std::fprintf(stderr,
                     "usage: measure_idle_cpu --player ORFA.EXE | --preview MODULE [RUNS]\n");
        return 2;
    }
    const bool player = qstrcmp(argv[1], "--player") == 0;
    const QString target = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int idle = qEnvironmentVariableIsSet("OB_IDLE_SECONDS")
                         ? qEnvironmentVariableIntValue("OB_IDLE_SECONDS")
                         : 5;
    std::printf("%s %s, idle %d s: ticks in %d s (%ld per s):", player ? "player" : "preview",
                qPrintable(target), idle, kMeasureSeconds, ::sysconf(_SC_CLK_TCK));
    for (int i = 0; i < runs; ++i) {
        std::printf(" %lld", OnPrivateServer([&](const ob::test::PrivatePulseServer& server,
                                                 const QTemporaryDir& work) {
                        return player ? PlayerRun(server, work, target, idle)
                                      : PreviewRun(server, target, idle);
                    }));
        std::fflush(stdout);
    }
    std::printf("\n");
    return 0;
}
