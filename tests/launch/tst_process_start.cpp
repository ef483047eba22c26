// The platform's process start on real programs: what a started player inherits
// (its one argument, the standard streams, no other descriptor but a link it is
// given, a session of its own, default signals), that it is collected when it ends,
// that it outlives an application killed with its whole process group, and that a
// failed exec is reported in the words QProcess used for it.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/process_start.h"
#include "tests/support/poll_until.h"

namespace ob::test {
namespace {

constexpr int kReportTimeoutMs = 20000;

bool WriteScript(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return false;
    }
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// "key value" lines of a report into a map.
QMap<QString, QString> ReadReport(const QString& path) {
    QFile file(path);
    QMap<QString, QString> values;
    if (!file.open(QIODevice::ReadOnly)) {
        return values;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0) {
            values.insert(QString::fromUtf8(line.left(blank)),
                          QString::fromUtf8(line.mid(blank + 1)));
        }
    }
    return values;
}

// Whether a process is there and has not ended; an ended one that nobody collected
// is still listed, in state Z.
bool Running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// What one of our own descriptors refers to, as the player's report names it.
QString OwnDescriptor(int fd) {
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), target, sizeof target);
    return size > 0 ? QString::fromUtf8(target, size) : QString();
}

bool Listed(qint64 pid) {
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// A player stand-in in sh that reports what it inherited into REPORT (written whole
// by a rename), then waits until the file STOP appears.
QByteArray ReportingPlayer(const QString& report, int strayDescriptor, bool waitForStop) {
    QByteArray script =
        "#!/bin/sh\n"
        "out='" +
        QFile::encodeName(report) +
        "'\n"
        "in=$(readlink /proc/$$/fd/0)\n"
        "out1=$(readlink /proc/$$/fd/1)\n"
        "out2=$(readlink /proc/$$/fd/2)\n"
        // Not through a command substitution: its own pipe would take the lowest
        // free descriptor of this shell, 3 when nothing was inherited there.
        "readlink /proc/$$/fd/3 > \"$out.fd3\" || :\n"
        "link=$(cat \"$out.fd3\")\n"
        "{\n"
        "  echo \"fd0 $in\"\n"
        "  echo \"fd1 $out1\"\n"
        "  echo \"fd2 $out2\"\n"
        "  echo \"fd3 $link\"\n"
        "  echo \"count $#\"\n"
        "  echo \"argument $1\"\n"
        "  read -r pid comm state ppid pgrp sid rest < /proc/$$/stat\n"
        "  echo \"pid $pid\"\n"
        "  echo \"ppid $ppid\"\n"
        "  echo \"pgrp $pgrp\"\n"
        "  echo \"sid $sid\"\n"
        "  grep -E '^Sig(Blk|Ign):' /proc/$$/status | tr -d ':' | tr '\\t' ' '\n"
        "  [ -e /proc/$$/fd/" +
        QByteArray::number(strayDescriptor) +
        " ] && echo 'stray yes' || echo 'stray no'\n"
        "} > \"$out.part\"\n"
        "mv \"$out.part\" \"$out\"\n";
    if (waitForStop) {
        script += "while [ ! -e \"$out.stop\" ]; do sleep 0.05; done\n";
    }
    return script;
}

}  // namespace

class ProcessStartTest final : public QObject {
    Q_OBJECT

  private slots:
    void startedPlayerInheritsOnlyWhatItShould_data();
    void startedPlayerInheritsOnlyWhatItShould();
    void playerOutlivesAnApplicationKilledWithItsGroup();
    void failedExecIsReportedAsQProcessReportedIt_data();
    void failedExecIsReportedAsQProcessReportedIt();
};

void ProcessStartTest::startedPlayerInheritsOnlyWhatItShould_data() {
    QTest::addColumn<bool>("linked");
    QTest::newRow("started on its one argument") << false;
    QTest::newRow("started with a link") << true;
}

void ProcessStartTest::startedPlayerInheritsOnlyWhatItShould() {
    QFETCH(bool, linked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A descriptor the application opened without close-on-exec, as a library might.
    const int stray = ::fcntl(STDERR_FILENO, F_DUPFD, 50);
    QVERIFY(stray >= 50);
    // An ignored and a blocked signal of the application must not reach the player.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    QCOMPARE(::sigaction(SIGUSR1, &ignore, &before), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigset_t mask;
    QCOMPARE(::pthread_sigmask(SIG_BLOCK, &blocked, &mask), 0);

    const QString report = dir.filePath(QStringLiteral("report"));
    const QString player = dir.filePath(QStringLiteral("a b/ORFA.EXE"));
    QVERIFY(QDir().mkpath(QFileInfo(player).path()));
    QVERIFY(WriteScript(player, ReportingPlayer(report, stray, false)));
    const QString argument = dir.filePath(QStringLiteral("フォルダ 'x' \"y\" $HOME/tyoi.txt"));

    // The link is made as the application makes it, closed on exec.
    int link[2] = {-1, -1};
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link), 0);
    const QString linkTarget = OwnDescriptor(link[1]);

    const std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
    QString error;
    const bool started = linked ? starter->StartLinked(player, {argument}, link[1], &error) != 0
                                : starter->StartDetached(player, argument, &error);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGUSR1, &before, nullptr);
    ::close(stray);
    ::close(link[0]);
    ::close(link[1]);
    QVERIFY2(started, qPrintable(error));

    QVERIFY(WaitUntil([&] { return QFileInfo::exists(report); }, kReportTimeoutMs));
    const QMap<QString, QString> values = ReadReport(report);
    QCOMPARE(values.value(QStringLiteral("count")), QStringLiteral("1"));
    QCOMPARE(values.value(QStringLiteral("argument")), argument);
    QCOMPARE(values.value(QStringLiteral("stray")), QStringLiteral("no"));
    // Standard input, output and error are the application's.
    for (const int fd : {0, 1, 2}) {
        QCOMPARE(values.value(QStringLiteral("fd%1").arg(fd)), OwnDescriptor(fd));
    }
    // Descriptor 3 is the link it was given, or nothing.
    QCOMPARE(values.value(QStringLiteral("fd3")), linked ? linkTarget : QString());
    // Its own session and process group, led by itself.
    const QString pid = values.value(QStringLiteral("pid"));
    QVERIFY(!pid.isEmpty());
    QCOMPARE(values.value(QStringLiteral("sid")), pid);
    QCOMPARE(values.value(QStringLiteral("pgrp")), pid);
    QCOMPARE(values.value(QStringLiteral("SigBlk")), QStringLiteral("0000000000000000"));
    const quint64 ignored = values.value(QStringLiteral("SigIgn")).toULongLong(nullptr, 16);
    QCOMPARE(ignored & (quint64(1) << (SIGUSR1 - 1)), quint64(0));

    // A direct child of the application, so nobody else would collect its end.
    QCOMPARE(values.value(QStringLiteral("ppid")).toLongLong(), qint64(::getpid()));
    QVERIFY2(WaitUntil([&] { return !Listed(pid.toLongLong()); }, kReportTimeoutMs),
             "the ended player stays behind as a zombie");
}

// The application in a forked child that leads a process group of its own, as a
// shell job does; it starts the player and is then killed with its whole group, as a
// closing terminal would. The player goes on.
void ProcessStartTest::playerOutlivesAnApplicationKilledWithItsGroup() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("report"));
    const QString player = dir.filePath(QStringLiteral("ORFA.EXE"));
    QVERIFY(WriteScript(player, ReportingPlayer(report, 1000, true)));
    const QByteArray playerPath = QFile::encodeName(player);
    const QByteArray reportPath = QFile::encodeName(report);

    const pid_t application = ::fork();
    QVERIFY(application >= 0);
    if (application == 0) {
        // The kill below must reach this group alone, never the test's.
        if (::setpgid(0, 0) != 0 || ::getpgrp() != ::getpid()) {
            ::_exit(5);
        }
        const std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
        QString error;
        if (!starter->StartDetached(QFile::decodeName(playerPath),
                                    QStringLiteral("/nowhere/tyoi.txt"), &error)) {
            ::_exit(2);
        }
        if (!WaitUntil([&] { return ::access(reportPath.constData(), F_OK) == 0; }, 20000)) {
            ::_exit(4);
        }
        ::kill(0, SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(application, &status, 0), application);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             qPrintable(QStringLiteral("the application ended with status %1").arg(status)));

    const qint64 pid = ReadReport(report).value(QStringLiteral("pid")).toLongLong();
    QVERIFY(pid > 0);
    QVERIFY2(Running(pid), "the player ended with the application's group");
    // Ours to end now.
    QVERIFY(QFile(report + QStringLiteral(".stop")).open(QIODevice::WriteOnly));
    QVERIFY(WaitUntil([&] { return !Running(pid); }, kReportTimeoutMs));
}

void ProcessStartTest::failedExecIsReportedAsQProcessReportedIt_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<bool>("inFolder");
    QTest::newRow("no executable header") << QByteArray("\x01\x02\x03 not a program\n") << true;
    QTest::newRow("a broken executable header") << QByteArray(
                                                       "\x7f"
                                                       "ELF garbage\0\1\2",
                                                       15)
                                                << true;
    QTest::newRow("a script whose interpreter is missing")
        << QByteArray("#!/no/such/interpreter\nexit 0\n") << true;
    QTest::newRow("a name without a folder that is not on PATH") << QByteArray() << false;
}

void ProcessStartTest::failedExecIsReportedAsQProcessReportedIt() {
    QFETCH(QByteArray, content);
    QFETCH(bool, inFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = inFolder ? dir.filePath(QStringLiteral("ORFA.EXE"))
                                     : QStringLiteral("NO-SUCH-PLAYER-%1-ORFA.EXE").arg(::getpid());
    if (!content.isEmpty()) {
        QVERIFY(WriteScript(program, content));
    }
    const QString argument = dir.filePath(QStringLiteral("tyoi.txt"));

    QProcess reference;
    reference.setProgram(program);
    reference.setArguments({argument});
    QVERIFY(!reference.startDetached());

    const std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
    QString error;
    QVERIFY(!starter->StartDetached(program, argument, &error));
    QCOMPARE(error, reference.errorString());
}

}  // namespace ob::test

QTEST_GUILESS_MAIN(ob::test::ProcessStartTest)
#include "tst_process_start.moc"
