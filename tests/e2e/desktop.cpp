/*
 * Drives an X desktop from outside for end-to-end tests and starts and ends the programs shown on
 * it. Most Desktop methods build a command line for xdotool, xwininfo or xclip and hand it to Run,
 * which points the tool at m_display; SendDeleteWindow speaks to the X server itself through xcb.
 * A query that fails gives an empty value instead of stopping the test, so it can be asked again.
 * SetUpFreshUser comes before StartInHome, which runs in the home folder it makes, and
 * EndApplicationAndPlayers closes the run.
 */
#include "tests/e2e/desktop.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>

#include "tests/e2e/score_window_places.h"

namespace ob::e2e {
namespace {

// The 0 in the request means "create the atom if it does not exist", so a name new to the server
// still gets one. Without a reply the result is XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply) {
        atom = reply->atom;
    }
    // xcb leaves the reply to the caller, to be released with free(), which accepts a null
    // pointer.
    std::free(reply);
    return atom;
}

}  // namespace

// An empty optional means that the tool did not start or ran out of time. A tool that ended with
// an error still returns its output, so a caller who cares must look at exitCode.
std::optional<QString> Desktop::Run(const QString& program, const QStringList& arguments,
                                    int* exitCode, int timeoutMs) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    // A tool that reads its input meets the end at once instead of waiting for a terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        return std::nullopt;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // kill() only sends the signal; the wait lets the process end before the QProcess is
        // destroyed.
        process.waitForFinished(2000);
        return std::nullopt;
    }
    // After a crash exitCode() means nothing, so -1 stands for it. On the early returns above the
    // variable is not touched, which is why callers start it at -1.
    if (exitCode) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The exit status is not asked for: finding no window and failing to search both give an empty
// list.
QList<std::uint32_t> Desktop::Search(const QStringList& options) const {
    QList<std::uint32_t> windows;
    const std::optional<QString> found =
        Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + options);
    if (!found) {
        return windows;
    }
    for (const QString& line : found->split(u'\n', Qt::SkipEmptyParts)) {
        // A line that is not a plain decimal number is passed over.
        bool ok = false;
        const std::uint32_t window = line.trimmed().toUInt(&ok);
        if (ok) {
            windows.append(window);
        }
    }
    return windows;
}

// xdotool reads the class as a regular expression. The anchors keep "Foo" from also matching
// "FooBar".
QList<std::uint32_t> Desktop::visibleWindowsOfClass(const QString& windowClass) const {
    return Search(
        {QStringLiteral("--onlyvisible"), QStringLiteral("--class"), u'^' + windowClass + u'$'});
}

QList<std::uint32_t> Desktop::visibleWindowsOfProcess(qint64 pid) const {
    return Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
}

QList<std::uint32_t> Desktop::visibleWindowsNamed(qint64 pid, const QString& name) const {
    QList<std::uint32_t> named;
    for (const std::uint32_t window : visibleWindowsOfProcess(pid)) {
        // `this->` is needed because the parameter hides the method. Each window costs one more
        // run of xdotool, and the names must be equal, not just alike.
        if (this->name(window) == name) {
            named.append(window);
        }
    }
    return named;
}

bool Desktop::isVisible(std::uint32_t window) const {
    const std::optional<QString> info =
        Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    // IsViewable means that the window and all its ancestors are mapped. For a window that is gone
    // the text is missing, and the answer is false.
    return info && info->contains(QLatin1String("Map State: IsViewable"));
}

std::optional<QRect> Desktop::geometry(std::uint32_t window) const {
    int status = -1;
    const std::optional<QString> info =
        Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &status);
    if (!info || status != 0) {
        return std::nullopt;
    }
    // A key that never turns up leaves its -1, so a missing width or height is caught below.
    int values[4] = {-1, -1, -1, -1};
    static const char* const kKeys[4] = {
        "Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
    for (const QString& line : info->split(u'\n')) {
        const QString trimmed = line.trimmed();
        for (int k = 0; k < 4; ++k) {
            // The key must begin the line: "Width: 640" sets values[2] to 640, while "Border
            // width: 0" matches nothing.
            if (trimmed.startsWith(QLatin1String(kKeys[k]))) {
                values[k] = trimmed.mid(int(std::strlen(kKeys[k]))).trimmed().toInt();
            }
        }
    }
    // Only the size is judged. A negative X or Y is valid for a window that reaches past the left
    // or top edge.
    if (values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

QString Desktop::name(std::uint32_t window) const {
    const std::optional<QString> name =
        Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)});
    // Only the line end added by xdotool is cut, so spaces at the end of a title survive for an
    // exact comparison.
    return name ? name->chopped(name->endsWith(u'\n') ? 1 : 0) : QString();
}

qint64 Desktop::pid(std::uint32_t window) const {
    const std::optional<QString> pid =
        Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), QString::number(window)});
    // 0 means unknown: the tool did not run to its end, or its output was not a number.
    return pid ? pid->trimmed().toLongLong() : 0;
}

// The client area is taken to fill the bottom of the window, with anything extra, such as a menu
// bar, above it. For a window at (100, 50) of height 460 and a clientHeight of 400, it starts at y
// = 50 + 460 - 400 = 110, so client point (10, 20) is (110, 130) on the screen.
std::optional<QPoint> Desktop::clientPoint(std::uint32_t window, int clientHeight,
                                           QPoint client) const {
    const std::optional<QRect> rect = geometry(window);
    if (!rect) {
        return std::nullopt;
    }
    return QPoint(rect->x(), rect->y() + rect->height() - clientHeight) + client;
}

bool Desktop::ClickInClient(std::uint32_t window, int clientHeight, QPoint client,
                            int button) const {
    const std::optional<QPoint> point = clientPoint(window, clientHeight, client);
    return point && Click(*point, button);
}

// The point is in screen coordinates. Moving and clicking go into one xdotool command, which
// carries them out in order; && makes sure that Run has filled `status` before it is read.
bool Desktop::Click(QPoint point, int button) const {
    int status = -1;
    return Run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                QStringLiteral("click"), QString::number(button)},
               &status) &&
           status == 0;
}

bool Desktop::MovePointer(QPoint point) const {
    int status = -1;
    return Run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(point.x()),
                QString::number(point.y())},
               &status) &&
           status == 0;
}

// With 8 ms between keys a text of 1000 characters takes at least 8 seconds, hence the longer
// limit of 30 seconds.
bool Desktop::Type(const QString& text) const {
    int status = -1;
    return Run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), text},
               &status, 30000) &&
           status == 0;
}

// Spaces separate the strokes: "ctrl+a Delete" is sent as two, one after the other.
bool Desktop::Key(const QString& keys) const {
    int status = -1;
    return Run(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key")} + keys.split(u' ', Qt::SkipEmptyParts),
               &status) &&
           status == 0;
}

bool Desktop::Raise(std::uint32_t window) const {
    int status = -1;
    // Activating a window is a request to a window manager. On a bare server nobody would answer
    // it, so the window is raised directly.
    if (!m_managed) {
        return Run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowraise"), QString::number(window)}, &status) &&
               status == 0;
    }
    // Raising a framed client would only raise it inside its frame: the window
    // manager is asked to activate it, which raises the frame.
    Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window)});
    // The outcome of the command above is not used; the focus arriving at the window is what
    // counts.
    return WaitForFocus(window);
}

// The focus may change some time after the command ends, so success is judged by asking for it
// until it is there.
bool Desktop::Focus(std::uint32_t window) const {
    Run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
    return WaitForFocus(window);
}

bool Desktop::WaitForFocus(std::uint32_t window) const {
    return WaitFor(
        [&] {
            // Asked anew at each try. An answer that is not a number becomes 0, which is no
            // window's id.
            const std::optional<QString> focused =
                Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
            return focused && focused->trimmed().toUInt() == window;
        },
        5000);
}

std::optional<QString> Desktop::clipboardText() const {
    int status = -1;
    const std::optional<QString> text =
        Run(QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
             QStringLiteral("-t"), QStringLiteral("UTF8_STRING")},
            &status, 5000);
    // A failed read gives no value, while a clipboard holding an empty text gives an empty string.
    // Line ends in the text are kept.
    if (!text || status != 0) {
        return std::nullopt;
    }
    return text;
}

// Sends the message by which a window manager asks a window to close. The program may still put up
// a question or refuse, so true only means that the server accepted the event.
bool Desktop::SendDeleteWindow(std::uint32_t window) const {
    const QByteArray name = m_display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    bool sent = false;
    // xcb_connect returns an object even when it fails. The error has to be asked for, and the
    // object is given back by xcb_disconnect either way.
    if (xcb_connection_has_error(connection) == 0) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        // Format 32 makes the data five 32-bit values, matching the use of data32 below.
        event.format = 32;
        event.window = window;
        event.type = Atom(connection, "WM_PROTOCOLS");
        event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_void_cookie_t cookie = xcb_send_event_checked(
            connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // Waits for the server's verdict, so the event has been processed before the connection is
        // closed. A null error means success.
        xcb_generic_error_t* error = xcb_request_check(connection, cookie);
        sent = error == nullptr;
        std::free(error);
    }
    xcb_disconnect(connection);
    return sent;
}

// Gathers the process numbers the caller noted and those behind the visible windows of the class.
// A noted number may since belong to another program, so each one is checked against the
// executable before it is ended.
void EndProgramProcesses(const Desktop& desktop, const QString& windowClass, const QString& program,
                         const QList<qint64>& pids) {
    QList<qint64> candidates = pids;
    for (const std::uint32_t window : desktop.visibleWindowsOfClass(windowClass)) {
        candidates.append(desktop.pid(window));
    }
    // Links are resolved so that the file itself is compared, whichever path the caller used. The
    // result is empty if the program does not exist.
    const QString executable = QFileInfo(program).canonicalFilePath();
    for (const qint64 pid : candidates) {
        if (ProcessRunsProgram(pid, executable)) {
            // Without an option kill sends SIGTERM, and nothing here waits for the process to end.
            QProcess::execute(QStringLiteral("kill"), {QString::number(pid)});
        }
    }
}

// The folders are made first; if that fails, `environment` is left as it was.
bool SetUpFreshUser(QProcessEnvironment* environment, const QString& work, const QString& display,
                    QString* error) {
    const QString home = work + QStringLiteral("/home");
    const QString runtime = work + QStringLiteral("/runtime");
    if (!QDir().mkpath(home) || !QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot make the user's folders in %1").arg(work);
        return false;
    }
    // Either variable could send a Qt program to another platform than the X display set below.
    environment->remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment->remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment->insert(QStringLiteral("DISPLAY"), display);
    if (!environment->contains(QStringLiteral("ASAN_OPTIONS"))) {
        // Qt's D-Bus library leaks at exit; that is not the business of a run from outside.
        environment->insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
    environment->insert(QStringLiteral("HOME"), home);
    // This variable takes precedence over HOME for settings. Left as inherited, it could lead the
    // program to the configuration of whoever runs the tests.
    environment->insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment->insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return true;
}

std::unique_ptr<QProcess> StartProgram(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment,
                                       const QString& folder, const QString& log, QString* error,
                                       std::optional<MachineUser> user) {
    // The caller owns the process through this pointer: destroying a QProcess kills a program that
    // is still running.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder);
    // Errors go into the same log as normal output. Append keeps what an earlier start in the same
    // run has written.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(log, QIODevice::Append);
    if (user) {
        // setpriv replaces itself with the program: the process is the program's.
        process->start(
            QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=%1").arg(user->uid),
                        QStringLiteral("--regid=%1").arg(user->gid),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                arguments);
    } else {
        process->start(program, arguments);
    }
    // When a user is given, this only shows that setpriv started. If setpriv then cannot run the
    // program, that appears as an early exit.
    if (!process->waitForStarted(10000)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process->errorString());
        return nullptr;
    }
    return process;
}

std::unique_ptr<QProcess> StartInHome(const QString& program,
                                      const QProcessEnvironment& environment, const QString& work,
                                      QString* error, const QStringList& arguments) {
    // The folder work/home must exist already. The log lies beside it as work/app.log, where
    // EndStartedProgram looks for it.
    return StartProgram(program, arguments, environment, work + QStringLiteral("/home"),
                        work + QStringLiteral("/app.log"), error);
}

bool GiveToUser(const QString& path, MachineUser user) {
    // lchown: a link in the tree is given itself, never the file it points at.
    if (::lchown(QFile::encodeName(path).constData(), user.uid, user.gid) != 0) {
        return false;
    }
    // The iterator does not list `path` itself, which is why that was handed over above. It does
    // not enter linked folders either. A failure part way leaves the earlier entries with their
    // new owner.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lchown(QFile::encodeName(it.next()).constData(), user.uid, user.gid) != 0) {
            return false;
        }
    }
    return true;
}

// kill() gives the program no chance to save or ask. Waiting for the end before reading the log
// lets its last output be included, and the reset makes a second call harmless to the pointer.
void EndStartedProgram(std::unique_ptr<QProcess>& app, const QString& work) {
    if (app && app->state() != QProcess::NotRunning) {
        app->kill();
        app->waitForFinished(5000);
    }
    app.reset();
    // The output is shown only for a failed test, so this must be called while that test is still
    // the current one.
    if (QTest::currentTestFailed() && !work.isEmpty()) {
        QFile log(work + QStringLiteral("/app.log"));
        const QByteArray output = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        qWarning("application output:\n%s", output.constData());
    }
}

void EndApplicationAndPlayers(std::unique_ptr<QProcess>& app, const QString& work,
                              const Desktop* desktop, const QString& appFolder,
                              const QList<qint64>& players) {
    // The application goes first, so that it cannot start another player while the players are
    // being ended. Without a desktop the players are left alone.
    EndStartedProgram(app, work);
    if (desktop) {
        EndProgramProcesses(*desktop, kPlayerClass, appFolder + QStringLiteral("/ORFA.EXE"),
                            players);
    }
}

bool TwoDesktops::Start(QString* error, QSize screen) {
    // && stops at the first failure: the managed server is not started when the bare one fails,
    // and `error` is passed to whichever is tried.
    return m_bare.Start(test::PrivateXServer::Kind::Bare, QString(), error, screen) &&
           m_managed.Start(test::PrivateXServer::Kind::WithWindowManager, QString(), error, screen);
}

// `managed` picks the server and also goes into the Desktop, where Raise depends on it. Start has
// to have succeeded before.
std::unique_ptr<Desktop> TwoDesktops::Open(bool managed) const {
    return std::make_unique<Desktop>(managed ? m_managed.display() : m_bare.display(), managed);
}

// Returns the first tool not found on the PATH, or an empty string when all are there, so the
// caller can name what is lacking.
QString MissingTool(const QStringList& tools) {
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            return tool;
        }
    }
    return {};
}

}  // namespace ob::e2e
