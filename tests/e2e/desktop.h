#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>

#include "tests/launch/x_server.h"

namespace ob::e2e {

// A user at an X display, by way of xdotool, xwininfo and xclip: the windows on
// the screen, the pointer, the keyboard and the clipboard. Every call is bounded.
class Desktop {
  public:
    // `managed`: a window manager frames the windows and decides which one is on top.
    Desktop(QString display, bool managed) : m_display(std::move(display)), m_managed(managed) {}

    const QString& display() const { return m_display; }

    // Runs a tool on the display; nullopt when it did not finish in time or
    // could not start. `exitCode` receives the tool's status.
    std::optional<QString> Run(const QString& program, const QStringList& arguments,
                               int* exitCode = nullptr, int timeoutMs = 10000) const;

    // xdotool search with these options: the windows it found, none on no match.
    QList<std::uint32_t> Search(const QStringList& options) const;
    QList<std::uint32_t> visibleWindowsOfClass(const QString& windowClass) const;
    QList<std::uint32_t> visibleWindowsOfProcess(qint64 pid) const;
    // The mapped top-level windows of `pid` whose name is exactly `name`.
    QList<std::uint32_t> visibleWindowsNamed(qint64 pid, const QString& name) const;
    bool isVisible(std::uint32_t window) const;

    // The window's place on the screen, outside any frame a window manager adds.
    std::optional<QRect> geometry(std::uint32_t window) const;
    QString name(std::uint32_t window) const;
    qint64 pid(std::uint32_t window) const;
    // The screen point of `client` in the window's client area, which lies at the
    // window's bottom (under its menu bar) and is `clientHeight` pixels high;
    // nullopt when the window has no place.
    std::optional<QPoint> clientPoint(std::uint32_t window, int clientHeight,
                                      QPoint client = {}) const;
    bool ClickInClient(std::uint32_t window, int clientHeight, QPoint client, int button = 1) const;

    // The pointer moves to `point` (screen pixels) and the button (1 left, 2
    // middle, 3 right) is pressed and released there.
    bool Click(QPoint point, int button = 1) const;
    bool MovePointer(QPoint point) const;
    // Types ASCII text into the window that has the keyboard focus.
    bool Type(const QString& text) const;
    // Presses keys such as "Return" or "ctrl+a".
    bool Key(const QString& keys) const;
    // Brings the window to the top of the stack (and, under a window manager, to the front).
    bool Raise(std::uint32_t window) const;
    // Gives `window` the keyboard focus and waits until the server says it has it.
    bool Focus(std::uint32_t window) const;

    // The clipboard's text as UTF-8; nullopt while no one offers one.
    std::optional<QString> clipboardText() const;

    // The window manager's close: a WM_DELETE_WINDOW message of the WM_PROTOCOLS kind.
    bool SendDeleteWindow(std::uint32_t window) const;

  private:
    bool WaitForFocus(std::uint32_t window) const;

    QString m_display;
    bool m_managed = false;
};

// Polls `condition` (processing events between tries) until it holds or
// `timeoutMs` have passed.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs) {
    return test::WaitProcessingEvents(condition, timeoutMs);
}

// Waits until `process` shows exactly one window named `name` and returns it; 0 when
// none came within `timeoutMs` or the process ended first.
inline std::uint32_t WaitForOneWindow(const Desktop& desktop, const QProcess& process,
                                      const QString& name, int timeoutMs) {
    QList<std::uint32_t> found;
    WaitFor(
        [&] {
            found = desktop.visibleWindowsNamed(process.processId(), name);
            return found.size() == 1 || process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found.size() == 1 ? found.first() : 0;
}

// The title of every message box of the application.
constexpr QStringView kMessageTitle = u"Orfaﾋﾞｷﾞﾅｰ";

// Waits for the application's one message box and answers いいえ (Alt+N); false
// when no box came within `timeoutMs`.
inline bool AnswerNo(const Desktop& desktop, const QProcess& process, int timeoutMs) {
    const std::uint32_t box =
        WaitForOneWindow(desktop, process, kMessageTitle.toString(), timeoutMs);
    return box != 0 && desktop.Focus(box) && desktop.Key(QStringLiteral("alt+n"));
}

using test::ProcessRunsProgram;

// Ends the processes still running `program` among those that show a window of
// class `windowClass` and those of `pids`. The application's players outlive it
// by design; a test ends the ones it made.
void EndProgramProcesses(const Desktop& desktop, const QString& windowClass, const QString& program,
                         const QList<qint64>& pids = {});

// Adds to `environment` what a program needs to run as a fresh user at
// `display`, with every file of that user inside `work`: the home work/home
// with XDG_CONFIG_HOME under it, a private XDG_RUNTIME_DIR work/runtime, Qt's
// X11 platform by DISPLAY alone. Makes the folders.
bool SetUpFreshUser(QProcessEnvironment* environment, const QString& work, const QString& display,
                    QString* error);

// Starts `program` with `environment` and `arguments` in work/home, its output
// added to work/app.log; nullptr (and `error`) when it did not start.
std::unique_ptr<QProcess> StartInHome(const QString& program,
                                      const QProcessEnvironment& environment, const QString& work,
                                      QString* error, const QStringList& arguments = {});

// Another user of the machine, for a program run as that user.
struct MachineUser {
    unsigned uid = 0;
    unsigned gid = 0;
};

// Starts `program` with `arguments` and `environment` in `folder`, its output added
// to `log`; as `user` when one is given (by way of setpriv, with no supplementary
// groups; the tests run as root, who may become anyone). nullptr (and `error`) when
// it did not start.
std::unique_ptr<QProcess> StartProgram(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment,
                                       const QString& folder, const QString& log, QString* error,
                                       std::optional<MachineUser> user = std::nullopt);

// Gives `path` and everything under it to `user`; false when any of it stays another's.
bool GiveToUser(const QString& path, MachineUser user);

// Ends the program `StartInHome` started, if it still runs, and resets `app`;
// when the current test failed, shows the program's output from work/app.log.
void EndStartedProgram(std::unique_ptr<QProcess>& app, const QString& work);

// EndStartedProgram, then the players of the application installed in
// `appFolder` (and those of `players`) still showing at `desktop`: players the
// application started outlive it by design, and these are the test's to end.
void EndApplicationAndPlayers(std::unique_ptr<QProcess>& app, const QString& work,
                              const Desktop* desktop, const QString& appFolder,
                              const QList<qint64>& players = {});

// Servers of a test's own, one of each kind of desktop a user has: a bare one,
// and one run by a window manager that frames, places and focuses the windows.
// The shared test display has other tests' windows on it; clicks must land on
// the test's application alone.
class TwoDesktops {
  public:
    bool Start(QString* error, QSize screen = QSize(800, 600));
    // A user at the one or the other.
    std::unique_ptr<Desktop> Open(bool managed) const;

  private:
    test::PrivateXServer m_bare;
    test::PrivateXServer m_managed;
};

// The first of `tools` that is not on the PATH; empty when all of them are.
QString MissingTool(const QStringList& tools);

}  // namespace ob::e2e
