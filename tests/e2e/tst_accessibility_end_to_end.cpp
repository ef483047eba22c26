// What a screen reader finds in the installed application and its player: a
// private X server, a private session bus with the accessibility bus of
// at-spi2-core on it, the program with Qt's bridge on, and a small AT-SPI
// client (atspi_tree.py) that lists every object with its role and name, and
// reads a cell of the staff's table after a click on it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "tests/e2e/desktop.h"
#include "tests/e2e/installed_build.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/processes.h"
#include "tests/support/sound_devices.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
// Bounds one run of the client, the start of the buses and the wait for a change after a click.
constexpr int kStepTimeoutMs = 20000;
// Debian's own interpreter, which python3-pyatspi installs into.
const QString kPython = QStringLiteral("/usr/bin/python3");
// Given by its full path because it lies outside the usual PATH; initTestCase therefore looks for
// the file itself instead of asking MissingTool.
const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
// The client exits with this while the program is not on the bus yet.
constexpr int kNotOnBus = 3;

// One object as the client lists it.
struct AccessibleNode {
    // 0 for the root of the listing; FindWindow expects the windows at depth 1, right under it.
    int depth = 0;
    QString role;
    QString name;
    // The number the client reports, not a count of the lines that follow.
    int children = 0;
    QString description;
    bool showing = false;
    // Index of the parent in the same list, -1 for a root. It means nothing in a list parsed from
    // another listing.
    qsizetype parent = -1;
};

// Rebuilds the tree from lines of six tab-separated fields: depth, role, name, number of children,
// description and comma-separated states. Lines with another number of fields are skipped. A
// parent must be listed before its children, since only the depths tell who belongs to whom:
// depths 0, 1, 2, 1 give the parents -1, 0, 1, 0.
QList<AccessibleNode> ParseTree(const QString& listing) {
    QList<AccessibleNode> nodes;
    QList<qsizetype> open;  // the last node at each depth
    for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 6) {
            continue;
        }
        AccessibleNode node;
        node.depth = fields[0].toInt();
        node.role = fields[1];
        node.name = fields[2];
        node.children = fields[3].toInt();
        node.description = fields[4];
        node.showing = fields[5].split(u',').contains(QStringLiteral("showing"));
        // Drops the branches that ended, so the last entry left is the nearest node one level up.
        // In the example above the second node of depth 1 cuts the list back to the root alone and
        // so gets parent 0.
        open.resize(node.depth);
        node.parent = node.depth > 0 && !open.isEmpty() ? open.last() : -1;
        open.append(nodes.size());
        nodes.append(node);
    }
    return nodes;
}

// Direct children in listing order. A subtree is one unbroken run of deeper nodes after its root,
// so the scan can stop at the first node that is not deeper than the parent.
QList<qsizetype> ChildrenOf(const QList<AccessibleNode>& nodes, qsizetype parent) {
    QList<qsizetype> children;
    for (qsizetype i = parent + 1; i < nodes.size() && nodes[i].depth > nodes[parent].depth; ++i) {
        if (nodes[i].parent == parent) {
            children.append(i);
        }
    }
    return children;
}

// A scroll area as Qt shows it: its viewport, an empty filler, first, and then
// a filler around each scroll bar. Those parts are the area's own: the reader
// announces the area by its name and the scroll bars by their role.
bool IsScrollArea(const QList<AccessibleNode>& nodes, qsizetype index) {
    const QList<qsizetype> children = ChildrenOf(nodes, index);
    // One child is not enough: without a scroll bar beside the viewport, an empty filler may be a
    // control without a role, which FaultsUnder has to report.
    if (children.size() < 2 || nodes[children[0]].role != u"filler" ||
        nodes[children[0]].children != 0) {
        return false;
    }
    for (qsizetype k = 1; k < children.size(); ++k) {
        const QList<qsizetype> inner = ChildrenOf(nodes, children[k]);
        if (nodes[children[k]].role != u"filler" || inner.size() != 1 ||
            nodes[inner[0]].role != u"scroll bar") {
            return false;
        }
    }
    return true;
}

// Climbs the parent links up to the root, so parts at any depth inside an area are found. The area
// itself is not its own part and still needs a name.
bool IsScrollAreaPart(const QList<AccessibleNode>& nodes, qsizetype index) {
    for (qsizetype up = nodes[index].parent; up >= 0; up = nodes[up].parent) {
        if (IsScrollArea(nodes, up)) {
            return true;
        }
    }
    return false;
}

// The roles of what a user operates or reads as one thing; each needs a name.
bool IsControlRole(const QString& role) {
    static const QStringList roles{
        QStringLiteral("push button"), QStringLiteral("radio button"),
        QStringLiteral("check box"),   QStringLiteral("toggle button"),
        QStringLiteral("text"),        QStringLiteral("entry"),
        QStringLiteral("combo box"),   QStringLiteral("list"),
        QStringLiteral("tree"),        QStringLiteral("tree table"),
        QStringLiteral("table"),       QStringLiteral("scroll bar"),
        QStringLiteral("slider"),      QStringLiteral("spin button"),
        QStringLiteral("canvas"),      QStringLiteral("menu item"),
        QStringLiteral("tool bar"),    QStringLiteral("frame"),
        QStringLiteral("dialog"),
    };
    return roles.contains(role);
}

QString Describe(const AccessibleNode& node) {
    return QStringLiteral("%1 \"%2\"").arg(node.role, node.name);
}

// What the reader misses in the window's subtree: a control it cannot name,
// and an empty container where a control is (a widget whose class gives no
// role).
QStringList FaultsUnder(const QList<AccessibleNode>& nodes, qsizetype window) {
    // Walks the window's subtree as a flat run of nodes, the window included, so a frame or dialog
    // without a title is a fault too.
    QStringList faults;
    for (qsizetype i = window; i < nodes.size(); ++i) {
        // The first node no deeper than the window belongs to something else. The test for i >
        // window keeps the window itself from ending the loop at once.
        if (i > window && nodes[i].depth <= nodes[window].depth) {
            break;
        }
        const AccessibleNode& node = nodes[i];
        // Skipping a node does not skip its children; each of them is judged by its own state.
        // Without the scroll area test, each empty viewport and unnamed scroll bar would be
        // reported.
        if (!node.showing || IsScrollAreaPart(nodes, i)) {
            continue;
        }
        if (IsControlRole(node.role) && node.name.trimmed().isEmpty()) {
            faults.append(QStringLiteral("unnamed ") + Describe(node));
        }
        // A filler with children is a plain layout container and is accepted; only a childless one
        // stands where a control should be.
        if (node.role == u"filler" && node.children == 0) {
            faults.append(QStringLiteral("a control shown as an empty ") + Describe(node));
        }
    }
    return faults;
}

// Returns the index of the first showing window whose role and name match exactly. The index is
// good only for the list that was searched.
std::optional<qsizetype> FindWindow(const QList<AccessibleNode>& nodes, const QString& role,
                                    const QString& name) {
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i].depth == 1 && nodes[i].showing && nodes[i].role == role &&
            nodes[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

// The X server, the buses and the installed build are made once and serve all rows, while each row
// starts its own program in its own folder. Qt Test runs cleanup after each row, so no program is
// left on the bus for the next one.
class AccessibilityEndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void staffCellIsReadAfterAClick_data();
    void staffCellIsReadAfterAClick();

  private:
    bool StartBuses(QString* error);
    // Needs m_programWork to be set. On failure it returns an empty environment and fills in the
    // error, which is what the caller tests.
    QProcessEnvironment programEnvironment(QString* error) const;
    // Starts the installed application, or the player on a short play file.
    void StartProgram(bool player);
    // Runs the client on the program; nullopt while the program is not on the bus.
    std::optional<QString> RunClient(const QStringList& steps, QString* error) const;

    // Declared first and so destroyed last: the server, the installed build and the homes of the
    // programs all live in this folder.
    QTemporaryDir m_work;
    test::PrivateXServer m_x;
    std::unique_ptr<QProcess> m_sessionBus;
    std::unique_ptr<QProcess> m_busLauncher;
    // Printed by the daemon at its start; the launcher, the client and the tested program must all
    // get this same address to meet.
    QString m_busAddress;
    std::optional<InstalledBuild> m_installed;
    std::unique_ptr<QProcess> m_program;
    // The folder of the current row. cleanup reads the program's log from it, so it must stay as
    // it is until the row has ended.
    QString m_programWork;
};

void AccessibilityEndToEndTest::initTestCase() {
    const QString missing = MissingTool({"Xvfb", "dbus-daemon", "dbus-send", "openbox"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    QVERIFY2(QFile::exists(kBusLauncher),
             "at-spi2-core is not installed (scripts/install-deps.sh)");
    // Tries the import in the very interpreter that later runs the client, since another Python on
    // the PATH may have other modules.
    QVERIFY2(
        QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) == 0,
        "python3-pyatspi is not installed (scripts/install-deps.sh)");
    QVERIFY(m_work.isValid());
    QString error;
    // The server comes before the buses because the launcher is given its display.
    QVERIFY2(m_x.Start(test::PrivateXServer::Kind::WithWindowManager, m_work.path(), &error),
             qPrintable(error));
    QVERIFY2(StartBuses(&error), qPrintable(error));
    m_installed = InstallBuild(m_work.filePath(QStringLiteral("prefix")), &error);
    QVERIFY2(m_installed, qPrintable(error));
}

void AccessibilityEndToEndTest::cleanupTestCase() {
    // The launcher is a client of the session bus, so it ends before the bus does.
    test::StopProcess(m_busLauncher);
    test::StopProcess(m_sessionBus);
}

void AccessibilityEndToEndTest::cleanup() {
    EndStartedProgram(m_program, m_programWork);
}

// A session bus of the test's own, and at-spi2-core's launcher on it, which
// starts the accessibility bus and its registry. Ready once the launcher owns
// its name: from then on a program asks it for the accessibility bus.
bool AccessibilityEndToEndTest::StartBuses(QString* error) {
    m_sessionBus = std::make_unique<QProcess>();
    // With --nofork the daemon stays the process held here, so stopping that process stops the
    // bus. The address goes to file descriptor 1, where readLine below finds it.
    m_sessionBus->start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    if (!m_sessionBus->waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    WaitFor(
        [&] {
            // A daemon that died ends the wait early; readLine then has nothing to give, and the
            // empty address is reported.
            return m_sessionBus->canReadLine() || m_sessionBus->state() == QProcess::NotRunning;
        },
        kStepTimeoutMs);
    m_busAddress = QString::fromUtf8(m_sessionBus->readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x.display());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_busLauncher = std::make_unique<QProcess>();
    m_busLauncher->setProcessEnvironment(environment);
    m_busLauncher->start(kBusLauncher, {QStringLiteral("--launch-immediately")});
    if (!m_busLauncher->waitForStarted(10000)) {
        *error = QStringLiteral("at-spi-bus-launcher did not start");
        return false;
    }
    const bool owned = WaitFor(
        [&] {
            // Each try is a new dbus-send with a bound of its own. The reply holds a boolean, so
            // "true" in the output means that the name has an owner; a failed call has no such
            // output and is tried again.
            QProcess ask;
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--bus=") + m_busAddress, QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.a11y.Bus")});
            return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("true");
        },
        kStepTimeoutMs);
    if (!owned) {
        *error = QStringLiteral("the accessibility bus did not come up");
    }
    return owned;
}

QProcessEnvironment AccessibilityEndToEndTest::programEnvironment(QString* error) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!SetUpFreshUser(&environment, m_programWork, m_x.display(), error)) {
        return {};
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // Qt's bridge serves the bus whether or not a screen reader says it runs.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // An address inherited from the desktop the tests are started from would lead the program to
    // that desktop's accessibility bus instead of the test's.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    ob::test::UseAlsaOnlySound(&environment, m_programWork, "type null");
    return environment;
}

// Runs the client once on m_program, which must have been started. The steps follow the process
// number on the command line; without steps the client lists the whole tree. Being too early on
// the bus is an ordinary failure here, so callers poll, and the error keeps the text of the last
// failed try.
std::optional<QString> AccessibilityEndToEndTest::RunClient(const QStringList& steps,
                                                            QString* error) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x.display());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.start(kPython, QStringList{QStringLiteral(OB_ATSPI_TREE),
                                      QString::number(m_program->processId())} +
                              steps);
    if (!client.waitForFinished(kStepTimeoutMs)) {
        // QProcess must not be destroyed while its program runs, so the client is killed and
        // waited for before returning.
        client.kill();
        client.waitForFinished();
        *error = QStringLiteral("the AT-SPI client did not finish");
        return std::nullopt;
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        *error = QStringLiteral("the AT-SPI client ended with %1: %2")
                     .arg(client.exitCode())
                     .arg(QString::fromUtf8(client.readAllStandardError()));
        return std::nullopt;
    }
    return QString::fromUtf8(client.readAllStandardOutput());
}

// A failed QVERIFY returns from this function only, so callers must look at currentTestFailed
// before they go on; m_program may be null then.
void AccessibilityEndToEndTest::StartProgram(bool player) {
    // Function and row name the folder, as in "everyControlIsNamed-score window", so no row finds
    // settings or a log left by another.
    m_programWork = m_work.filePath(QString::fromUtf8(QTest::currentTestFunction()) + u'-' +
                                    QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(m_programWork));
    QString error;
    const QProcessEnvironment environment = programEnvironment(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString program = m_installed->program;
    QStringList arguments;
    if (player) {
        // The player puts this file name in its title, and the "player window" row looks for it
        // there.
        const QString tune = m_programWork + QStringLiteral("/tune.txt");
        QVERIFY(ob::test::WriteBytes(tune, "P120\r\nd4 r4 m4 [d4 m4 s4]2\r\n"));
        program = m_installed->appFolder + QStringLiteral("/ORFA.EXE");
        arguments = {tune};
    }
    m_program = StartInHome(program, environment, m_programWork, &error, arguments);
    QVERIFY2(m_program, qPrintable(error));
}

// The presses are client steps done before the look, empty where the first window is the one
// wanted. Role and window are matched exactly by FindWindow.
void AccessibilityEndToEndTest::everyControlIsNamed_data() {
    QTest::addColumn<bool>("player");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("window");
    QTest::newRow("score window") << false << QStringList{} << "frame" << kScoreCaption.toString();
    QTest::newRow("editor") << false << QStringList{QStringLiteral("press"), QStringLiteral("編集")}
                            << "frame"
                            << "新規作成";
    QTest::newRow("player location dialog")
        << false << QStringList{QStringLiteral("press"), QStringLiteral("Orfa本体設定")} << "dialog"
        << "Orfa本体設定";
    QTest::newRow("player window") << true << QStringList{} << "frame"
                                   << "Orfa プレーヤー - tune.txt";
}

void AccessibilityEndToEndTest::everyControlIsNamed() {
    QFETCH(bool, player);
    QFETCH(QStringList, presses);
    QFETCH(QString, role);
    QFETCH(QString, window);
    StartProgram(player);
    if (QTest::currentTestFailed()) {
        return;
    }
    QString error;
    // The program is on the bus once its first window is; a press is done then.
    if (!presses.isEmpty()) {
        const bool pressed = WaitFor(
            [&] {
                // Fails and is repeated until the program is on the bus; the first success ends
                // the polling.
                return RunClient(presses, &error).has_value() ||
                       m_program->state() == QProcess::NotRunning;
            },
            kStartTimeoutMs);
        // The wait also ends when the program does, so the state is tested again to tell a done
        // press from a program that died.
        QVERIFY2(pressed && m_program->state() == QProcess::Running, qPrintable(error));
    }
    QList<AccessibleNode> nodes;
    std::optional<qsizetype> found;
    const bool shown = WaitFor(
        [&] {
            // Nodes and index come from the same listing, so the index still fits the list when
            // FaultsUnder uses it. A failed run leaves both as they were.
            if (const std::optional<QString> listing = RunClient({}, &error)) {
                nodes = ParseTree(*listing);
                found = FindWindow(nodes, role, window);
            }
            return found.has_value() || m_program->state() == QProcess::NotRunning;
        },
        kStartTimeoutMs);
    QVERIFY2(
        shown && found,
        qPrintable(QStringLiteral("no showing %1 \"%2\" on the bus: %3").arg(role, window, error)));

    // All faults of the window are gathered first, so one run names every control that needs work.
    const QStringList faults = FaultsUnder(nodes, *found);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void AccessibilityEndToEndTest::staffCellIsReadAfterAClick_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("name");
    // The table's rows run from the highest line down; its first two columns
    // are the key-signature and previous-note columns.
    QTest::newRow("a quarter note on middle C")
        << 0 << 4 << 1 << QStringLiteral("ド4、1小節 1、4分音符");
    QTest::newRow("a quarter rest in the second bar")
        << 17 << 9 << 3 << QStringLiteral("ラ4、2小節 2、4分休符");
}

void AccessibilityEndToEndTest::staffCellIsReadAfterAClick() {
    QFETCH(int, column);
    QFETCH(int, line);
    QFETCH(int, button);
    QFETCH(QString, name);
    StartProgram(false);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Managed, because initTestCase started the server with a window manager.
    const Desktop desktop(m_x.display(), true);
    const std::uint32_t score =
        WaitForOneWindow(desktop, *m_program, kScoreCaption.toString(), kStartTimeoutMs);
    QVERIFY2(score != 0, "the score window did not appear");
    const QStringList cell{QStringLiteral("cell"), QStringLiteral("五線"),
                           QString::number(20 - line), QString::number(2 + column)};
    QString error;
    std::optional<QString> before;
    // Reads the cell before the click, so that a change can be told afterwards. The wait also
    // covers the time until the program answers on the bus.
    QVERIFY2(
        WaitFor([&] { return (before = RunClient(cell, &error)).has_value(); }, kStartTimeoutMs),
        qPrintable(error));

    QVERIFY(desktop.ClickInClient(score, kScoreClientHeight, CellPoint(column, line), button));
    std::optional<AccessibleNode> read;
    const bool changed = WaitFor(
        [&] {
            const std::optional<QString> listing = RunClient(cell, &error);
            const QList<AccessibleNode> nodes =
                listing ? ParseTree(*listing) : QList<AccessibleNode>{};
            // A cell step should list just that cell; any other number of nodes is no reading, and
            // the next try decides.
            if (nodes.size() == 1) {
                read = nodes.first();
            }
            // The click takes effect in another process, so the old name may be read for a while.
            // Only a name that differs from the first reading ends the wait.
            return read && read->name != ParseTree(*before).value(0).name;
        },
        kStepTimeoutMs);
    QVERIFY2(changed, qPrintable(QStringLiteral("before: %1 after: %2 %3")
                                     .arg(*before, read ? read->name : QString(), error)));
    // A successful wait implies that a node was read, so it can be used without a test from here
    // on.
    QCOMPARE(read->role, QStringLiteral("table cell"));
    QCOMPARE(read->name, name);
}

}  // namespace ob::e2e

// The test needs only an event loop for its processes; the windows belong to the programs it
// starts, so it runs without a display of its own.
QTEST_GUILESS_MAIN(ob::e2e::AccessibilityEndToEndTest)
#include "tst_accessibility_end_to_end.moc"
