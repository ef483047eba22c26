// From a click on the convert button to the first sound the user hears, measured
// from outside on the real application, its real player and a real sound server:
//   click_to_sound [--display :N] [--runtime DIR] [--configured] APP_FOLDER [RUNS]
//   click_to_sound [--display :N] [--runtime DIR] --preview APP_FOLDER [RUNS]
// With --preview, from the release that places a note to the first sound of the
// note preview instead: each run starts the application afresh, places a first
// note (the synthesizer loads then) and then a few more (the synthesizer runs).
// APP_FOLDER (the build's app-folder) is copied into a temporary folder, so that
// its settings and play file are written there. The application runs on a private
// Xvfb (or on the display given with --display, which must answer and should have no
// window manager, as the places clicked are those of an unframed window) with its
// runtime folder a private one (or DIR) and its sound going to a private PulseAudio
// daemon's null sink, whose monitor
// is recorded with arrival times on the steady clock. The mouse button is pressed
// and released through XTest from this process; the time is taken just before the
// release, which is what a push button acts on. The first recorded sample above the
// silence measured before the click is where the sound begins.
//
// Runs come in pairs: first with no player running, then at once again, so that the
// player of the first run (still playing, in a rest) has to be closed before the new
// one starts. The piece is a note and then rests, so that the old player is silent
// while it is replaced. Each run also notes when the old player's process ended and
// when the new one appeared, by polling /proc every millisecond, and when the
// player's window was mapped, from the X server's own notice. An application that
// keeps a standby player has one ready before each click (a standby is told from a
// player by its process name). With --configured, begin.ini names a copy of ORFA.EXE
// elsewhere, which is started as configured players are, never through a standby.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/pulse_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using ob::e2e::CellPoint;
using ob::e2e::Desktop;
using ob::e2e::kConvertButton;
using ob::e2e::kPlayerClass;
using ob::e2e::kScoreCaption;
using ob::e2e::kScoreClientHeight;
using ob::e2e::PreviousNotePoint;

// The process name of a standby player that waits, ready.
constexpr char kStandbyName[] = "orfa-standby";

// Columns after the note that hold a quarter rest each: four seconds of silence at
// the default tempo, longer than a run takes.
constexpr int kRestColumns = 8;

// Quiet this long before a click, so that the old player's note and reverb are over.
constexpr double kQuietBeforeClickS = 0.3;
constexpr int kSoundTimeoutMs = 5000;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

bool CopyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) {
                return false;
            }
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

QString ExeOf(pid_t pid) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", int(pid));
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
}

// The processes running one program, found in /proc. Processes already seen to run
// something else are not looked at again, so that a scan stays cheap enough to run
// every millisecond; `watch` (the application) is, since its spawned child runs it
// until the exec.
class ProgramFinder {
  public:
    ProgramFinder(QString program, QString watch)
        : m_program(std::move(program)), m_watch(std::move(watch)) {}

    // The players; the standbys waiting are left in standbys().
    QList<pid_t> Scan() {
        QList<pid_t> found;
        m_standbys.clear();
        DIR* proc = opendir("/proc");
        if (proc == nullptr) {
            return found;
        }
        while (dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || m_other.contains(pid_t(pid))) {
                continue;
            }
            const QString exe = ExeOf(pid_t(pid));
            if (exe == m_program) {
                (IsStandby(pid_t(pid)) ? m_standbys : found).append(pid_t(pid));
            } else if (!exe.isEmpty() && exe != m_watch) {
                m_other.insert(pid_t(pid));
            }
        }
        closedir(proc);
        return found;
    }

    const QList<pid_t>& standbys() const { return m_standbys; }

  private:
    static bool IsStandby(pid_t pid) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        return comm.open(QIODevice::ReadOnly) &&
               comm.readAll().trimmed() == QByteArrayView(kStandbyName);
    }

    QString m_program;
    QString m_watch;
    QSet<pid_t> m_other;
    QList<pid_t> m_standbys;
};

// The maps of top-level windows, as the X server notices them to a client that asks
// for the root's substructure: a window mapped after a moment is seen within the
// poll that follows it, whatever the tools that ask for windows cost.
class MapWatcher {
  public:
    explicit MapWatcher(const QString& display) {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    bool ok() const { return m_root != XCB_NONE; }

    // Forgets the maps noticed so far.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            std::free(event);
        }
    }
    // Whether a window was mapped since the last call.
    bool Mapped() {
        bool mapped = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
        }
        return mapped;
    }

  private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

// The mouse, pressed through the XTest extension of the display.
class XTestMouse {
  public:
    explicit XTestMouse(const QString& display) {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection) == 0) {
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        }
    }
    ~XTestMouse() { xcb_disconnect(m_connection); }
    XTestMouse(const XTestMouse&) = delete;
    XTestMouse& operator=(const XTestMouse&) = delete;

    bool ok() const { return m_root != XCB_NONE; }

    void MoveTo(QPoint p) {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                            std::int16_t(p.x()), std::int16_t(p.y()), 0);
        Sync();
    }
    void Press() {
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // Returns the moment just before the release was sent.
    Clock::time_point Release() {
        const Clock::time_point at = Clock::now();
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(m_connection);
        return at;
    }

  private:
    // A round trip: the server has acted on everything sent before it.
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

struct Run {
    bool replacing = false;
    double sound = -1;    // ms from the click to the first audible frame
    double spawned = -1;  // ms from the click to the new player's process
    double oldGone = -1;  // ms from the click to the end of the old player's process
    double mapped = -1;   // ms from the click to the map of the new player's window
    int threshold = 0;    // of 32767
};

// The loudest sample of the recording from `frame` on, of 32767.
int LoudestFrom(const ob::test::MonitorRecorder& recorder, qsizetype frame) {
    const auto* s = reinterpret_cast<const std::int16_t*>(recorder.raw().constData());
    int loudest = 0;
    for (qsizetype i = 2 * frame; i < 2 * recorder.frames(); ++i) {
        loudest = std::max(loudest, std::abs(int(s[i])));
    }
    return loudest;
}

// The first frame from `*scanned` on that is louder than `threshold` on either
// channel and arrived after `click`; `*scanned` moves on to it, or past the frames
// looked at, so that a later call goes on from there.
std::optional<qsizetype> FirstLoudFrame(const ob::test::MonitorRecorder& recorder,
                                        qsizetype* scanned, int threshold,
                                        Clock::time_point click) {
    const auto* s = reinterpret_cast<const std::int16_t*>(recorder.raw().constData());
    const qsizetype frames = recorder.frames();
    for (; *scanned < frames; ++*scanned) {
        if ((std::abs(int(s[2 * *scanned])) > threshold ||
             std::abs(int(s[2 * *scanned + 1])) > threshold) &&
            recorder.timeOfFrame(*scanned) > click) {
            return *scanned;
        }
    }
    return std::nullopt;
}

// Where the application runs; an empty member is a private one made for the run.
struct Place {
    QString display;
    QString runtime;
    bool configured = false;  // begin.ini names a copy of the player elsewhere
};

class Bench {
  public:
    explicit Bench(Place place) : m_place(std::move(place)) {}
    bool Start(const QString& appFolder, QString* error);
    std::optional<Run> Measure(bool replacing, QString* error);
    bool EndPlayers();
    void Finish();

    // The display, the sound server and a copy of the application folder.
    bool StartServers(const QString& appFolder, QString* error);
    // The application on them, up to its score window.
    bool StartApplication(QString* error);
    void EndApplication();
    // ms from the release that places a note in the cell to the first sound.
    std::optional<double> MeasureNote(int column, int line, QString* error);

  private:
    QPoint ConvertPoint();
    QPoint clientOrigin();
    // Waits for a stretch of silence as long as kQuietBeforeClickS before a click;
    // the level a sound must rise above.
    std::optional<int> WaitForQuiet(const ob::test::MonitorRecorder& recorder, QString* error);
    // ms from `click` to the first frame above `threshold`.
    std::optional<double> WaitForSound(ob::test::MonitorRecorder& recorder, Clock::time_point click,
                                       int threshold, QString* error);
    bool WaitForPlayerWindow();
    // With an application that keeps a standby, until one is ready.
    bool WaitForStandby(QString* error);

    Place m_place;
    QTemporaryDir m_work;
    ob::test::PrivateXServer m_x;
    ob::test::PrivatePulseServer m_pulse;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<XTestMouse> m_mouse;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<ProgramFinder> m_finder;
    std::unique_ptr<MapWatcher> m_maps;
    QString m_player;
    std::uint32_t m_score = 0;
    bool m_keepsStandby = false;
};

bool Bench::Start(const QString& appFolder, QString* error) {
    if (!StartServers(appFolder, error) || !StartApplication(error)) {
        return false;
    }
    const QPoint client = clientOrigin();
    // A quarter note on middle C, one on F, then quarter rests (the right button),
    // and the previous bar ending on middle C.
    bool clicked =
        m_desktop->Click(client + CellPoint(0, 4)) && m_desktop->Click(client + CellPoint(1, 7));
    for (int column = 2; column < 2 + kRestColumns; ++column) {
        clicked = clicked && m_desktop->Click(client + CellPoint(column, 10), 3);
    }
    clicked = clicked && m_desktop->Click(client + PreviousNotePoint(4));
    if (!clicked) {
        *error = QStringLiteral("xdotool cannot click");
        return false;
    }
    return true;
}

bool Bench::StartServers(const QString& appFolder, QString* error) {
    const QString folder = m_work.filePath(QStringLiteral("app"));
    const QString source = QFileInfo(appFolder).canonicalFilePath();
    if (source.isEmpty() || !QDir().mkpath(folder) || !CopyFolder(source, folder)) {
        *error = QStringLiteral("cannot copy %1").arg(appFolder);
        return false;
    }
    QFile::remove(folder + QStringLiteral("/begin.ini"));
    QFile::remove(folder + QStringLiteral("/tyoi.txt"));
    const QString program = folder + QStringLiteral("/orfa-beginner");
    m_player = folder + QStringLiteral("/ORFA.EXE");
    if (!QFileInfo(program).isExecutable() || !QFileInfo(m_player).isExecutable()) {
        *error = QStringLiteral("%1 lacks orfa-beginner or ORFA.EXE").arg(appFolder);
        return false;
    }
    if (m_place.configured) {
        // A player the user chose: the same program under another path, which the
        // application starts as it starts any configured player.
        const QString other = m_work.filePath(QStringLiteral("other"));
        const QString copy = other + QStringLiteral("/ORFA.EXE");
        QByteArray settings = QFile::encodeName(copy) + "\r\n120\r\n";
        for (int line = 3; line <= 13; ++line) {
            settings += "\r\n";
        }
        QFile ini(folder + QStringLiteral("/begin.ini"));
        if (!QDir().mkpath(other) || !QFile::copy(m_player, copy) ||
            !ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size()) {
            *error = QStringLiteral("cannot set up the configured player");
            return false;
        }
        m_player = copy;
    }
    m_finder = std::make_unique<ProgramFinder>(m_player, program);

    if (m_place.display.isEmpty()) {
        if (!m_x.Start(ob::test::PrivateXServer::Kind::Bare, m_work.path(), error)) {
            return false;
        }
        m_place.display = m_x.display();
    }
    if (!m_pulse.Start(m_work.path(), error)) {
        return false;
    }
    m_desktop = std::make_unique<Desktop>(m_place.display, false);
    m_mouse = std::make_unique<XTestMouse>(m_place.display);
    m_maps = std::make_unique<MapWatcher>(m_place.display);
    if (!m_mouse->ok() || !m_maps->ok()) {
        *error = QStringLiteral("no connection to %1").arg(m_place.display);
        return false;
    }
    return true;
}

bool Bench::StartApplication(QString* error) {
    const QString folder = m_work.filePath(QStringLiteral("app"));
    const QString program = folder + QStringLiteral("/orfa-beginner");
    QProcessEnvironment env = m_pulse.clientEnvironment();
    if (!ob::e2e::SetUpFreshUser(&env, m_work.path(), m_place.display, error)) {
        return false;
    }
    if (!m_place.runtime.isEmpty()) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_place.runtime);
    }
    m_app = ob::e2e::StartInHome(program, env, m_work.path(), error);
    if (!m_app) {
        return false;
    }
    m_score = ob::e2e::WaitForOneWindow(*m_desktop, *m_app, kScoreCaption.toString(), 30000);
    if (m_score == 0) {
        *error = QStringLiteral("the score window does not appear");
        return false;
    }
    if (!m_desktop->geometry(m_score)) {
        *error = QStringLiteral("the score window has no place");
        return false;
    }
    // The application's standby, if it keeps one, loads a little after its first frame.
    m_keepsStandby = ob::e2e::WaitFor(
        [&] {
            m_finder->Scan();
            return !m_finder->standbys().isEmpty();
        },
        5000);
    return true;
}

bool Bench::WaitForStandby(QString* error) {
    if (!m_keepsStandby || ob::e2e::WaitFor(
                               [&] {
                                   m_finder->Scan();
                                   return m_finder->standbys().size() == 1;
                               },
                               10000)) {
        return true;
    }
    *error = QStringLiteral("no standby got ready");
    return false;
}

void Bench::EndApplication() {
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        m_app->waitForFinished(5000);
    }
    m_app.reset();
}

QPoint Bench::clientOrigin() {
    return m_desktop->clientPoint(m_score, kScoreClientHeight).value_or(QPoint(-1, -1));
}

std::optional<int> Bench::WaitForQuiet(const ob::test::MonitorRecorder& recorder, QString* error) {
    const qsizetype quietFrames =
        qsizetype(kQuietBeforeClickS * ob::test::PrivatePulseServer::kSampleRate);
    QElapsedTimer waited;
    waited.start();
    int floor = 0;
    for (;;) {
        Pump(20);
        const qsizetype frames = recorder.frames();
        if (frames >= quietFrames) {
            floor = LoudestFrom(recorder, frames - quietFrames);
            if (floor < 8) {
                return std::max(8, 4 * floor);
            }
        }
        if (waited.elapsed() > 10000) {
            *error = QStringLiteral("no silence before the click (level %1)").arg(floor);
            return std::nullopt;
        }
    }
}

std::optional<double> Bench::WaitForSound(ob::test::MonitorRecorder& recorder,
                                          Clock::time_point click, int threshold, QString* error) {
    qsizetype scanned = 0;
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < kSoundTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (const std::optional<qsizetype> onset =
                FirstLoudFrame(recorder, &scanned, threshold, click)) {
            return Ms(recorder.timeOfFrame(*onset) - click);
        }
        QThread::usleep(500);
    }
    *error = QStringLiteral("no sound within %1 ms").arg(kSoundTimeoutMs);
    return std::nullopt;
}

std::optional<double> Bench::MeasureNote(int column, int line, QString* error) {
    const QPoint client = clientOrigin();
    if (client.x() < 0) {
        *error = QStringLiteral("the score window has gone");
        return std::nullopt;
    }
    m_mouse->MoveTo(client + CellPoint(column, line));
    ob::test::MonitorRecorder recorder(m_pulse);
    if (!recorder.Start(error)) {
        return std::nullopt;
    }
    const std::optional<int> threshold = WaitForQuiet(recorder, error);
    if (!threshold) {
        return std::nullopt;
    }
    m_mouse->Press();
    QThread::msleep(40);
    const Clock::time_point click = m_mouse->Release();
    const std::optional<double> sound = WaitForSound(recorder, click, *threshold, error);
    recorder.Stop();
    return sound;
}

QPoint Bench::ConvertPoint() {
    return m_desktop->clientPoint(m_score, kScoreClientHeight, kConvertButton)
        .value_or(QPoint(-1, -1));
}

bool Bench::WaitForPlayerWindow() {
    return ob::e2e::WaitFor(
        [&] { return !m_desktop->visibleWindowsOfClass(kPlayerClass).isEmpty(); }, 10000);
}

bool Bench::EndPlayers() {
    for (const pid_t pid : m_finder->Scan()) {
        ::kill(pid, SIGTERM);
    }
    return ob::e2e::WaitFor(
        [&] {
            return m_finder->Scan().isEmpty() &&
                   m_desktop->visibleWindowsOfClass(kPlayerClass).isEmpty();
        },
        10000);
}

std::optional<Run> Bench::Measure(bool replacing, QString* error) {
    Run run;
    run.replacing = replacing;
    if (!WaitForStandby(error)) {
        return std::nullopt;
    }
    const QList<pid_t> before = m_finder->Scan();
    if (replacing != !before.isEmpty()) {
        *error = QStringLiteral("%1 players run before the click").arg(before.size());
        return std::nullopt;
    }
    // The player's window opens over the score window on a screen without a
    // window manager; the user would bring the score window forward first.
    m_desktop->Raise(m_score);
    const QPoint convert = ConvertPoint();
    if (convert.x() < 0) {
        *error = QStringLiteral("the score window has gone");
        return std::nullopt;
    }
    m_mouse->MoveTo(convert);

    ob::test::MonitorRecorder recorder(m_pulse);
    if (!recorder.Start(error)) {
        return std::nullopt;
    }
    // In the replacing run the old player's note and its reverb have to be over.
    const std::optional<int> threshold = WaitForQuiet(recorder, error);
    if (!threshold) {
        return std::nullopt;
    }
    run.threshold = *threshold;

    m_mouse->Press();
    QThread::msleep(40);
    m_maps->Drain();
    const Clock::time_point click = m_mouse->Release();

    // Polls until the sound begins, noting the processes' ends and starts on the way.
    qsizetype scanned = 0;
    std::optional<qsizetype> onset;
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < kSoundTimeoutMs && (!onset || run.spawned < 0 || run.mapped < 0)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (run.mapped < 0 && m_maps->Mapped()) {
            run.mapped = Ms(Clock::now() - click);
        }
        const QList<pid_t> now = m_finder->Scan();
        const double at = Ms(Clock::now() - click);
        if (run.oldGone < 0 && replacing &&
            std::none_of(before.begin(), before.end(), [&](pid_t p) { return now.contains(p); })) {
            run.oldGone = at;
        }
        // A standby handed the file becomes a player: a process new among the players.
        if (run.spawned < 0 &&
            std::any_of(now.begin(), now.end(), [&](pid_t p) { return !before.contains(p); })) {
            run.spawned = at;
        }
        if (!onset) {
            onset = FirstLoudFrame(recorder, &scanned, run.threshold, click);
        }
        QThread::usleep(500);
    }
    recorder.Stop();
    if (!onset) {
        *error = QStringLiteral("no sound within %1 ms").arg(kSoundTimeoutMs);
        return std::nullopt;
    }
    run.sound = Ms(recorder.timeOfFrame(*onset) - click);
    if (!WaitForPlayerWindow()) {
        *error = QStringLiteral("no player window");
        return std::nullopt;
    }
    return run;
}

void Bench::Finish() {
    EndPlayers();
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        m_app->waitForFinished(5000);
    }
}

// Fresh starts of the application, each with a first note and kLaterNotes more.
int RunPreview(Place place, const QString& appFolder, int runs) {
    constexpr int kLaterNotes = 5;
    Bench bench(std::move(place));
    QString error;
    if (!bench.StartServers(appFolder, &error)) {
        std::fprintf(stderr, "click_to_sound: %s\n", qPrintable(error));
        bench.Finish();
        return 1;
    }
    std::vector<double> first;
    std::vector<double> later;
    int failures = 0;
    for (int run = 1; run <= runs && failures < runs; ++run) {
        if (!bench.StartApplication(&error)) {
            std::fprintf(stderr, "click_to_sound: run %d: %s\n", run, qPrintable(error));
            ++failures;
            bench.EndApplication();
            continue;
        }
        for (int note = 0; note <= kLaterNotes; ++note) {
            // Notes on lines 4 to 9 (middle C up to A), one column apart.
            const std::optional<double> ms = bench.MeasureNote(note, 4 + note, &error);
            if (!ms) {
                std::fprintf(stderr, "click_to_sound: run %d note %d: %s\n", run, note + 1,
                             qPrintable(error));
                ++failures;
                break;
            }
            std::printf("run %2d note %d %-5s sound %7.1f ms\n", run, note + 1,
                        note == 0 ? "first" : "later", *ms);
            std::fflush(stdout);
            (note == 0 ? first : later).push_back(*ms);
        }
        bench.EndApplication();
    }
    bench.Finish();
    const auto summary = [](const char* what, std::vector<double> v) {
        if (v.empty()) {
            return;
        }
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        std::printf("  %-34s %4zu %8.1f %8.1f %8.1f\n", what, n, v.front(), median, v.back());
    };
    std::printf("Note placed to its first audible sample, ms after the button's release:\n");
    std::printf("  %-34s %4s %8s %8s %8s\n", "note", "runs", "min", "median", "max");
    summary("first note (synthesizer loads)", first);
    summary("later notes", later);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption preview(QStringLiteral("preview"));
    const QCommandLineOption display(QStringLiteral("display"), QString(), QStringLiteral(":N"));
    const QCommandLineOption runtime(QStringLiteral("runtime"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption configured(QStringLiteral("configured"));
    parser.addOptions({preview, display, runtime, configured});
    const QStringList arguments =
        parser.parse(app.arguments()) ? parser.positionalArguments() : QStringList();
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fprintf(stderr,
                     "usage: click_to_sound [--display :N] [--runtime DIR] [--preview | "
                     "--configured] APP_FOLDER [RUNS]\n");
        return 2;
    }
    Place place{parser.value(display), parser.value(runtime), parser.isSet(configured)};
    if (!place.runtime.isEmpty()) {
        place.runtime = QFileInfo(place.runtime).absoluteFilePath();
        if (!QFileInfo(place.runtime).isDir() || !QFileInfo(place.runtime).isWritable()) {
            std::fprintf(stderr, "click_to_sound: %s is not a folder this user can write in\n",
                         qPrintable(place.runtime));
            return 2;
        }
    }
    const QString appFolder = arguments.at(0);
    const int runs = arguments.size() == 2 ? std::max(1, arguments.at(1).toInt()) : 15;
    if (parser.isSet(preview)) {
        return RunPreview(std::move(place), appFolder, runs);
    }
    Bench bench(std::move(place));
    QString error;
    if (!bench.Start(appFolder, &error)) {
        std::fprintf(stderr, "click_to_sound: %s\n", qPrintable(error));
        bench.Finish();
        return 1;
    }
    // Pairs of runs: no player, then the one just started to replace.
    std::vector<Run> results;
    int failures = 0;
    for (int pair = 0; pair < runs && failures < runs; ++pair) {
        if (!bench.EndPlayers()) {
            std::fprintf(stderr, "click_to_sound: a player does not end\n");
            break;
        }
        for (const bool replacing : {false, true}) {
            const std::optional<Run> run = bench.Measure(replacing, &error);
            if (!run) {
                std::fprintf(stderr, "click_to_sound: run %d (%s): %s\n", pair + 1,
                             replacing ? "replacing" : "no player", qPrintable(error));
                ++failures;
                break;
            }
            std::printf(
                "run %2d %-10s sound %7.1f ms  new player %7.1f ms  window %7.1f ms"
                "  old ended %7.1f ms  (threshold %d)\n",
                pair + 1, replacing ? "replacing" : "no-player", run->sound, run->spawned,
                run->mapped, run->oldGone, run->threshold);
            std::fflush(stdout);
            results.push_back(*run);
        }
    }
    bench.Finish();

    const auto summary = [&](bool replacing, const char* what, double Run::*field) {
        std::vector<double> v;
        for (const Run& r : results) {
            if (r.replacing == replacing && r.*field >= 0) {
                v.push_back(r.*field);
            }
        }
        if (v.empty()) {
            return;
        }
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        std::printf("  %-10s %-34s %4zu %8.1f %8.1f %8.1f\n", replacing ? "replacing" : "no-player",
                    what, n, v.front(), median, v.back());
    };
    std::printf("Click to sound, ms after the button's release:\n");
    std::printf("  %-10s %-34s %4s %8s %8s %8s\n", "case", "to", "runs", "min", "median", "max");
    for (const bool replacing : {false, true}) {
        summary(replacing, "first audible sample", &Run::sound);
        summary(replacing, "new player process exists", &Run::spawned);
        summary(replacing, "player window mapped", &Run::mapped);
        summary(replacing, "old player process ended", &Run::oldGone);
    }
    return failures == 0 ? 0 : 1;
}
