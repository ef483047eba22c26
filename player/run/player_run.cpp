#include "player/run/player_run.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kit/japanese_texts.h"
#include "kit/qt_dialogs.h"
#include "kit/window_placement.h"
#include "platform/close_channel.h"
#include "platform/process_name.h"
#include "platform/standby_link.h"
#include "platform/window_places.h"
#include "player/exporting/midi_file.h"
#include "player/exporting/render_wav.h"
#include "player/mml/play_file_reader.h"
#include "player/run/window_system_sync.h"
#include "player/window/player_window.h"

namespace ob::player::run {

namespace {

void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void PrintProblems(const mml::Score& score) {
    for (const mml::Problem& p : score.problems) {
        PrintError(mml::FormatProblem(p));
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
    const mml::PlayerDocument doc = mml::OpenPlayerDocument(args[3]);
    if (!doc.readError.isEmpty()) {
        PrintError(doc.readError);
        return 1;
    }
    PrintProblems(doc.score);
    const FileResult written = args[1] == QLatin1String("--render")
                                   ? exporting::RenderToWav(doc.score, args[2])
                                   : exporting::WriteMidiFile(doc.score, args[2]);
    if (!written.ok()) {
        PrintError(written.error);
        return 1;
    }
    return 0;
}

bool HasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// Qt ends the process with abort() when no platform plugin can reach its display
// (a DISPLAY where no X server runs, a WAYLAND_DISPLAY of a compositor that has
// gone), after a few lines of its own. While the application object is made, its
// messages are held back here and a fatal one ends the run with the player's own
// line instead, its close channel withdrawn; the held ones are passed on once Qt
// has its display.
class DisplayFailureGuard {
  public:
    // `channel` is null for a standby, which has none yet.
    explicit DisplayFailureGuard(CloseChannel* channel) {
        s_channel = channel;
        s_held.clear();
        m_previous = qInstallMessageHandler(&DisplayFailureGuard::Handle);
    }
    ~DisplayFailureGuard() {
        qInstallMessageHandler(m_previous);
        for (const auto& [type, text] : std::exchange(s_held, {})) {
            qt_message_output(type, QMessageLogContext(), text);
        }
        s_channel = nullptr;
    }
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;

  private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtFatalMsg) {
            s_held.push_back({type, text});
            return;
        }
        const QString display = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                                    ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                    : qEnvironmentVariable("DISPLAY");
        PrintError(
            QStringLiteral("画面（%1）に接続できないため、ウィンドウを開けません").arg(display));
        if (s_channel != nullptr) {
            s_channel->Withdraw();
        }
        std::fflush(nullptr);
        std::_Exit(1);
    }

    static inline CloseChannel* s_channel = nullptr;
    static inline std::vector<std::pair<QtMsgType, QString>> s_held;
    QtMessageHandler m_previous = nullptr;
};

// How long the end of a run waits for its sound: a start still under way, time for a
// SoundFont load that is nearly done, and the device that the window let go. Well
// inside the 2 s that a close request gives the whole close.
constexpr std::chrono::milliseconds kSoundEndWait{1000};

// The sound of the piece, opened on a thread of its own while the rest of the
// program starts. The window takes it over.
class SoundStart {
  public:
    // `open` makes the output: the whole of it, or the fast half on a prepared sound.
    template <class Open>
    explicit SoundStart(Open open) {
        m_thread = std::thread([this, open = std::move(open)]() mutable {
            m_promise.set_value(open());
            m_ended.set_value();
        });
    }
    SoundStart(const mml::Score& score, audio::LiveOutputOptions options)
        : SoundStart([score, options = std::move(options)] {
              return audio::OpenLiveOutput(score, options);
          }) {}
    ~SoundStart() { m_thread.join(); }
    SoundStart(const SoundStart&) = delete;
    SoundStart& operator=(const SoundStart&) = delete;

    // Waits until the output is open, or known to be missing. Once only.
    audio::LiveOutputResult Take() { return m_future.get(); }

    // Whether the thread is done with the synthesizer and the sound libraries, waiting
    // for it at most `wait`.
    bool endsWithin(std::chrono::milliseconds wait) const {
        return m_endedFuture.wait_for(wait) == std::future_status::ready;
    }

  private:
    std::promise<audio::LiveOutputResult> m_promise;
    std::future<audio::LiveOutputResult> m_future = m_promise.get_future();
    std::promise<void> m_ended;
    std::future<void> m_endedFuture = m_ended.get_future();
    std::thread m_thread;
};

// The window opens beside the windows of the program that started it (the
// score window, the editor) where the screen has room for it, smaller if it
// must, and otherwise where the window manager puts it. Its frame is taken to
// be as wide as theirs.
void PlaceBesideStarter(QWidget& window) {
    const std::vector<WindowPlace> starter = StarterWindowPlaces();
    if (starter.empty()) {
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(starter.front().frame.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    // The window system counts device pixels, Qt's screens and windows logical ones.
    const qreal ratio = screen->devicePixelRatio();
    auto logical = [ratio](const QRect& r) {
        return QRect((QPointF(r.topLeft()) / ratio).toPoint(), (QSizeF(r.size()) / ratio).toSize());
    };
    std::vector<QRect> avoid;
    for (const WindowPlace& place : starter) {
        avoid.push_back(logical(place.frame));
    }
    const QSize border =
        logical(starter.front().frame).size() - logical(starter.front().client).size();
    const std::optional<QRect> frame =
        PlaceAwayFrom(screen->availableGeometry(), window.size() + border,
                      window.minimumSizeHint().expandedTo(window.minimumSize()) + border, avoid);
    if (frame) {
        window.move(frame->topLeft());
        window.resize(frame->size() - border);
    }
}

// From the window's show to the end of the run, for both ways of starting.
int ShowAndRun(CloseChannel& channel, mml::PlayerDocument doc, SoundStart& sound,
               const PlayerRunOptions& options) {
    QtFileDialogs dialogs;
    window::PlayerWindow window(std::move(doc), dialogs,
                                [&sound](const mml::Score&) { return sound.Take(); });
    if (options.beforeShow) {
        options.beforeShow(window);
    }
    PlaceBesideStarter(window);
    window.show();
    // From here a close request is the close message of the window system, taken
    // the same way: the window's close stops the sound, and the last window closed
    // ends the run. The window is off the screen before the answer, so that the
    // requester, going on at the answer, finds nothing of this player left while
    // the rest of it ends.
    channel.SetHandler([&window, &channel] {
        QMetaObject::invokeMethod(
            &window,
            [&window, &channel] {
                if (QWindow* handle = window.windowHandle()) {
                    handle->close();
                    handle->destroy();
                } else {
                    window.close();
                }
                SyncWithWindowSystem();
                channel.Answer();
            },
            Qt::QueuedConnection);
    });
    const int status = QApplication::exec();
    // The window goes next; a request from now on waits for the end of the process.
    channel.SetHandler({});
    const auto soundDeadline = std::chrono::steady_clock::now() + kSoundEndWait;
    const auto soundWaitLeft = [soundDeadline] {
        return std::max(std::chrono::milliseconds::zero(),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            soundDeadline - std::chrono::steady_clock::now()));
    };
    if (!sound.endsWithin(soundWaitLeft()) || !window.soundEndsWithin(soundWaitLeft())) {
        // The sound start is still opening the device, or the device the window let
        // go is still closing: a sound server that took the connection and does not
        // answer holds the one in libpulse's wait, and then the ALSA pulse plugin's,
        // for the best part of a minute, and the other in its write for as long as
        // the server hangs, and nothing cancels either there. The window has closed
        // and stopped whatever sound it had, and nothing is left to write, so the
        // process ends here, and the threads with it. Not by returning: the window's
        // and the sound start's destructors would wait for those threads, and exit()
        // would run the static and library destructors under them while they are
        // inside libpulse and FluidSynth.
        channel.Withdraw();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

// Until the first close request a player ends at once: the sound, if it has
// started, ends with the process, and nothing is being written.
void EndAtOnce(CloseChannel& channel) {
    channel.Withdraw();
    std::_Exit(0);
}

bool IsSocket(int descriptor) {
    struct stat facts {};
    return ::fstat(descriptor, &facts) == 0 && S_ISSOCK(facts.st_mode);
}

// ORFA.EXE --standby, started by the application with the link as descriptor 3:
// everything a start needs is loaded, and then the run waits, with no window
// shown, no sound and no time taken, for the play file the link brings. With the
// file it becomes an ordinary player; with the link's end it ends.
int RunStandby(int argc, char* argv[], const PlayerRunOptions& options) {
    if (!IsSocket(kStandbyLinkDescriptor)) {
        return Usage();
    }
    StandbyLink link(kStandbyLinkDescriptor);
    if (!HasDisplay()) {
        PrintError(QStringLiteral("画面（DISPLAY）がないため、ウィンドウを開けません"));
        return 1;
    }
    // The SoundFont loads beside Qt, below the player that may have just started.
    audio::LiveOutputOptions loadOptions = options.sound;
    loadOptions.loadBelowOthers = true;
    std::future<audio::PreparedSoundResult> preparing = std::async(
        std::launch::async,
        [loadOptions = std::move(loadOptions)] { return audio::PrepareSound(loadOptions); });

    QCoreApplication::setApplicationName(QStringLiteral("CN_ORFA"));
    std::optional<DisplayFailureGuard> displayGuard(std::in_place, nullptr);
    QApplication app(argc, argv);
    displayGuard.reset();
    UseJapaneseTexts();
    {
        // A window built and let go unshown loads the style, the fonts and the
        // window's own code, so that the real one is quick to build.
        QtFileDialogs dialogs;
        window::PlayerWindow warm(mml::PlayerDocument{}, dialogs,
                                  [](const mml::Score&) { return audio::LiveOutputResult{}; });
        warm.ensurePolished();
        warm.adjustSize();
    }
    audio::PreparedSoundResult prepared = preparing.get();
    if (!link.Send(StandbyReadyLine())) {
        return 0;
    }
    NameThisProcess(kStandbyProcessName);

    std::optional<QString> playFile;
    QSocketNotifier readable(link.descriptor(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &app, [&] {
        while (const std::optional<QByteArray> line =
                   link.ReadLine(std::chrono::milliseconds::zero())) {
            playFile = StandbyPlayFile(*line);
            if (playFile) {
                readable.setEnabled(false);
                QCoreApplication::exit(0);
                return;
            }
        }
        if (link.ended()) {
            // The application has ended: nothing of this run is anyone's.
            std::fflush(nullptr);
            std::_Exit(0);
        }
    });
    QApplication::exec();
    if (!playFile) {
        return 0;
    }
    NameThisProcess(kPlayerProcessName);

    // The answer comes as soon as the close step can reach this player: the file is
    // its own from then on, and a file that cannot be read is shown as any start shows it.
    CloseChannel channel(CloseChannelFolder(), QStringLiteral("CN_ORFA"),
                         [&channel] { EndAtOnce(channel); });
    link.Send(kStandbyPlayingLine);
    mml::PlayerDocument doc = mml::OpenPlayerDocument(*playFile);
    audio::LiveOutputOptions soundOptions = options.sound;
    soundOptions.playAtOnce = true;
    SoundStart sound([prepared = std::move(prepared), score = doc.score,
                      soundOptions = std::move(soundOptions)]() mutable {
        if (!prepared.sound) {
            audio::LiveOutputResult none;
            none.error = prepared.error;
            return none;
        }
        return audio::StartPreparedSound(std::move(prepared.sound), score, soundOptions);
    });
    return ShowAndRun(channel, std::move(doc), sound, options);
}

}  // namespace

int RunPlayer(int argc, char* argv[], const PlayerRunOptions& options) {
    audio::QuietFluidSynthLog(options.verboseLog);
    if (argc >= 2 &&
        (std::strcmp(argv[1], "--render") == 0 || std::strcmp(argv[1], "--midi") == 0)) {
        return Export(argc, argv);
    }
    if (argc == 2 && std::strcmp(argv[1], kStandbyArgument) == 0) {
        return RunStandby(argc, argv, options);
    }
    // Opened first, so that the application reaches this player before it has a
    // window, or a display connection, and while the file and the sound font load.
    CloseChannel channel(CloseChannelFolder(), QStringLiteral("CN_ORFA"),
                         [&channel] { EndAtOnce(channel); });
    if (!HasDisplay()) {
        PrintError(QStringLiteral("画面（DISPLAY）がないため、ウィンドウを開けません"));
        return 1;
    }
    // The usual start, with one file and nothing else: the file is read and its
    // sound loads and starts before Qt and the window, which take longer. Qt's own
    // options all begin with "-", so the one argument is the file for Qt as well.
    std::optional<mml::PlayerDocument> early;
    std::optional<SoundStart> sound;
    if (argc == 2 && argv[1][0] != '-') {
        early = mml::OpenPlayerDocument(QString::fromLocal8Bit(argv[1]));
        audio::LiveOutputOptions soundOptions = options.sound;
        // Playing from its first block, before the window can ask for it.
        soundOptions.playAtOnce = true;
        sound.emplace(early->score, std::move(soundOptions));
    }

    // Qt takes the application name as the class part of WM_CLASS, which is how
    // the application finds this window to close it.
    QCoreApplication::setApplicationName(QStringLiteral("CN_ORFA"));
    std::optional<DisplayFailureGuard> displayGuard(std::in_place, &channel);
    QApplication app(argc, argv);
    displayGuard.reset();
    UseJapaneseTexts();

    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() > 1 || (!args.isEmpty() && args[0].startsWith(QLatin1String("--")))) {
        return Usage();
    }
    mml::PlayerDocument doc;
    if (early) {
        doc = std::move(*early);
    } else if (args.isEmpty()) {
        doc.readError = QStringLiteral("演奏するファイルが指定されていません");
    } else {
        doc = mml::OpenPlayerDocument(args[0]);
    }

    if (!sound) {
        sound.emplace(doc.score, options.sound);
    }
    return ShowAndRun(channel, std::move(doc), *sound, options);
}

}  // namespace ob::player::run
