// The close channel on its own, without a display: the endpoints that programs open
// (close_channel_peer, which opens its channel before its QCoreApplication, as the
// player does), the ones killed programs leave behind, and the messenger that finds
// and closes them.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/close_channel.h"
#include "platform/window_messaging_local.h"
#include "tests/support/close_channel_listeners.h"
#include "tests/support/scoped_environment.h"

namespace ob::test {
namespace {

using namespace std::chrono_literals;

// A socket file with nobody listening on it: what a player killed with SIGKILL leaves.
bool MakeStaleEndpoint(const QString& path) {
    // The kernel takes a socket path as raw bytes, so the length check below has to count encoded
    // bytes rather than QString characters.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, and the name must leave room for its terminating zero. On Linux,
    // with 108 bytes, a name of 107 passes and one of 108 is refused. The check also keeps the
    // memcpy inside the array.
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), name.size());
    // bind() is what creates the socket file. Nothing calls listen(), and closing the descriptor
    // does not unlink the name, so the file stays behind and refuses connections.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}

// The class stays beside the process so that a test can tell which programs a query should have
// ended. The unique_ptr keeps each QProcess at its address when the vector grows, so pointers
// handed out by StartPeer stay valid until cleanup().
struct Peer {
    QString windowClass;
    std::unique_ptr<QProcess> process;
};

}  // namespace

class CloseChannelTest final : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void findsAndClosesTheListeningEndpoints_data();
    void findsAndClosesTheListeningEndpoints();
    void programThatDoesNotEndKeepsNoOtherOpen_data();
    void programThatDoesNotEndKeepsNoOtherOpen();
    void answerLetsTheRequesterGoOnBeforeTheEnd();
    void channelTakesOnlyTheCloseRequest_data();
    void channelTakesOnlyTheCloseRequest();
    void channelTakesOverNamesLeftUnderItsProcessId();
    void userFolderIsPrivateWithoutARuntimeFolder_data();
    void userFolderIsPrivateWithoutARuntimeFolder();

  private:
    QString folder() const { return m_dir->filePath(QStringLiteral("orfa-beginner")); }
    QProcess* StartPeer(const QString& windowClass, const char* mode);

    // Optional, so that each row can get a new directory through emplace() and drop it through
    // reset().
    std::optional<QTemporaryDir> m_dir;
    std::vector<Peer> m_peers;
};

void CloseChannelTest::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void CloseChannelTest::cleanup() {
    // The processes are gone before m_dir.reset() deletes the folder their sockets are in. The
    // "ignore" peers and those of unasked classes are still running here, so they have to be
    // killed.
    for (Peer& peer : m_peers) {
        peer.process->kill();
        peer.process->waitForFinished(3000);
    }
    m_peers.clear();
    m_dir.reset();
}

QProcess* CloseChannelTest::StartPeer(const QString& windowClass, const char* mode) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral(OB_CHANNEL_PEER));
    process->setArguments({folder(), windowClass, QString::fromLatin1(mode)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    QElapsedTimer timer;
    timer.start();
    while (!process->canReadLine() && timer.elapsed() < 20000) {
        process->waitForReadyRead(100);
        if (process->state() == QProcess::NotRunning) {
            break;
        }
    }
    if (process->readLine() != "listening\n") {
        qWarning("the peer for %s did not listen", qPrintable(windowClass));
        return nullptr;
    }
    m_peers.push_back({windowClass, std::move(process)});
    return m_peers.back().process.get();
}

void CloseChannelTest::findsAndClosesTheListeningEndpoints_data() {
    // Entries: "end:CLASS" a program that ends on a close request, "stale:CLASS" an
    // endpoint left by a killed one, "file:NAME" some other file in the folder, and
    // "fifo:", "link:" (to a file outside), "dir:" and "foreign:" (another user's
    // file) of that name.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("closes");

    const QString orfa = QStringLiteral("CN_ORFA");
    QTest::newRow("no folder at all")
        << QStringList{QStringLiteral("no-folder")} << orfa << false << 0;
    QTest::newRow("empty folder") << QStringList{} << orfa << false << 0;
    QTest::newRow("one live") << QStringList{QStringLiteral("end:CN_ORFA")} << orfa << true << 1;
    QTest::newRow("one live, asked in the close loop's spelling")
        << QStringList{QStringLiteral("end:CN_ORFA")} << QStringLiteral("CN_orfa") << true << 1;
    QTest::newRow("one stale") << QStringList{QStringLiteral("stale:cn_orfa")} << orfa << false
                               << 0;
    QTest::newRow("several live and stale ones")
        << QStringList{QStringLiteral("stale:cn_orfa"), QStringLiteral("end:CN_ORFA"),
                       QStringLiteral("stale:cn_orfa"), QStringLiteral("end:CN_ORFA"),
                       QStringLiteral("end:CN_ORFA")}
        << orfa << true << 3;
    QTest::newRow("other classes and other files are no players")
        << QStringList{QStringLiteral("end:CN_ORFA_EDITOR"),
                       QStringLiteral("end:CN_ORF"),
                       QStringLiteral("stale:cn_orfa_editor"),
                       QStringLiteral("file:cn_orfa"),
                       QStringLiteral("file:cn_orfa.txt"),
                       QStringLiteral("file:cn_orfa.12.new"),
                       QStringLiteral("file:cn_orfa.")}
        << orfa << false << 0;
    QTest::newRow("a regular file named like an endpoint")
        << QStringList{QStringLiteral("file:cn_orfa.123"), QStringLiteral("end:CN_ORFA")} << orfa
        << true << 1;
    QTest::newRow("files of every other kind named like endpoints")
        << QStringList{QStringLiteral("fifo:cn_orfa.5"), QStringLiteral("link:cn_orfa.6"),
                       QStringLiteral("dir:cn_orfa.7"),  QStringLiteral("file:CN_ORFA.8"),
                       QStringLiteral("end:CN_ORFA"),    QStringLiteral("stale:cn_orfa")}
        << orfa << true << 1;
    QTest::newRow("another user's file named like an endpoint")
        << QStringList{QStringLiteral("foreign:cn_orfa.9"), QStringLiteral("file:cn_orfa.10")}
        << orfa << false << 0;
    QTest::newRow("prefix of the class")
        << QStringList{QStringLiteral("end:CN_ORFA")} << QStringLiteral("CN_ORF") << false << 0;
    QTest::newRow("empty class") << QStringList{QStringLiteral("end:CN_ORFA")} << QString() << false
                                 << 0;
    QTest::newRow("class that climbs out of the folder")
        << QStringList{QStringLiteral("end:CN_ORFA")} << QStringLiteral("../orfa-beginner/cn_orfa")
        << false << 0;
    QTest::newRow("class with wildcards")
        << QStringList{QStringLiteral("end:CN_ORFA")} << QStringLiteral("cn_*") << false << 0;
}

void CloseChannelTest::findsAndClosesTheListeningEndpoints() {
    QFETCH(QStringList, entries);
    QFETCH(QString, query);
    QFETCH(bool, exists);
    QFETCH(int, closes);

    QStringList stale;
    QStringList files;
    QStringList kept;  // no file of ours to remove, whatever its name
    // What a link in the folder points to lies outside it, and stays.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    int fakePid = 4000000;
    if (!entries.contains(QStringLiteral("no-folder"))) {
        QVERIFY(QDir().mkpath(folder()));
    }
    for (const QString& entry : entries) {
        const QString kind = entry.section(u':', 0, 0);
        const QString value = entry.section(u':', 1);
        if (kind == u"end") {
            QVERIFY(StartPeer(value, "end"));
        } else if (kind == u"stale") {
            const QString path = CloseChannelPath(folder(), value, ++fakePid);
            QVERIFY(MakeStaleEndpoint(path));
            stale.push_back(path);
        } else {
            const QString path = QDir(folder()).filePath(value);
            const QByteArray name = QFile::encodeName(path);
            if (kind == u"fifo") {
                QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            } else if (kind == u"link") {
                QVERIFY(QFile::link(target, path));
            } else if (kind == u"dir") {
                QVERIFY(QDir().mkdir(path));
                kept.push_back(path);
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            if (kind == u"foreign") {
                // Only the superuser can give a file away.
                if (::chown(name.constData(), 4321, 4321) != 0) {
                    QSKIP("no file of another user can be made here");
                }
                kept.push_back(path);
            }
            files.push_back(path);
        }
    }
    const auto matches = [&](const QString& windowClass) {
        return windowClass.compare(query, Qt::CaseInsensitive) == 0;
    };

    const std::unique_ptr<WindowMessenger> messenger = CreateLocalWindowMessenger(folder());
    QCOMPARE(ListensOnCloseChannel(query, folder()), exists);

    int closed = 0;
    while (closed <= closes && messenger->CloseWindowOfClass(query, 2000ms)) {
        ++closed;
        // The close returns once the program has ended: its connection is its life.
        int ended = 0;
        for (Peer& peer : m_peers) {
            if (matches(peer.windowClass) && (peer.process->state() == QProcess::NotRunning ||
                                              peer.process->waitForFinished(2000))) {
                ++ended;
            }
        }
        QCOMPARE(ended, closed);
    }
    QCOMPARE(closed, closes);
    QVERIFY(!ListensOnCloseChannel(query, folder()));
    // The last lookups met every stale endpoint of the class and removed it; those
    // of other classes are no business of theirs.
    for (const QString& path : stale) {
        QCOMPARE(QFileInfo::exists(path), !matches(QFileInfo(path).completeBaseName()));
    }
    for (Peer& peer : m_peers) {
        if (matches(peer.windowClass)) {
            QCOMPARE(peer.process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(peer.process->exitCode(), 0);
        } else {
            QCOMPARE(peer.process->state(), QProcess::Running);
        }
    }
    // Files of this user under the names of the class's endpoints are in the way of
    // every lookup and can never be endpoints: the last lookup removed them.
    static const QRegularExpression endpointName(QStringLiteral("^(.+)\\.[0-9]+$"));
    for (const QString& path : files) {
        const QRegularExpressionMatch name = endpointName.match(QFileInfo(path).fileName());
        const bool removed = name.hasMatch() && matches(name.captured(1)) && !kept.contains(path);
        // A link counts by itself, not by what it points to.
        QCOMPARE(QFileInfo(path).isSymLink() || QFileInfo::exists(path), !removed);
    }
    QVERIFY(QFileInfo::exists(target));
    // Every program that ended took its endpoint with it; what is left under those
    // names is no one's to remove.
    if (matches(QStringLiteral("CN_ORFA"))) {
        const CloseChannelEntries left = ListCloseChannel(folder(), query);
        QVERIFY(left.endpoints.isEmpty());
        QVERIFY(left.strays.isEmpty());
    }
}

void CloseChannelTest::programThatDoesNotEndKeepsNoOtherOpen_data() {
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("others");
    QTest::newRow("one that ignores the request, alone") << false << 0;
    QTest::newRow("one that ignores the request, three that end") << false << 3;
    QTest::newRow("one stopped, three that end") << true << 3;
}

// The close loop before a start, as the launch steps run it: closing until nothing
// more closes, within 2 s in all. A program that does not end (stopped, or whose
// window will not close) takes its short wait once, and the others close all the same.
void CloseChannelTest::programThatDoesNotEndKeepsNoOtherOpen() {
    QFETCH(bool, stopped);
    QFETCH(int, others);
    QProcess* stuck = StartPeer(QStringLiteral("CN_ORFA"), stopped ? "end" : "ignore");
    QVERIFY(stuck);
    if (stopped) {
        QCOMPARE(::kill(pid_t(stuck->processId()), SIGSTOP), 0);
    }
    const auto resume = qScopeGuard([stuck] { ::kill(pid_t(stuck->processId()), SIGCONT); });
    std::vector<QProcess*> ending;
    for (int i = 0; i < others; ++i) {
        ending.push_back(StartPeer(QStringLiteral("CN_ORFA"), "end"));
        QVERIFY(ending.back());
    }
    const std::unique_ptr<WindowMessenger> messenger = CreateLocalWindowMessenger(folder());
    const auto closeLoop = [&messenger] {
        QElapsedTimer timer;
        timer.start();
        int closed = 0;
        while (timer.elapsed() < 2000 &&
               messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"),
                                             std::chrono::milliseconds(2000 - timer.elapsed()))) {
            ++closed;
        }
        return std::pair{closed, timer.elapsed()};
    };

    const auto [closed, firstMs] = closeLoop();
    QCOMPARE(closed, others);
    for (QProcess* peer : ending) {
        QVERIFY(peer->state() == QProcess::NotRunning || peer->waitForFinished(2000));
        QCOMPARE(peer->exitCode(), 0);
    }
    // Bounds for a hang, far above a short wait for one and the ends of the others.
    QVERIFY2(firstMs < 2500, qPrintable(QString::number(firstMs)));
    QCOMPARE(stuck->state(), QProcess::Running);
    QVERIFY(ListensOnCloseChannel(QStringLiteral("CN_ORFA"), folder()));

    // It was asked once; the next loop does not wait for it again.
    const auto [closedAgain, secondMs] = closeLoop();
    QCOMPARE(closedAgain, 0);
    QVERIFY2(secondMs < 1000, qPrintable(QString::number(secondMs)));

    // Its request was kept queued: once it runs again it handles it and ends.
    if (stopped) {
        QCOMPARE(::kill(pid_t(stuck->processId()), SIGCONT), 0);
        QVERIFY(stuck->waitForFinished(5000));
        QVERIFY(!messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 2000ms));
        QVERIFY(ListCloseChannel(folder(), QStringLiteral("CN_ORFA")).endpoints.isEmpty());
    }
}

// A program that answers its close request (our player, once it is quiet and its
// window is gone) lets the close step go on while the rest of it ends: the close
// returns at the answer, the program still runs, and no lookup finds it again.
void CloseChannelTest::answerLetsTheRequesterGoOnBeforeTheEnd() {
    QProcess* answering = StartPeer(QStringLiteral("CN_ORFA"), "answer");
    QVERIFY(answering);
    const std::unique_ptr<WindowMessenger> messenger = CreateLocalWindowMessenger(folder());

    QVERIFY(messenger->CloseWindowOfClass(QStringLiteral("CN_orfa"), 2000ms));
    QCOMPARE(answering->state(), QProcess::Running);
    QVERIFY(!ListensOnCloseChannel(QStringLiteral("CN_ORFA"), folder()));
    QVERIFY(!messenger->CloseWindowOfClass(QStringLiteral("CN_orfa"), 2000ms));
    QVERIFY(ListCloseChannel(folder(), QStringLiteral("CN_ORFA")).endpoints.isEmpty());
    QCOMPARE(answering->state(), QProcess::Running);
}

void CloseChannelTest::channelTakesOnlyTheCloseRequest_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("taken");
    QTest::newRow("close") << QByteArray(kCloseRequest) << true;
    QTest::newRow("close without the line end") << QByteArray("close") << false;
    QTest::newRow("upper case") << QByteArray("CLOSE\n") << false;
    // The request must be the whole message; a correct first line does not carry what follows it.
    QTest::newRow("more after the line") << QByteArray("close\nnow\n") << false;
    QTest::newRow("long junk") << QByteArray(300, 'x') << false;
    // The explicit length of 7 keeps the bytes after the NUL, where a plain literal would end at
    // "clo".
    QTest::newRow("a NUL inside") << QByteArray("clo\0se\n", 7) << false;
    QTest::newRow("nothing said") << QByteArray() << false;
}

void CloseChannelTest::channelTakesOnlyTheCloseRequest() {
    QFETCH(QByteArray, request);
    QFETCH(bool, taken);
    std::atomic<int> handled{0};
    auto channel = std::make_unique<CloseChannel>(folder(), QStringLiteral("CN_ORFA"),
                                                  [&handled] { ++handled; });
    QVERIFY2(channel->isListening(), qPrintable(channel->errorString()));
    const QString path = channel->path();
    QCOMPARE(ListCloseChannel(folder(), QStringLiteral("cn_orfa")).endpoints, QStringList{path});

    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY(client.waitForConnected(1000));
    client.write(request);
    QVERIFY(request.isEmpty() || client.waitForBytesWritten(1000));
    if (taken) {
        QTRY_COMPARE(handled.load(), 1);
        // The requester is held until the channel ends.
        QVERIFY(!client.waitForDisconnected(300));
        channel.reset();
        QVERIFY(client.state() == QLocalSocket::UnconnectedState ||
                client.waitForDisconnected(1000));
    } else {
        // Dropped, and the channel goes on listening for the next one.
        QVERIFY(client.waitForDisconnected(2000));
        QCOMPARE(handled.load(), 0);
        QLocalSocket next;
        next.connectToServer(path);
        QVERIFY(next.waitForConnected(1000));
        next.write(kCloseRequest);
        QTRY_COMPARE(handled.load(), 1);
        channel.reset();
    }
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QDir(folder()).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
}

void CloseChannelTest::channelTakesOverNamesLeftUnderItsProcessId() {
    // A killed program whose process id has come round to this one left both names.
    const QString path =
        CloseChannelPath(folder(), QStringLiteral("CN_ORFA"), QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(MakeStaleEndpoint(path));
    QVERIFY(MakeStaleEndpoint(path + QStringLiteral(".new")));
    {
        const CloseChannel channel(folder(), QStringLiteral("CN_ORFA"), [] {});
        QVERIFY2(channel.isListening(), qPrintable(channel.errorString()));
        QCOMPARE(channel.path(), path);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".new")));
        QVERIFY(ListensOnCloseChannel(QStringLiteral("CN_ORFA"), folder()));
    }
    QVERIFY(!QFileInfo::exists(path));
}

void CloseChannelTest::userFolderIsPrivateWithoutARuntimeFolder_data() {
    QTest::addColumn<bool>("unset");  // else XDG_RUNTIME_DIR is a folder anyone can write
    QTest::newRow("unset") << true;
    QTest::newRow("anyone can write it") << false;
}

// Without a runtime folder of the user's own, the channel lives in a private folder:
// never the current folder, never a shared one where another user could plant an
// endpoint that the close loop would talk to.
void CloseChannelTest::userFolderIsPrivateWithoutARuntimeFolder() {
    QFETCH(bool, unset);
    const QString shared = m_dir->filePath("shared");
    const QString temp = m_dir->filePath("tmp");
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(temp));
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::WriteOther |
                                              QFile::ExeOther));
    // Planted where the channel used to be looked for.
    QVERIFY(QDir().mkpath(shared + "/orfa-beginner"));
    QVERIFY(MakeStaleEndpoint(shared + "/orfa-beginner/cn_orfa.1"));

    ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR",
                    unset ? std::nullopt : std::optional<QByteArray>(QFile::encodeName(shared)));
    environment.Set("TMPDIR", QFile::encodeName(temp));
    QVERIFY(environment.SetCurrentFolder(shared));

    const QString folder = CloseChannelFolder();
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QFileInfo(folder).path(), temp);
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::WriteGroup | QFile::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(ListCloseChannel(folder, QStringLiteral("CN_ORFA")).endpoints, QStringList());
    {
        CloseChannel channel(folder, QStringLiteral("CN_ORFA"), [] {});
        QVERIFY2(channel.isListening(), qPrintable(channel.errorString()));
        QCOMPARE(ListCloseChannel(CloseChannelFolder(), QStringLiteral("CN_ORFA")).endpoints,
                 QStringList{channel.path()});
    }
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"orfa-beginner"});
    QCOMPARE(QDir(shared + "/orfa-beginner")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"cn_orfa.1"});
}

}  // namespace ob::test

// No display is needed, but the sockets and processes want a QCoreApplication, which this main
// provides.
QTEST_GUILESS_MAIN(ob::test::CloseChannelTest)
#include "tst_close_channel.moc"
