// ORFA.EXE: plays an MML play file in a window, or writes it as WAV or MIDI.
#include <QApplication>
#include <QCoreApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/close_channel.h"
#include "player/midi_file.h"
#include "player/play_file_reader.h"
#include "player/player_window.h"
#include "player/synth.h"
#include "ui/qt_dialogs.h"

namespace {

void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void PrintProblems(const ob::mml::Score& score) {
    for (const ob::mml::Problem& p : score.problems) {
        PrintError(ob::mml::FormatProblem(p));
    }
}

int Usage() {
    PrintError(QStringLiteral(
        "使い方: ORFA.EXE FILE | ORFA.EXE --render OUT.wav FILE | ORFA.EXE --midi OUT.mid FILE"));
    return 2;
}

// --render and --midi: no window, no display, no audio device.
int Export(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        return Usage();
    }
    const ob::mml::PlayerDocument doc = ob::mml::OpenPlayerDocument(args[3]);
    if (!doc.readError.isEmpty()) {
        PrintError(doc.readError);
        return 1;
    }
    PrintProblems(doc.score);
    const ob::WriteResult written = args[1] == QLatin1String("--render")
                                        ? ob::player::RenderToWav(doc.score, args[2])
                                        : ob::mml::WriteMidiFile(doc.score, args[2]);
    if (!written.ok) {
        PrintError(written.error);
        return 1;
    }
    return 0;
}

// Start-up measurement: milliseconds since OB_PROBE_T0 (nanoseconds of the
// realtime clock, set by the caller just before starting us), else since main().
class StartupProbe {
  public:
    StartupProbe() {
        bool ok = false;
        m_t0 = qgetenv("OB_PROBE_T0").toLongLong(&ok);
        if (!ok) {
            m_t0 = Now();
        }
    }
    void Mark(const char* what) const {
        std::fprintf(stderr, "probe %s %.3f ms\n", what, double(Now() - m_t0) / 1e6);
        std::fflush(stderr);
    }

  private:
    static qint64 Now() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    qint64 m_t0 = 0;
};

bool HasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
    ob::player::QuietFluidSynthLog();
    if (argc >= 2 &&
        (std::strcmp(argv[1], "--render") == 0 || std::strcmp(argv[1], "--midi") == 0)) {
        return Export(argc, argv);
    }
    // Opened first, so that the application reaches this player before it has a
    // window, or a display connection, and while the file and the sound font load.
    // Until the window is up a close request ends the run at once: nothing has been
    // shown or played, and nothing is being written.
    ob::CloseChannel channel(ob::CloseChannelFolder(), QStringLiteral("CN_ORFA"), [&channel] {
        channel.Withdraw();
        std::_Exit(0);
    });
    const StartupProbe probe;
    if (!HasDisplay()) {
        PrintError(QStringLiteral("画面（DISPLAY）がないため、ウィンドウを開けません"));
        return 1;
    }
    // Qt takes the application name as the class part of WM_CLASS, which is how
    // the application finds this window to close it.
    QCoreApplication::setApplicationName(QStringLiteral("CN_ORFA"));
    QApplication app(argc, argv);

    QStringList args = QApplication::arguments().mid(1);
    const bool probing = args.removeAll(QStringLiteral("--probe-startup")) > 0;
    if (args.size() > 1 || (!args.isEmpty() && args[0].startsWith(QLatin1String("--")))) {
        return Usage();
    }
    ob::mml::PlayerDocument doc;
    if (args.isEmpty()) {
        doc.readError = QStringLiteral("演奏するファイルが指定されていません");
    } else {
        doc = ob::mml::OpenPlayerDocument(args[0]);
    }

    ob::player::StartupHooks hooks;
    if (probing) {
        hooks.synthReady = [&probe] { probe.Mark("synth-ready"); };
        hooks.firstBlock = [&probe](bool toDevice) {
            probe.Mark(toDevice ? "first-block-to-device" : "first-block-rendered-no-device");
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        };
    }
    ob::QtFileDialogs dialogs;
    ob::player::PlayerWindow window(std::move(doc), dialogs, [hooks](const ob::mml::Score& score) {
        return ob::player::OpenLiveOutput(score, hooks);
    });
    window.show();
    // From here a close request is the close message of the window system, taken
    // the same way: the window's close stops the sound, and the last window closed
    // ends the run. The channel answers the requester when the process is gone.
    channel.SetHandler([&window] {
        QMetaObject::invokeMethod(
            &window,
            [&window] {
                if (QWindow* handle = window.windowHandle()) {
                    handle->close();
                } else {
                    window.close();
                }
            },
            Qt::QueuedConnection);
    });
    if (probing) {
        probe.Mark("window-shown");
    }
    const int status = QApplication::exec();
    // The window goes next; a request from now on waits for the end of the process.
    channel.SetHandler({});
    return status;
}
