// How the X11 messenger waits for a window it asked to close, and how it keeps its
// connection, against private X servers of this program: windows that withdraw, vanish
// before the message, keep busy or stay, and a server killed and started again.

#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_messaging.h"
#include "platform/window_messaging_x11.h"
#include "tests/support/x11_windows.h"
#include "x_server.h"

namespace ob::test {
namespace {

using namespace std::chrono_literals;

// StartWindow() spends this bound twice, once on the process start and once on its report, so one
// window that never comes up can hold a test for 60 s.
constexpr int kStartTimeoutMs = 30000;
const QString kClass = QStringLiteral("CN_ORFA");

const char* ServerName(bool managed) {
    return managed ? "openbox" : "no window manager";
}

// A file that cannot be opened reads as an empty list, so a comparison with an expected line fails
// in the normal way. Empty parts are dropped, so "WM_DELETE_WINDOW\n" gives one entry and not two.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Windows made by the test itself, on a connection of its own, for states that a
// program cannot be asked to be in at the right moment.
class OwnWindows {
  public:
    // xcb_connect() returns an object even when it fails, with the error kept inside it. In that
    // case m_screen stays null, ok() is false and the other methods must not be called.
    explicit OwnWindows(const QString& display) {
        const QByteArray name = display.toLocal8Bit();
        m_connection = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_connection) == 0) {
            m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
            m_wmProtocols = Atom("WM_PROTOCOLS");
            m_wmDeleteWindow = Atom("WM_DELETE_WINDOW");
        }
    }
    // Also needed for a connection that failed. The server destroys a client's windows when its
    // connection closes, so a test that returns early leaves none of these behind.
    ~OwnWindows() { xcb_disconnect(m_connection); }
    OwnWindows(const OwnWindows&) = delete;
    OwnWindows& operator=(const OwnWindows&) = delete;

    bool ok() const { return m_screen != nullptr && xcb_connection_has_error(m_connection) == 0; }

    // A window of class CN_ORFA that takes WM_DELETE_WINDOW and selects no events.
    xcb_window_t Create(bool overrideRedirect) {
        // The id is chosen on the client side, so the window can be used in further requests at
        // once. Nothing here waits for the server: call Sync() before another client is to see the
        // window. It starts unmapped.
        const xcb_window_t window = xcb_generate_id(m_connection);
        // Override-redirect tells a window manager to leave the window alone, as is usual for
        // menus and tooltips.
        const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, 100,
                          100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        // WM_CLASS is two strings, instance then class, each ended by a null byte. Building it as
        // a std::string keeps the inner null in the size: 3 + 1 + 7 + 1 = 12 bytes.
        const std::string wmClass = std::string("own") + '\0' + "CN_ORFA" + '\0';
        xcb_icccm_set_wm_class(m_connection, window, static_cast<std::uint32_t>(wmClass.size()),
                               wmClass.data());
        xcb_atom_t protocols[] = {m_wmDeleteWindow};
        xcb_icccm_set_wm_protocols(m_connection, window, m_wmProtocols, 1, protocols);
        return window;
    }
    // Takes an id from this connection's range and creates nothing under it, so a request that
    // names it fails as for a window that does not exist.
    xcb_window_t UnusedId() { return xcb_generate_id(m_connection); }
    void Map(xcb_window_t window) { xcb_map_window(m_connection, window); }
    void Destroy(xcb_window_t window) { xcb_destroy_window(m_connection, window); }

    // Waits until the server has carried out everything sent so far.
    void Sync() {
        // The server handles one connection's requests in order, so the reply to this harmless
        // query proves that the earlier ones are done. Waiting for it also flushes the output
        // buffer. The reply itself is of no use, and null on a broken connection is fine for
        // free().
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The close messages that reached this connection's windows since the last call.
    int DeleteMessages() {
        // Events the server sent before the reply arrive ahead of it, so after this the queue
        // holds them and the polling below need not block. A client message sent with an empty
        // event mask goes to the client that created the window, which is why these windows can
        // receive one without selecting events.
        Sync();
        int count = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit marks an event that came from another client's SendEvent. A client
            // message is type 33, so a sent one arrives as 161, and 161 & 0x7f is 33 again.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // The comparison adds 1 or 0. The type alone is not enough, since WM_PROTOCOLS
                // messages carry other requests too, named by the first data word.
                count +=
                    message->type == m_wmProtocols && message->data.data32[0] == m_wmDeleteWindow;
            }
            std::free(event);
        }
        return count;
    }

    // The defaults describe a window that does not exist, which is what stateOf() returns when the
    // server has no such window.
    struct State {
        bool exists = false;
        bool mapped = false;
        std::uint32_t allEventMasks = 0;  // what every client together selected on it
    };
    // The reply is null for an unknown window but also for a broken connection, so check ok()
    // before reading a missing window out of the result.
    State stateOf(xcb_window_t window) {
        State state;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        if (attributes) {
            state.exists = true;
            // A window that is mapped inside an unmapped parent is "unviewable" in X and counts as
            // mapped here. Only a window that is itself unmapped gives false.
            state.mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
            state.allEventMasks = attributes->all_event_masks;
        }
        std::free(attributes);
        return state;
    }

  private:
    xcb_atom_t Atom(const char* name) {
        // The 0 asks the server to create the atom if it has none of that name yet, as may be so
        // on a fresh server. Atom values belong to one server, so they are looked up again for
        // each connection.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_connection_t* m_connection = nullptr;
    // Points into the setup data owned by the connection: never freed here, and invalid after the
    // disconnect.
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t m_wmDeleteWindow = XCB_ATOM_NONE;
};

}  // namespace

// The two member servers start once and serve all rows, while windows, directory and DISPLAY are
// set up and undone per row. A test that kills a server therefore starts one of its own. QVERIFY
// and QCOMPARE return from the function they stand in, so whatever must be undone after a failure
// belongs in cleanup() or in a destructor.
class MessagingX11Test final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withdrawnWindowCountsAsGone_data();
    void withdrawnWindowCountsAsGone();
    void windowGoneBeforeTheMessageIsSentNothing_data();
    void windowGoneBeforeTheMessageIsSentNothing();
    void windowThatStaysIsWaitedForToTheBoundAndLeftUnwatched_data();
    void windowThatStaysIsWaitedForToTheBoundAndLeftUnwatched();
    void windowThatStaysIsAskedOnceAndKeepsNoOtherOpen_data();
    void windowThatStaysIsAskedOnceAndKeepsNoOtherOpen();
    void restartedServerIsFoundOnTheNextCall_data();
    void restartedServerIsFoundOnTheNextCall();
    void serverKilledDuringACloseEndsTheWait();
    void connectionFollowsDisplay();

  private:
    bool UseServerOfRow();
    QProcess* StartWindow(const QString& display, const QString& windowClass,
                          const QString& onClose, const QString& eventsFile = {});
    void StopWindows();

    PrivateXServer m_bare;
    PrivateXServer m_managed;
    // Set by UseServerOfRow(); a test that does not call it must not read this, as it may still
    // name the server of an earlier row.
    QString m_display;
    // Optional so that init() can give each row an empty directory; otherwise an events file of an
    // earlier row would add its lines to the next.
    std::optional<QTemporaryDir> m_dir;
    // Owns the window programs. The pointers that StartWindow() hands out stay valid while the
    // vector grows, and end with StopWindows().
    std::vector<std::unique_ptr<QProcess>> m_windows;
    // Counts on over rows and restarts, so no window's report can be taken for that of another.
    int m_reports = 0;
    // Empty means that DISPLAY was not set at all, which cleanup() restores by unsetting it and
    // not by setting an empty value.
    std::optional<QByteArray> m_savedDisplay;
};

void MessagingX11Test::initTestCase() {
    QVERIFY(QFileInfo(QStringLiteral(OB_TEST_WINDOW)).isExecutable());
    // Must be read before the first test, since the tests change DISPLAY for the whole process.
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        m_savedDisplay = qgetenv("DISPLAY");
    }
    QString error;
    QVERIFY2(m_bare.Start(PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    QVERIFY2(m_managed.Start(PrivateXServer::Kind::WithWindowManager, QString(), &error),
             qPrintable(error));
}

void MessagingX11Test::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

// kill() only sends the signal, so the wait is what makes the process end before its QProcess is
// destroyed. Programs that have already ended pass through at once. Pointers from StartWindow()
// dangle afterwards.
void MessagingX11Test::StopWindows() {
    for (const std::unique_ptr<QProcess>& window : m_windows) {
        window->kill();
        window->waitForFinished(3000);
    }
    m_windows.clear();
}

void MessagingX11Test::cleanup() {
    StopWindows();
    if (m_savedDisplay) {
        qputenv("DISPLAY", *m_savedDisplay);
    } else {
        qunsetenv("DISPLAY");
    }
    // A server drops the windows of a killed program only when it notices the closed connection,
    // which can be after the process has ended. Without this wait the next row could find two
    // windows where it expects exactly one.
    for (const QString& display : {m_bare.display(), m_managed.display()}) {
        QVERIFY(WaitUntil([&] { return X11ClientWindowsOfClass(display, kClass).empty(); }, 5000));
    }
    m_dir.reset();
}

// Needs a bool column "managed" in the data of the calling test. DISPLAY is set in this process
// because the messenger is created without being told a display.
bool MessagingX11Test::UseServerOfRow() {
    QFETCH(bool, managed);
    m_display = managed ? m_managed.display() : m_bare.display();
    qputenv("DISPLAY", m_display.toLocal8Bit());
    return DisplayAccepts(m_display);
}

// Returns only once the window has reported itself mapped, so a lookup right after it can count on
// the window. On failure it returns null, and the local QProcess kills the program as it is
// destroyed. The result is borrowed from m_windows.
QProcess* MessagingX11Test::StartWindow(const QString& display, const QString& windowClass,
                                        const QString& onClose, const QString& eventsFile) {
    const QString reportPath = m_dir->filePath(QStringLiteral("report-%1.txt").arg(++m_reports));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the program alone, so a window can be put on another display than the one this
    // process has in DISPLAY.
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("OB_TEST_WINDOW_CLASS"), windowClass);
    environment.insert(QStringLiteral("OB_TEST_ON_CLOSE"), onClose);
    environment.insert(QStringLiteral("OB_TEST_REPORT"), reportPath);
    if (!eventsFile.isEmpty()) {
        environment.insert(QStringLiteral("OB_TEST_EVENTS"), eventsFile);
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(OB_TEST_WINDOW));
    process->start();
    WindowReport report;
    if (!process->waitForStarted(kStartTimeoutMs) ||
        !WaitForReport(reportPath, kStartTimeoutMs, &report) || report.displayState != u"mapped") {
        qWarning("the test window did not come up on %s", qPrintable(display));
        return nullptr;
    }
    m_windows.push_back(std::move(process));
    return m_windows.back().get();
}

void MessagingX11Test::withdrawnWindowCountsAsGone_data() {
    QTest::addColumn<bool>("managed");
    for (const bool managed : {false, true}) {
        QTest::newRow(ServerName(managed)) << managed;
    }
}

// A client that only hides its window on the close message has withdrawn it: with a
// reparenting manager its frame goes and WM_STATE is cleared after the unmap.
void MessagingX11Test::withdrawnWindowCountsAsGone() {
    QFETCH(bool, managed);
    QVERIFY(UseServerOfRow());
    const QString events = m_dir->filePath(QStringLiteral("events.txt"));
    QProcess* process = StartWindow(m_display, kClass, QStringLiteral("unmap"), events);
    QVERIFY(process);
    // The id is taken now because the lookup by class no longer finds the window once it is
    // withdrawn, while its attributes can still be read by id.
    const std::vector<std::uint32_t> found = X11ClientWindowsOfClass(m_display, kClass);
    QCOMPARE(found.size(), 1u);

    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(messenger->CloseWindowOfClass(kClass, 10s));
    // Well before the bound: the withdrawal itself ended the wait.
    QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));

    // A separate connection sees the state the server holds, with nothing of the messenger's own
    // view in it.
    OwnWindows look(m_display);
    QVERIFY(look.ok());
    const OwnWindows::State state = look.stateOf(found.front());
    QVERIFY(state.exists);
    QVERIFY(!state.mapped);
    // The mask joins the selections of every client, so under a window manager the manager's own
    // would be mixed in and an exact value could not be expected.
    if (!managed) {
        // Only the client's own selection is left on the window.
        QCOMPARE(state.allEventMasks, std::uint32_t{XCB_EVENT_MASK_STRUCTURE_NOTIFY});
    }
    // The program still runs, so it was hiding the window that ended the wait, not the window
    // being destroyed with its client.
    QCOMPARE(process->state(), QProcess::Running);
    QVERIFY(X11ClientWindowsOfClass(m_display, kClass).empty());
    // A withdrawn window is no longer one to close: the call finds nothing, and the events file
    // still holds the single message of the first call.
    QVERIFY(!messenger->CloseWindowOfClass(kClass, 2s));
    QCOMPARE(ReadLines(events), QStringList{QStringLiteral("WM_DELETE_WINDOW")});
}

// "found" is the expected return value and "messages" the number of close messages that reach the
// window. The last row is the counter-check: it shows that a message would be seen and counted if
// one were sent.
void MessagingX11Test::windowGoneBeforeTheMessageIsSentNothing_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("messages");
    QTest::newRow("destroyed") << "destroyed" << false << 0;
    QTest::newRow("never created") << "unused id" << false << 0;
    QTest::newRow("withdrawn: created, never shown") << "unmapped" << false << 0;
    QTest::newRow("a menu of the class") << "override-redirect" << false << 0;
    QTest::newRow("shown, and deaf to the message") << "mapped" << true << 1;
}

void MessagingX11Test::windowGoneBeforeTheMessageIsSentNothing() {
    QFETCH(QString, state);
    QFETCH(bool, found);
    QFETCH(int, messages);
    OwnWindows own(m_bare.display());
    QVERIFY(own.ok());
    xcb_window_t window = XCB_WINDOW_NONE;
    if (state == u"unused id") {
        window = own.UnusedId();
    } else {
        window = own.Create(state == u"override-redirect");
        if (state != u"unmapped") {
            own.Map(window);
        }
        if (state == u"destroyed") {
            own.Destroy(window);
        }
    }
    // The messenger uses another connection, and X keeps no order between connections. Without
    // this it might look before the window is created, mapped or destroyed.
    own.Sync();

    // Only the mapped row has something to wait for: nothing here acts on the message, so that
    // call runs to its 300 ms and still returns true, because a window was found and asked.
    QCOMPARE(CreateX11WindowMessenger(m_bare.display())->CloseWindowOfClass(kClass, 300ms), found);
    QCOMPARE(own.DeleteMessages(), messages);
    const OwnWindows::State after = own.stateOf(window);
    if (after.exists) {
        // The window was created without an event mask, so any bit here would be a selection made
        // by someone else.
        QCOMPARE(after.allEventMasks, 0u);
        own.Destroy(window);
        own.Sync();
    }
}

void MessagingX11Test::windowThatStaysIsWaitedForToTheBoundAndLeftUnwatched_data() {
    QTest::addColumn<bool>("managed");
    QTest::addColumn<QString>("onClose");
    for (const bool managed : {false, true}) {
        const char* server = ServerName(managed);
        QTest::addRow("%s: quiet", server) << managed << "ignore";
    }
    // Not under openbox, which reads the window's properties again on each change and
    // would lag behind for seconds after.
    QTest::newRow("no window manager: changing its properties all the time") << false << "busy";
}

// Events of a window that stays must not keep the wait going past its bound, nor keep
// coming once the wait is over.
void MessagingX11Test::windowThatStaysIsWaitedForToTheBoundAndLeftUnwatched() {
    QFETCH(bool, managed);
    QFETCH(QString, onClose);
    QVERIFY(UseServerOfRow());
    const QString events = m_dir->filePath(QStringLiteral("events.txt"));
    QVERIFY(StartWindow(m_display, kClass, onClose, events));
    const std::vector<std::uint32_t> found = X11ClientWindowsOfClass(m_display, kClass);
    QCOMPARE(found.size(), 1u);

    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(messenger->CloseWindowOfClass(kClass, 300ms));
    const qint64 elapsed = timer.elapsed();
    // The lower limit lies 10 ms under the bound to allow for clock rounding; the upper one is ten
    // times the bound, so a slow machine passes but a wait that events keep extending does not.
    QVERIFY2(elapsed >= 290 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    QCOMPARE(X11ClientWindowsOfClass(m_display, kClass).size(), 1u);
    QCOMPARE(ReadLines(events), QStringList{QStringLiteral("WM_DELETE_WINDOW")});
    if (!managed) {
        OwnWindows look(m_display);
        QVERIFY(look.ok());
        // The client's own selection, as in the test of withdrawn windows: one more event type
        // selected on the window after the wait would change the value.
        QCOMPARE(look.stateOf(found.front()).allEventMasks,
                 std::uint32_t{XCB_EVENT_MASK_STRUCTURE_NOTIFY});
    }
}

void MessagingX11Test::windowThatStaysIsAskedOnceAndKeepsNoOtherOpen_data() {
    QTest::addColumn<bool>("managed");
    for (const bool managed : {false, true}) {
        QTest::newRow(ServerName(managed)) << managed;
    }
}

// The close loop before each start, run again and again by one messenger (the
// application keeps one), with a window that will not close beside others that do:
// the one that stays is asked once and waited for once, and every other is closed.
void MessagingX11Test::windowThatStaysIsAskedOnceAndKeepsNoOtherOpen() {
    QVERIFY(UseServerOfRow());
    const QString events = m_dir->filePath(QStringLiteral("events.txt"));
    QVERIFY(StartWindow(m_display, kClass, QStringLiteral("ignore"), events));
    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    // Returns how many calls found a window. The calls share one deadline: if the first uses 300
    // ms, the next may wait about 1700 ms. It ends at the first call that finds nothing left to
    // ask, or after 2 s.
    const auto closeLoop = [&messenger] {
        int closed = 0;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline &&
               messenger->CloseWindowOfClass(kClass,
                                             std::chrono::ceil<std::chrono::milliseconds>(
                                                 deadline - std::chrono::steady_clock::now()))) {
            ++closed;
        }
        return closed;
    };
    for (int round = 1; round <= 3; ++round) {
        // A new window that does close joins the one that stays in each round, so the messenger
        // has to tell the two apart although they share a class.
        QProcess* closing = StartWindow(m_display, kClass, QStringLiteral("destroy"));
        QVERIFY(closing);
        QElapsedTimer timer;
        timer.start();
        // The first round waits out the bound on the one that stays.
        const int calls = closeLoop();
        const qint64 elapsed = timer.elapsed();
        // The state is tested first because waitForFinished() returns false for a process that has
        // already ended.
        QVERIFY2(closing->state() == QProcess::NotRunning || closing->waitForFinished(2000),
                 qPrintable(QStringLiteral("round %1 left a window open").arg(round)));
        // At least one call must count, since each round has a fresh window to close. 3000 ms is
        // the loop's 2 s plus room for its last call.
        QVERIFY2(
            calls >= 1 && elapsed < 3000,
            qPrintable(
                QStringLiteral("round %1: %2 calls, %3 ms").arg(round).arg(calls).arg(elapsed)));
        if (round > 1) {
            // A bound for a hang, far below the 2 s it would wait again.
            QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));
        }
    }
    QCOMPARE(X11ClientWindowsOfClass(m_display, kClass).size(), 1u);
    // One line after three rounds: the window that stays was not asked again, not even when
    // another of its class was.
    QCOMPARE(ReadLines(events), QStringList{QStringLiteral("WM_DELETE_WINDOW")});
}

// The rows cross two choices: whether a call is made while the server is down, and whether the
// first call after the restart has a window to close. With firstCallCloses false that first call
// looks for an absent class, so the new connection has to come from a lookup that finds nothing.
void MessagingX11Test::restartedServerIsFoundOnTheNextCall_data() {
    QTest::addColumn<bool>("askedWhileDown");
    QTest::addColumn<bool>("firstCallCloses");
    QTest::newRow("looked for after the restart") << false << false;
    QTest::newRow("closed after the restart") << false << true;
    QTest::newRow("asked while down, then looked for") << true << false;
    QTest::newRow("asked while down, then closed") << true << true;
}

// The application lives long and keeps its messenger; the X server under it may be
// restarted between two converts.
void MessagingX11Test::restartedServerIsFoundOnTheNextCall() {
    QFETCH(bool, askedWhileDown);
    QFETCH(bool, firstCallCloses);
    PrivateXServer server;
    QString error;
    QVERIFY2(server.Start(PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    qputenv("DISPLAY", server.display().toLocal8Bit());
    QProcess* first = StartWindow(server.display(), kClass, QStringLiteral("destroy"));
    QVERIFY(first);

    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    // A lookup that finds nothing to close leaves the messenger its connection.
    const QString otherClass = QStringLiteral("Xterm");
    QVERIFY(!messenger->CloseWindowOfClass(otherClass, 2s));
    server.Kill();
    // The program ends when it loses its server, so the window found after the restart can only be
    // that of the second one.
    QVERIFY(first->waitForFinished(5000));
    if (askedWhileDown) {
        QVERIFY(!messenger->CloseWindowOfClass(kClass, 2s));
    }
    // DISPLAY is not set again, so the test relies on the server coming back under the same
    // display name.
    QVERIFY2(server.StartAgain(&error), qPrintable(error));
    QProcess* second = StartWindow(server.display(), kClass, QStringLiteral("destroy"));
    QVERIFY(second);

    if (!firstCallCloses) {
        QVERIFY(!messenger->CloseWindowOfClass(otherClass, 2s));
        // Shows that the window was there and untouched by the lookup, so the close below has
        // something to find.
        QCOMPARE(X11ClientWindowsOfClass(server.display(), kClass).size(), 1u);
    }
    QVERIFY(messenger->CloseWindowOfClass(kClass, 2s));
    QVERIFY(second->waitForFinished(5000));
    QVERIFY(X11ClientWindowsOfClass(server.display(), kClass).empty());
    // Ends the programs while their server is still up; it goes out of scope before cleanup()
    // runs.
    StopWindows();
}

void MessagingX11Test::serverKilledDuringACloseEndsTheWait() {
    PrivateXServer server;
    QString error;
    QVERIFY2(server.Start(PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    qputenv("DISPLAY", server.display().toLocal8Bit());
    const QString events = m_dir->filePath(QStringLiteral("events.txt"));
    QVERIFY(StartWindow(server.display(), kClass, QStringLiteral("ignore"), events));

    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    // Read before the thread starts. The thread works on copies of the pid and the path and never
    // touches the server object, which this thread still uses.
    const auto serverPid = static_cast<pid_t>(server.serverPid());
    // Once the window has the close message, the messenger waits for it to go.
    std::thread killer([serverPid, events] {
        // The events file gets its first content when the window receives the close message. If
        // that never happens, the kill still follows after 10 s, so the thread always ends.
        WaitUntil([&] { return QFileInfo(events).size() > 0; }, 10000);
        ::kill(serverPid, SIGKILL);
    });
    QElapsedTimer timer;
    timer.start();
    const bool found = messenger->CloseWindowOfClass(kClass, 10s);
    const qint64 elapsed = timer.elapsed();
    // Must come before the first check: a failing QVERIFY returns, and destroying a std::thread
    // that has not been joined ends the whole program.
    killer.join();
    // True although the server died, since the window had been found and asked before that.
    QVERIFY(found);
    // The window went with its server.
    QVERIFY2(elapsed < 8000, qPrintable(QString::number(elapsed)));
    server.Kill();
    StopWindows();
    // DISPLAY still names the dead server, so the messenger can neither use its old connection nor
    // make a new one, and has to report that nothing was found.
    QVERIFY(!messenger->CloseWindowOfClass(kClass, 2s));
}

// DISPLAY is read at every call: a kept connection to another display is not used.
void MessagingX11Test::connectionFollowsDisplay() {
    QVERIFY(StartWindow(m_bare.display(), kClass, QStringLiteral("destroy")));
    QVERIFY(StartWindow(m_managed.display(), QStringLiteral("Xterm"), QStringLiteral("destroy")));
    qputenv("DISPLAY", m_bare.display().toLocal8Bit());
    const QString otherClass = QStringLiteral("Xterm");
    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    // Each window is only on its own display, which the calls that find nothing miss.
    QVERIFY(!messenger->CloseWindowOfClass(otherClass, 2s));
    qputenv("DISPLAY", m_managed.display().toLocal8Bit());
    QVERIFY(!messenger->CloseWindowOfClass(kClass, 2s));
    // With no display named at all, the call must find nothing and not fall back on the connection
    // it had.
    qunsetenv("DISPLAY");
    QVERIFY(!messenger->CloseWindowOfClass(otherClass, 2s));
    // After three calls that returned false both windows must still be open; otherwise a close
    // could have gone to the wrong display unnoticed.
    QCOMPARE(X11ClientWindowsOfClass(m_bare.display(), kClass).size(), 1u);
    QCOMPARE(X11ClientWindowsOfClass(m_managed.display(), otherClass).size(), 1u);
    // Goes to the second display and then back to the first with the same messenger, so a
    // connection has to be replaced in both directions.
    qputenv("DISPLAY", m_managed.display().toLocal8Bit());
    QVERIFY(messenger->CloseWindowOfClass(otherClass, 2s));
    qputenv("DISPLAY", m_bare.display().toLocal8Bit());
    QElapsedTimer t;
    t.start();
    QVERIFY(messenger->CloseWindowOfClass(kClass, 2s));
    qWarning("close %lld", t.elapsed());
    QVERIFY(X11ClientWindowsOfClass(m_bare.display(), kClass).empty());
    QVERIFY(X11ClientWindowsOfClass(m_managed.display(), otherClass).empty());
}

}  // namespace ob::test

int main(int argc, char** argv) {
    // As the application runs on a platform without X: the messenger needs nothing of
    // Qt's own display connection.
    std::vector<char*> arguments(argv, argv + argc);
    // Arrays and not literals, because the argument list holds pointers to writable char.
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    // Placed right after the program name, ahead of the arguments given on the command line. This
    // needs argc to be at least 1.
    arguments.insert(arguments.begin() + 1, {platformOption, platformName});
    // Taken before the closing null is added, as argc does not count it: a bare start gives 3
    // arguments in an array of 4.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    // Qt keeps a reference to count and uses the array, so both must outlive the application
    // object. It removes the options it handles, so in a bare start count is back to 1 and QTest
    // does not see -platform.
    QGuiApplication app(count, arguments.data());
    ob::test::MessagingX11Test test;
    return QTest::qExec(&test, count, arguments.data());
}

#include "tst_messaging_x11.moc"
