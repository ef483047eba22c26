// The close channel on its own, without a display: the endpoints that programs open
// (close_channel_peer, which opens its channel before its QCoreApplication, as the
// player does), the ones killed programs leave behind, and the messenger that finds
// and closes them.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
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
#include "tests/support/scoped_environment.h"

namespace ob::test {
namespace {

using namespace std::chrono_literals;

// A socket file with nobody listening on it: what a player killed with SIGKILL leaves.
bool MakeStaleEndpoint(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}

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
    void programThatKeepsOpenIsWaitedForUntilTheTimeout();
    void channelTakesOnlyTheCloseRequest_data();
    void channelTakesOnlyTheCloseRequest();
    void channelTakesOverNamesLeftUnderItsProcessId();
    void userFolderIsPrivateWithoutARuntimeFolder_data();
    void userFolderIsPrivateWithoutARuntimeFolder();

  private:
    QString Folder() const { return m_dir->filePath(QStringLiteral("orfa-beginner")); }
    QProcess* StartPeer(const QString& windowClass, const char* mode);

    std::optional<QTemporaryDir> m_dir;
    std::vector<Peer> m_peers;
};

void CloseChannelTest::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void CloseChannelTest::cleanup() {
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
    process->setArguments({Folder(), windowClass, QString::fromLatin1(mode)});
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
    // endpoint left by a killed one, "file:NAME" some other file in the folder.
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
    int fakePid = 4000000;
    if (!entries.contains(QStringLiteral("no-folder"))) {
        QVERIFY(QDir().mkpath(Folder()));
    }
    for (const QString& entry : entries) {
        const QString kind = entry.section(u':', 0, 0);
        const QString value = entry.section(u':', 1);
        if (kind == u"end") {
            QVERIFY(StartPeer(value, "end"));
        } else if (kind == u"stale") {
            const QString path = CloseChannelPath(Folder(), value, ++fakePid);
            QVERIFY(MakeStaleEndpoint(path));
            stale.push_back(path);
        } else if (kind == u"file") {
            const QString path = QDir(Folder()).filePath(value);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            files.push_back(path);
        }
    }
    const auto matches = [&](const QString& windowClass) {
        return windowClass.compare(query, Qt::CaseInsensitive) == 0;
    };

    const std::unique_ptr<WindowMessenger> messenger = CreateLocalWindowMessenger(Folder());
    QCOMPARE(messenger->WindowOfClassExists(query), exists);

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
    QVERIFY(!messenger->WindowOfClassExists(query));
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
    for (const QString& path : files) {
        QVERIFY(QFileInfo::exists(path));
    }
    // Every program that ended took its endpoint with it.
    if (matches(QStringLiteral("CN_ORFA"))) {
        QCOMPARE(CloseChannelEntries(Folder(), query),
                 files.filter(QRegularExpression(QStringLiteral("\\.[0-9]+$"))));
    }
}

void CloseChannelTest::programThatKeepsOpenIsWaitedForUntilTheTimeout() {
    QProcess* peer = StartPeer(QStringLiteral("CN_ORFA"), "ignore");
    QVERIFY(peer);
    const std::unique_ptr<WindowMessenger> messenger = CreateLocalWindowMessenger(Folder());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 300ms));
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 290 && elapsed < 1500, qPrintable(QString::number(elapsed)));
    QCOMPARE(peer->state(), QProcess::Running);
    // Still found, so the close loop goes on trying until its own bound.
    QVERIFY(messenger->WindowOfClassExists(QStringLiteral("CN_ORFA")));
}

void CloseChannelTest::channelTakesOnlyTheCloseRequest_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("taken");
    QTest::newRow("close") << QByteArray(kCloseRequest) << true;
    QTest::newRow("close without the line end") << QByteArray("close") << false;
    QTest::newRow("upper case") << QByteArray("CLOSE\n") << false;
    QTest::newRow("more after the line") << QByteArray("close\nnow\n") << false;
    QTest::newRow("long junk") << QByteArray(300, 'x') << false;
    QTest::newRow("a NUL inside") << QByteArray("clo\0se\n", 7) << false;
    QTest::newRow("nothing said") << QByteArray() << false;
}

void CloseChannelTest::channelTakesOnlyTheCloseRequest() {
    QFETCH(QByteArray, request);
    QFETCH(bool, taken);
    std::atomic<int> handled{0};
    auto channel = std::make_unique<CloseChannel>(Folder(), QStringLiteral("CN_ORFA"),
                                                  [&handled] { ++handled; });
    QVERIFY2(channel->isListening(), qPrintable(channel->errorString()));
    const QString path = channel->path();
    QCOMPARE(CloseChannelEntries(Folder(), QStringLiteral("cn_orfa")), QStringList{path});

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
    QVERIFY(QDir(Folder()).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
}

void CloseChannelTest::channelTakesOverNamesLeftUnderItsProcessId() {
    // A killed program whose process id has come round to this one left both names.
    const QString path =
        CloseChannelPath(Folder(), QStringLiteral("CN_ORFA"), QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(Folder()));
    QVERIFY(MakeStaleEndpoint(path));
    QVERIFY(MakeStaleEndpoint(path + QStringLiteral(".new")));
    {
        const CloseChannel channel(Folder(), QStringLiteral("CN_ORFA"), [] {});
        QVERIFY2(channel.isListening(), qPrintable(channel.errorString()));
        QCOMPARE(channel.path(), path);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".new")));
        QVERIFY(
            CreateLocalWindowMessenger(Folder())->WindowOfClassExists(QStringLiteral("CN_ORFA")));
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
    QCOMPARE(CloseChannelEntries(folder, QStringLiteral("CN_ORFA")), QStringList());
    {
        CloseChannel channel(folder, QStringLiteral("CN_ORFA"), [] {});
        QVERIFY2(channel.isListening(), qPrintable(channel.errorString()));
        QCOMPARE(CloseChannelEntries(CloseChannelFolder(), QStringLiteral("CN_ORFA")),
                 QStringList{channel.path()});
    }
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"orfa-beginner"});
    QCOMPARE(QDir(shared + "/orfa-beginner")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"cn_orfa.1"});
}

}  // namespace ob::test

QTEST_GUILESS_MAIN(ob::test::CloseChannelTest)
#include "tst_close_channel.moc"
