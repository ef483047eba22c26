/*
 * Runs the real player program as a separate process and watches it from outside, as a window
 * manager or a shell would. StartPlayer() writes a play file, limits the sound to one ALSA device
 * and launches the program; an X11 object, with its own connection to the server, then finds the
 * window by its class, reads its icons and asks it to close. A further test gives the program a
 * display that cannot be reached and checks its exit code, its one line of error output and what
 * it leaves on disk.
 */
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "assets/app_icon.h"
#include "tests/support/sound_devices.h"

namespace {

// A client window of the X server and its WM_CLASS.
struct FoundWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    QByteArray instance;
    QByteArray windowClass;
};

// Owns one connection to the X server and cannot be copied, since a copy would disconnect it a
// second time. Queries wait for the server's reply at once; replies come from malloc and are
// released with free(), which accepts null.
class X11 {
  public:
    // The null name makes xcb take the display from DISPLAY. xcb_connect() never returns null; a
    // failed connection is an object in an error state, which ok() reports and the destructor
    // still has to release.
    X11() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~X11() { xcb_disconnect(m_connection); }
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

    // Searches the tree under the root, as a window manager may reparent clients.
    std::optional<FoundWindow> FindByClass(const QByteArray& windowClass) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        return Search(screen->root, windowClass, 0);
    }

    bool exists(xcb_window_t window) {
        xcb_generic_error_t* error = nullptr;
        // For a window that is gone the server answers with an error in place of attributes, so a
        // null reply means that it no longer exists. A lost connection would look the same.
        auto* reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), &error);
        const bool exists = reply != nullptr;
        free(reply);
        free(error);
        return exists;
    }

    bool isViewable(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped. Being mapped alone
        // would not do once a window manager has put the client inside a frame of its own.
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    // What a window manager sends for the close box.
    void SendDeleteWindow(xcb_window_t window) {
        xcb_client_message_event_t event;
        // The server is sent all 32 bytes of the event, so fields that are not set below must be
        // zero and not leftovers from the stack.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom("WM_PROTOCOLS");
        event.data.data32[0] = Atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the event goes to the client that created the window, which is
        // the player, whatever events it has selected.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        // xcb keeps requests in a buffer, and no reply is awaited here that would push them out.
        // Without the flush the player might never get the message.
        xcb_flush(m_connection);
    }

    // The pictures of the window's _NET_WM_ICON, each at its own size.
    QList<QImage> icons(xcb_window_t window) {
        QList<QImage> icons;
        // The length is counted in units of four bytes, so 1 << 22 allows 16 MiB, room for many
        // icon sizes in one read. A window without the property gives format 0 and thus an empty
        // list.
        auto* reply =
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, Atom("_NET_WM_ICON"),
                                                    XCB_ATOM_CARDINAL, 0, 1 << 22),
                                   nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            // Pictures follow one another as width, height and then width * height ARGB values,
            // row by row. A 32 by 32 icon takes 2 + 1024 = 1026 values, and the next one starts
            // right behind it. A size that is not positive or runs past the data ends the reading,
            // and the pictures before it are kept.
            for (int at = 0; at + 2 <= count;) {
                const int width = int(values[at]);
                const int height = int(values[at + 1]);
                at += 2;
                if (width <= 0 || height <= 0 || at + width * height > count) {
                    break;
                }
                QImage image(width, height, QImage::Format_ARGB32);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        image.setPixel(x, y, values[at + y * width + x]);
                    }
                }
                icons.append(image);
                at += width * height;
            }
        }
        free(reply);
        return icons;
    }

  private:
    xcb_atom_t Atom(const char* name) {
        // The 0 asks the server to create the atom if no client has used the name yet, so
        // XCB_ATOM_NONE comes back only when the request itself fails.
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    // Goes depth first and tests a window before its children, so the first match wins. The root
    // is depth 0 and windows down to depth 3 are tested, which leaves room for the frames of a
    // window manager without walking the whole tree.
    std::optional<FoundWindow> Search(xcb_window_t window, const QByteArray& windowClass,
                                      int depth) {
        xcb_icccm_get_wm_class_reply_t wmClass;
        if (xcb_icccm_get_wm_class_reply(m_connection, xcb_icccm_get_wm_class(m_connection, window),
                                         &wmClass, nullptr) != 0) {
            // The byte arrays copy both strings, which has to happen before the wipe frees them.
            FoundWindow found{window, wmClass.instance_name, wmClass.class_name};
            xcb_icccm_get_wm_class_reply_wipe(&wmClass);
            if (found.windowClass.compare(windowClass, Qt::CaseInsensitive) == 0) {
                return found;
            }
        }
        if (depth >= 3) {
            return std::nullopt;
        }
        auto* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        // Windows may vanish between two requests while the tree is walked; such a branch simply
        // holds no match.
        if (tree == nullptr) {
            return std::nullopt;
        }
        std::optional<FoundWindow> result;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !result; ++i) {
            result = Search(children[i], windowClass, depth + 1);
        }
        // The list of children lies inside the reply, so it can be freed only after the loop.
        free(tree);
        return result;
    }

    xcb_connection_t* m_connection;
};

}  // namespace

class TestPlayerX11 : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void windowHasItsClassAndClosesOnTheCloseMessage_data();
    void windowHasItsClassAndClosesOnTheCloseMessage();
    void displayWithNothingBehindIsOneLine_data();
    void displayWithNothingBehindIsOneLine();
    void windowShowsTheApplicationIcon();

  private:
    // Starts the player on a play file of `bytes` on the test's display, with
    // `alsaDevice` as its only sound device.
    void StartPlayer(QProcess& player, const QString& name, const QByteArray& bytes,
                     const QByteArray& alsaDevice);

    // Shared by the tests for play files and sound settings, and removed with the test object.
    // Play files need different names for this reason.
    QTemporaryDir m_dir;
};

void TestPlayerX11::StartPlayer(QProcess& player, const QString& name, const QByteArray& bytes,
                                const QByteArray& alsaDevice) {
    const QString playFile = m_dir.filePath(name);
    QFile f(playFile);
    // A QVERIFY that fails here leaves only this helper, not the test that called it. Callers
    // therefore check QTest::currentTestFailed() right after the call.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the real X11 platform, not offscreen
    QVERIFY(ob::test::UseAlsaOnlySound(&env, m_dir.path(), alsaDevice));
    player.setProcessEnvironment(env);
    player.start(qEnvironmentVariable("OB_APP_DIR") + QStringLiteral("/ORFA.EXE"), {playFile});
    QVERIFY(player.waitForStarted());
}

// A skip or a failure here keeps all the other tests from running, so they can take a reachable
// display for granted.
void TestPlayerX11::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        QSKIP("needs an X display (scripts/with-xvfb.sh)");
    }
    QVERIFY(X11().ok());
}

void TestPlayerX11::windowHasItsClassAndClosesOnTheCloseMessage_data() {
    QTest::addColumn<QByteArray>("alsaDevice");
    QTest::newRow("no sound device") << QByteArray("type hw card 97");
    // ALSA's null device keeps the audio thread busy while the close message comes.
    QTest::newRow("audio thread running") << QByteArray("type null");
}

void TestPlayerX11::windowHasItsClassAndClosesOnTheCloseMessage() {
    QFETCH(QByteArray, alsaDevice);
    QProcess player;
    // A long piece, so the player is still playing when the close message comes.
    StartPlayer(player, QStringLiteral("tyoi-%1.txt").arg(QTest::currentDataTag()),
                "P60\r\nl1 l1 l1 l1 l1 l1 l1 l1 l1 l1\r\n", alsaDevice);
    if (QTest::currentTestFailed()) {
        return;
    }

    X11 x;
    std::optional<FoundWindow> found;
    // The window appears some time after the process starts, so the search is repeated, and the
    // assignment inside the condition keeps the last result.
    QTRY_VERIFY_WITH_TIMEOUT((found = x.FindByClass("CN_ORFA")).has_value(), 10000);
    QCOMPARE(found->windowClass, QByteArray("CN_ORFA"));
    QCOMPARE(found->instance, QByteArray("ORFA.EXE"));
    QTRY_VERIFY_WITH_TIMEOUT(x.isViewable(found->window), 5000);
    // Playing: the sound device is open, or the one line saying that there is none
    // has come, after which the window's own clock plays.
    QByteArray errors;
    // Each read empties the player's error output, and the condition is evaluated again after it
    // has held. Adding to errors keeps a line that came in pieces or was already read; testing the
    // fresh bytes alone would lose it.
    QTRY_VERIFY_WITH_TIMEOUT(ob::test::HoldsNullSoundDevice(player.processId()) ||
                                 (errors += player.readAllStandardError()).contains('\n'),
                             10000);
    QCOMPARE(player.state(), QProcess::Running);

    QElapsedTimer closing;
    closing.start();
    x.SendDeleteWindow(found->window);
    QVERIFY(player.waitForFinished(2000));
    QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
    // The player has to end by itself with code 0. Being killed by a signal, or dying while the
    // audio thread still runs, would show here as a crash exit.
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QVERIFY(!x.exists(found->window));
}

void TestPlayerX11::displayWithNothingBehindIsOneLine_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("display");
    // A number no X server listens on: no socket of that name.
    int free = 900;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free))) {
        ++free;
    }
    const QString unused = u':' + QString::number(free);
    // The empty platform leaves the choice to Qt, as in an ordinary start, while the other two
    // rows force one. The second name is no valid display at all, so it fails before any
    // connection is tried.
    QTest::newRow("X display where no server runs")
        << QString() << QStringLiteral("DISPLAY") << unused;
    QTest::newRow("X display that names nothing")
        << QStringLiteral("xcb") << QStringLiteral("DISPLAY") << QStringLiteral("no display");
    QTest::newRow("wayland display where no compositor runs")
        << QStringLiteral("wayland") << QStringLiteral("WAYLAND_DISPLAY")
        << QStringLiteral("ob-no-compositor-%1").arg(free);
}

// The sound thread is running by the time Qt finds that its display cannot be
// reached; the player still ends with its own line and takes its close channel's
// endpoint with it, so that the next close loop finds nothing of it.
void TestPlayerX11::displayWithNothingBehindIsOneLine() {
    QFETCH(QString, platform);
    QFETCH(QString, variable);
    QFETCH(QString, display);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // A compositor on the developer's machine would otherwise give the player a display after all.
    // The wayland row sets the variable again below, to a name without a server.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!platform.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    env.insert(variable, display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The audio thread runs on a device that every machine has.
    QVERIFY(ob::test::UseAlsaOnlySound(&env, m_dir.path(), "type null"));
    const QString playFile = m_dir.filePath(QStringLiteral("no-display.txt"));
    QFile f(playFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("P120\r\nd4 r4 m4\r\n");
    f.close();

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(qEnvironmentVariable("OB_APP_DIR") + QStringLiteral("/ORFA.EXE"), {playFile});
    QVERIFY(player.waitForStarted());
    QVERIFY(player.waitForFinished(20000));
    // Qt's usual answer to an unusable platform is qFatal(), which aborts the process. A normal
    // exit with code 1 shows that the player dealt with the failure itself.
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 1);
    QCOMPARE(player.readAllStandardOutput(), QByteArray());
    const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
    // Compares the whole error output, so an extra line from Qt or ALSA fails the test as well.
    QCOMPARE(errors,
             QStringLiteral("画面（%1）に接続できないため、ウィンドウを開けません\n").arg(display));
    // QDir::System is needed to list sockets and pipes, which entryList() leaves out by default. A
    // folder that was never made also gives an empty list, and that is just as good.
    const QDir channels(runtime.filePath(QStringLiteral("orfa-beginner")));
    QCOMPARE(channels.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

// The same picture as the application's windows, not the window system's
// generic one: the 32-pixel icon the window offers is the application's, pixel
// for pixel up to rounding.
void TestPlayerX11::windowShowsTheApplicationIcon() {
    QProcess player;
    StartPlayer(player, QStringLiteral("icon.txt"), "P120\r\nd1\r\n", "type null");
    if (QTest::currentTestFailed()) {
        return;
    }

    X11 x;
    std::optional<FoundWindow> found;
    QTRY_VERIFY_WITH_TIMEOUT((found = x.FindByClass("CN_ORFA")).has_value(), 10000);
    QList<QImage> icons;
    QTRY_VERIFY_WITH_TIMEOUT(!(icons = x.icons(found->window)).isEmpty(), 10000);
    // Closes the player before comparing anything, so a wrong icon does not leave it running
    // behind the failed check.
    x.SendDeleteWindow(found->window);
    QVERIFY(player.waitForFinished(5000));

    const QImage expected = ob::DrawAppIcon(32).convertToFormat(QImage::Format_ARGB32);
    const auto icon = std::find_if(icons.begin(), icons.end(), [](const QImage& image) {
        return image.size() == QSize(32, 32);
    });
    QVERIFY2(icon != icons.end(), "the window offers no 32-pixel icon");
    // Holds the largest difference in a single channel, alpha included, over all 1024 pixels. A
    // red of 120 against 122 passes with 2, while 123 gives 3 and fails.
    int worst = 0;
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 32; ++column) {
            const QRgb a = icon->pixel(column, row);
            const QRgb b = expected.pixel(column, row);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
}

// The test itself needs no window, so it runs without a GUI application and touches the display
// only through xcb; QImage works without one.
QTEST_GUILESS_MAIN(TestPlayerX11)
#include "tst_player_x11.moc"
