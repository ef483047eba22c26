/*
 * Runs private Xvfb servers for tests and queries X displays over short-lived xcb connections.
 * Start builds the argument list, tries display numbers through Launch until one answers, then, if
 * asked for, starts openbox and polls the display until windows are really shown. The display name
 * and the arguments outlive the server process, which lets StartAgain repeat the launch on the
 * same number after Kill. The display queries open a connection of their own and drop it before
 * returning, so they leave no client behind.
 */
#include "x_server.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdlib>
#include <cstring>

#include "tests/support/processes.h"

namespace ob::test {
namespace {

// Whether a window asking to be shown is shown within a second.
bool ManagerShowsWindow(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    // xcb_connect returns an object even when it fails, so success is read from
    // xcb_connection_has_error and the object is released on both paths.
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    bool shown = false;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                          &mask);
        // Under a window manager this becomes a request to the manager, and the server reports the
        // window as mapped only after the manager maps it. That makes MapNotify the proof that the
        // manager handles new windows.
        xcb_map_window(connection, window);
        xcb_flush(connection);
        QElapsedTimer timer;
        timer.start();
        while (!shown && timer.elapsed() < 1000 && xcb_connection_has_error(connection) == 0) {
            pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
            // Waits in slices of 50 ms, so the loop notices the one-second limit and a broken
            // connection even when no event arrives.
            poll(&readable, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                // The top bit of response_type marks events sent by another client; masking it
                // leaves the plain event code.
                shown |= (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(event);
            }
        }
        xcb_destroy_window(connection, window);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return shown;
}

}  // namespace

// The window manager is a client of the server, so it is stopped first, while its display still
// exists.
PrivateXServer::~PrivateXServer() {
    StopProcess(m_windowManager);
    StopProcess(m_server);
}

bool PrivateXServer::Start(Kind kind, const QString& workFolder, QString* error, QSize screen) {
    // -noreset: a server resets when its last client leaves and drops connections
    // meanwhile, which would turn a lookup on an empty screen into a refused one.
    QStringList arguments = {QStringLiteral("-displayfd"),
                             QStringLiteral("1"),
                             QStringLiteral("-noreset"),
                             QStringLiteral("-screen"),
                             QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                             QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")};
    if (kind == Kind::RefusingClients) {
        // The server admits only holders of this cookie; the tests never hand it out.
        const QString authFile = QDir(workFolder).filePath(QStringLiteral("server.auth"));
        QFile(authFile).open(QIODevice::WriteOnly);  // saves xauth's note that it is new
        // The cookie is written before a display number is chosen, so the entry cannot name the
        // final display. Any result but 0 counts as failure, including the negative ones
        // QProcess::execute gives when xauth is missing or crashes.
        const int added =
            QProcess::execute(QStringLiteral("xauth"),
                              {QStringLiteral("-q"), QStringLiteral("-f"), authFile,
                               QStringLiteral("add"), QStringLiteral(":0"), QStringLiteral("."),
                               QStringLiteral("0123456789abcdef0123456789abcdef")});
        if (added != 0) {
            *error = QStringLiteral("xauth could not write the cookie file");
            return false;
        }
        arguments << QStringLiteral("-auth") << authFile;
    }
    // Kept so that StartAgain brings up a server with the same screen size and access control.
    m_arguments = arguments;
    // Numbers far above the usual ones, so that no desktop, no other test script and no
    // tool that assumes ":0" ever meets these servers.
    const int first = 300 + static_cast<int>(QCoreApplication::applicationPid() % 400);
    // The process id spreads parallel test programs over 300 to 699, and each tries up to 60
    // numbers. Process 12345 starts at 300 + 345 = 645 and goes no further than 704. The loop runs
    // only while m_display is empty, so an object takes one Start.
    for (int number = first; number < first + 60 && m_display.isEmpty(); ++number) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
            continue;
        }
        QString failure;
        // Launch has three outcomes: true takes the number, false without a message means it was
        // taken and the next is tried, and false with a message ends the search, because Xvfb
        // itself cannot be run.
        if (Launch(number, &failure)) {
            m_display = u':' + QString::number(number);
        } else if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
    }
    if (m_display.isEmpty()) {
        *error = QStringLiteral("Xvfb found no free display");
        return false;
    }

    if (kind == Kind::WithWindowManager) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DISPLAY is set only in the environment handed to openbox; the test program's own stays
        // as it was.
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessEnvironment(environment);
        m_windowManager->setStandardOutputFile(QProcess::nullDevice());
        m_windowManager->setStandardErrorFile(QProcess::nullDevice());
        m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_windowManager->waitForStarted(10000)) {
            *error = QStringLiteral("openbox did not start: ") + m_windowManager->errorString();
            return false;
        }
        const QString display = m_display;
        // A window manager that follows the EWMH standard sets this property on the root window
        // when it takes over the screen.
        if (!WaitUntil([&] { return RootHasProperty(display, "_NET_SUPPORTING_WM_CHECK"); },
                       15000)) {
            *error = QStringLiteral("openbox did not take the screen");
            return false;
        }
        // openbox claims the screen before it has looked at the windows already there; a
        // window asking to be shown in between is never shown.
        if (!WaitUntil([&] { return ManagerShowsWindow(display); }, 15000)) {
            *error = QStringLiteral("openbox does not show windows");
            return false;
        }
    }
    return true;
}

bool PrivateXServer::Launch(int number, QString* error) {
    // Replaces the previous QProcess, so whichever server it held must have ended or be
    // expendable.
    m_server = std::make_unique<QProcess>();
    m_server->setStandardErrorFile(QProcess::nullDevice());
    // -displayfd: the server writes its number on standard output once it takes clients.
    m_server->start(QStringLiteral("Xvfb"),
                    QStringList{QStringLiteral(":%1").arg(number)} + m_arguments);
    if (!m_server->waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        return false;
    }
    QByteArray written;
    // The number may arrive in pieces, so output is gathered up to the line end. If Xvfb exits
    // because the display is taken, waitForReadyRead returns false and the text stays incomplete.
    while (!written.contains('\n') && m_server->waitForReadyRead(15000)) {
        written += m_server->readAllStandardOutput();
    }
    if (written.trimmed() == QByteArray::number(number)) {
        return true;
    }
    // Taken by a server that started in the meantime.
    StopProcess(m_server);
    return false;
}

// The manager goes first, then the server gets SIGKILL, which leaves it no chance to clean up.
// Waiting reaps the process, and m_display and m_arguments stay set for StartAgain.
void PrivateXServer::Kill() {
    StopProcess(m_windowManager);
    if (m_server) {
        m_server->kill();
        m_server->waitForFinished(3000);
    }
}

bool PrivateXServer::StartAgain(QString* error) {
    // The server removes the lock file of a process that no longer runs, and binds the
    // socket anew.
    QString failure;
    // Drops the colon, so ":645" gives 645. An empty failure means Xvfb ran but did not report
    // that number.
    if (!Launch(m_display.mid(1).toInt(), &failure)) {
        *error = failure.isEmpty() ? QStringLiteral("Xvfb did not start again on ") + m_display
                                   : failure;
        return false;
    }
    return true;
}

bool DisplayAccepts(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    // The X handshake, with its authorisation check, happens inside xcb_connect, so a refused
    // client and an absent server both show up here as an error.
    const bool accepted = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return accepted;
}

bool RootHasProperty(const QString& display, const char* atomName) {
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.constData(), &screenNumber);
    bool has = false;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(atomName)),
                            atomName),
            nullptr);
        // The atom was requested with only_if_exists set, so asking does not create it.
        // XCB_ATOM_NONE means that nobody on this server has used the name, hence no window can
        // carry the property.
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                nullptr);
            // A missing property still gets a reply, with type XCB_ATOM_NONE. Only the type
            // matters, so one 32-bit unit of the value is requested.
            has = property && property->type != XCB_ATOM_NONE;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return has;
}

qint64 WindowPid(const QString& display, std::uint32_t window) {
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    qint64 pid = 0;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, 11, "_NET_WM_PID"), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            // A window that is gone gives a null reply, and a property of another type gives no
            // value bytes. Both leave pid at 0.
            if (property && property->format == 32 &&
                xcb_get_property_value_length(property) == 4) {
                pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(property));
            }
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return pid;
}

bool WaitForReport(const QString& path, int timeoutMs, WindowReport* report) {
    // The file is read once, as soon as its name exists, so the writer has to make it appear
    // complete.
    if (!WaitUntil([&] { return QFile::exists(path); }, timeoutMs)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The final line end leaves one empty piece after the split. Only that one is removed, so an
    // empty last argument survives.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    // Process id, executable and display state are required; whatever follows is argv, which may
    // be empty. The report is left untouched on failure.
    if (lines.size() < 3) {
        return false;
    }
    report->pid = lines.takeFirst().toLongLong();
    report->executable = lines.takeFirst();
    report->displayState = lines.takeFirst();
    report->argv = lines;
    return true;
}

// The kernel gives /proc/<pid>/exe as a resolved path, so `executable` has to be canonical to
// match. The pid > 0 test turns away the 0 that WindowPid returns for a window without one.
bool ProcessRunsProgram(qint64 pid, const QString& executable) {
    return pid > 0 &&
           QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == executable;
}

}  // namespace ob::test
