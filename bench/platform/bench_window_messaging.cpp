// Closing a stand-in player window, and the whole close loop of a launch, with the
// X11 messenger on two private X servers in the same run: a bare Xvfb and one run
// by openbox.
//
// Only the close (or the launch) is timed; starting each stand-in window and waiting
// until it is shown is not.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/process_start.h"
#include "platform/window_messaging_x11.h"
#include "playback/launcher.h"
#include "tests/launch/x_server.h"

namespace {

using namespace std::chrono_literals;
using ob::test::PrivateXServer;

const QString kClass = QStringLiteral("CN_ORFA");

struct Servers {
    PrivateXServer bare;
    PrivateXServer managed;
    QTemporaryDir dir;
    int reports = 0;
    bool ok = false;

    QString display(bool withManager) const {
        return withManager ? managed.display() : bare.display();
    }
    QString NewReportPath() { return dir.filePath(QStringLiteral("report-%1.txt").arg(++reports)); }
};

Servers* g_servers = nullptr;

// A stand-in window that destroys itself on the close message, shown before it returns.
std::unique_ptr<QProcess> StartStandIn(const QString& display) {
    const QString report = g_servers->NewReportPath();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("OB_TEST_REPORT"), report);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(OB_STAND_IN_WINDOW));
    process->start();
    ob::test::WindowReport shown;
    if (!process->waitForStarted(10000) || !ob::test::WaitForReport(report, 10000, &shown)) {
        return nullptr;
    }
    return process;
}

void BM_CloseOne(benchmark::State& state) {
    const bool withManager = state.range(0) != 0;
    const QString display = g_servers->display(withManager);
    // One messenger for the whole run, as the application keeps one.
    const std::unique_ptr<ob::WindowMessenger> messenger = ob::CreateX11WindowMessenger(display);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QProcess> window = StartStandIn(display);
        if (!window) {
            state.SkipWithError("the stand-in window did not come up");
            break;
        }
        state.ResumeTiming();
        const bool found = messenger->CloseWindowOfClass(kClass, 2000ms);
        state.PauseTiming();
        if (!found || !window->waitForFinished(5000)) {
            state.SkipWithError("the stand-in window was not closed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(withManager ? "openbox" : "bare Xvfb");
}

class NoBoxes final : public ob::MessageBoxes {
  public:
    ob::MsgAnswer Show(const QString& text, ob::MsgButtons, ob::MsgIcon) override {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return ob::MsgAnswer::Ok;
    }
};

// The launch steps as the application runs them: the player before is closed by the
// loop until none is found, then the next one is started.
void BM_LaunchLoop(benchmark::State& state) {
    const bool withManager = state.range(0) != 0;
    const QString display = g_servers->display(withManager);
    const QString folder = g_servers->dir.filePath(QStringLiteral("player"));
    const QString player = QDir(folder).filePath(QStringLiteral("ORFA.EXE"));
    if (!QFile::exists(player) &&
        (!QDir().mkpath(folder) || !QFile::copy(QStringLiteral(OB_STAND_IN_WINDOW), player))) {
        state.SkipWithError("could not copy the stand-in window");
        return;
    }
    const QString playFile = g_servers->dir.filePath(QStringLiteral("tyoi.txt"));
    qputenv("DISPLAY", display.toLocal8Bit());

    const std::unique_ptr<ob::WindowMessenger> messenger = ob::CreateX11WindowMessenger(display);
    const std::unique_ptr<ob::ProcessStarter> starter = ob::CreatePlatformProcessStarter();
    NoBoxes boxes;
    ob::PlayerLauncher launcher(*messenger, *starter, boxes);
    // Outside the loop the clock does not run, and must not be paused.
    const auto launchAndWait = [&](bool inLoop) -> bool {
        const QString report = g_servers->NewReportPath();
        qputenv("OB_TEST_REPORT", report.toLocal8Bit());
        launcher.LaunchPlayer(player, playFile);
        if (inLoop) {
            state.PauseTiming();
        }
        ob::test::WindowReport shown;
        const bool up = ob::test::WaitForReport(report, 10000, &shown);
        if (inLoop) {
            state.ResumeTiming();
        }
        return up;
    };

    if (!launchAndWait(false)) {
        state.SkipWithError("the first player did not come up");
        return;
    }
    for (auto _ : state) {
        if (!launchAndWait(true)) {
            state.SkipWithError("a player did not come up");
            break;
        }
    }
    messenger->CloseWindowOfClass(kClass, 2000ms);
    state.SetLabel(withManager ? "openbox" : "bare Xvfb");
}

// Runs of a few dozen: each iteration starts a real X client.
BENCHMARK(BM_CloseOne)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchLoop)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Servers servers;
    QString error;
    if (!servers.bare.Start(PrivateXServer::Kind::Bare, QString(), &error) ||
        !servers.managed.Start(PrivateXServer::Kind::WithWindowManager, QString(), &error)) {
        std::fprintf(stderr, "no private X server: %s\n", qPrintable(error));
        return 1;
    }
    g_servers = &servers;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_servers = nullptr;
    return 0;
}
