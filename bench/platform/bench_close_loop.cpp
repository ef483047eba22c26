// The close loop before a start (the launch steps' closing of every player, then the
// start), on a close channel folder of its own, in two hostile states: one player
// stopped (SIGSTOP) beside one that ends as asked, and 100,000 files under the
// names of player endpoints. The players are close_channel_peer programs, which open
// their channel as the player does; the program started is /bin/true under the
// player's name, so that the start costs a process and nothing more.
//
// Only the launch is timed; starting the peers and laying out the files is not.
// The folders are made in the folder OB_BENCH_RUNTIME names, when set (the file system
// the channels are on is part of what is timed), else in the temporary folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "platform/close_channel.h"
#include "platform/process_start.h"
#include "platform/window_messaging_local.h"
#include "playback/launcher.h"

namespace {

const QString kClass = QStringLiteral("CN_ORFA");

class NoBoxes final : public ob::MessageBoxes {
  public:
    ob::MsgAnswer Show(const QString& text, ob::MsgButtons, ob::MsgIcon) override {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return ob::MsgAnswer::Ok;
    }
};

// A folder of its own in OB_BENCH_RUNTIME or the temporary folder.
QString RigTemplate() {
    const QString runtime = qEnvironmentVariable("OB_BENCH_RUNTIME");
    return QDir(runtime.isEmpty() ? QDir::tempPath() : runtime)
        .filePath(QStringLiteral("bench_close_loop-XXXXXX"));
}

struct Rig {
    QTemporaryDir dir{RigTemplate()};
    QString folder = dir.filePath(QStringLiteral("channels"));
    QString player = dir.filePath(QStringLiteral("ORFA.EXE"));
    QString playFile = dir.filePath(QStringLiteral("tyoi.txt"));

    bool Ready() {
        return dir.isValid() && QDir().mkpath(folder) &&
               (QFile::exists(player) || QFile::link(QStringLiteral("/bin/true"), player));
    }

    // A peer that listens before it returns; "end" ends on a close request.
    std::unique_ptr<QProcess> StartPeer(const char* mode) const {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(OB_CHANNEL_PEER));
        process->setArguments({folder, kClass, QString::fromLatin1(mode)});
        process->start();
        if (!process->waitForReadyRead(20000) || process->readLine() != "listening\n") {
            return nullptr;
        }
        return process;
    }
};

// Arg 0: a new messenger each time, the first press after the player stopped; arg
// 1: one messenger for the run, as the application keeps it, the presses after.
void BM_CloseLoop_StoppedPlayer(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    Rig rig;
    if (!rig.Ready()) {
        state.SkipWithError("no folder");
        return;
    }
    std::unique_ptr<QProcess> stopped = rig.StartPeer("end");
    if (!stopped || ::kill(pid_t(stopped->processId()), SIGSTOP) != 0) {
        state.SkipWithError("no stopped peer");
        return;
    }
    const std::unique_ptr<ob::ProcessStarter> starter = ob::CreatePlatformProcessStarter();
    NoBoxes boxes;
    std::unique_ptr<ob::WindowMessenger> messenger = ob::CreateLocalWindowMessenger(rig.folder);
    for (auto _ : state) {
        state.PauseTiming();
        if (!kept) {
            messenger = ob::CreateLocalWindowMessenger(rig.folder);
        }
        std::unique_ptr<QProcess> running = rig.StartPeer("end");
        if (!running) {
            state.SkipWithError("no running peer");
            break;
        }
        ob::PlayerLauncher launcher(*messenger, *starter, boxes);
        state.ResumeTiming();
        launcher.LaunchPlayer(rig.player, rig.playFile);
        state.PauseTiming();
        if (!running->waitForFinished(5000)) {
            state.SkipWithError("the running peer was not closed");
            break;
        }
        state.ResumeTiming();
    }
    ::kill(pid_t(stopped->processId()), SIGKILL);
    stopped->waitForFinished(5000);
    state.SetLabel(kept ? "messenger kept" : "new messenger");
}

// Arg 0: the files are this user's, and each launch finds them all again; arg 1:
// they belong to another user (made so only by the superuser), and stay.
void BM_CloseLoop_JunkEntries(benchmark::State& state) {
    constexpr int kJunk = 100000;
    const bool foreign = state.range(0) != 0;
    Rig rig;
    if (!rig.Ready()) {
        state.SkipWithError("no folder");
        return;
    }
    const std::unique_ptr<ob::ProcessStarter> starter = ob::CreatePlatformProcessStarter();
    NoBoxes boxes;
    const std::unique_ptr<ob::WindowMessenger> messenger =
        ob::CreateLocalWindowMessenger(rig.folder);
    ob::PlayerLauncher launcher(*messenger, *starter, boxes);
    const auto layOut = [&] {
        for (int i = 0; i < kJunk; ++i) {
            const QByteArray name = QFile::encodeName(
                QDir(rig.folder).filePath(QStringLiteral("cn_orfa.%1").arg(900000000 + i)));
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0 || (foreign && ::fchown(fd, 4321, 4321) != 0)) {
                return false;
            }
            ::close(fd);
        }
        return true;
    };
    if (foreign && !layOut()) {
        state.SkipWithError("no files of another user can be made here");
        return;
    }
    qint64 left = 0;
    for (auto _ : state) {
        if (!foreign) {
            state.PauseTiming();
            if (!layOut()) {
                state.SkipWithError("cannot lay out the files");
                break;
            }
            state.ResumeTiming();
        }
        launcher.LaunchPlayer(rig.player, rig.playFile);
        state.PauseTiming();
        left = QDir(rig.folder).entryList(QDir::Files | QDir::System).size();
        state.ResumeTiming();
    }
    state.counters["files_left"] = double(left);
    state.SetLabel(foreign ? "another user's files" : "this user's files");
}

BENCHMARK(BM_CloseLoop_StoppedPlayer)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseLoop_JunkEntries)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
