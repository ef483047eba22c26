// scripts/with-xvfb.sh run without a display: the command runs on a private Xvfb of
// its own, also when the first free-looking number is held by a server that left no
// trace in /tmp (one in a chroot or container that shares the network).
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <memory>

#include "tests/support/processes.h"

namespace ob {

namespace {

// The first display number from :90 without a lock file or a socket in /tmp: the one
// the script tries first.
int FirstUntakenLooking(int from) {
    int number = from;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
        ++number;
    }
    return number;
}

// An Xvfb that holds only its number's abstract socket: no lock file, no socket file.
std::unique_ptr<QProcess> StartTraceless(int number) {
    auto server = std::make_unique<QProcess>();
    server->setStandardErrorFile(QProcess::nullDevice());
    server->start(QStringLiteral("Xvfb"),
                  {QStringLiteral(":%1").arg(number), QStringLiteral("-nolock"),
                   QStringLiteral("-nolisten"), QStringLiteral("unix"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("64x64x24")});
    QByteArray written;
    while (server->waitForStarted(10000) && !written.contains('\n') &&
           server->waitForReadyRead(15000)) {
        written += server->readAllStandardOutput();
    }
    if (written.trimmed() != QByteArray::number(number)) {
        test::StopProcess(server);
        return nullptr;
    }
    return server;
}

struct Run {
    int exitCode = -1;
    QString display;  // the DISPLAY the command saw
    QString screen;   // the size of the screen a client found there, as xdpyinfo tells it
};

Run RunWithoutDisplay(const QString& commandTail) {
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(OB_WITH_XVFB), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("echo \"$DISPLAY\"; xdpyinfo | grep dimensions; ") + commandTail});
    Run run;
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = script.exitCode();
    const QStringList lines =
        QString::fromUtf8(script.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.display = lines.value(0);
    run.screen = lines.value(1).simplified();
    return run;
}

}  // namespace

class TestWithXvfb : public QObject {
    Q_OBJECT

  private slots:
    void ownDisplay_data();
    void ownDisplay();
};

void TestWithXvfb::ownDisplay_data() {
    QTest::addColumn<bool>("tracelessFirst");
    QTest::addColumn<QString>("commandTail");
    QTest::addColumn<int>("exitCode");
    // First: a server of an earlier row may still be on its way out, its number not yet free.
    QTest::newRow("first number held without a trace") << true << "exit 0" << 0;
    QTest::newRow("free numbers") << false << "exit 0" << 0;
    QTest::newRow("the command's failure comes back") << false << "exit 3" << 3;
}

void TestWithXvfb::ownDisplay() {
    QFETCH(bool, tracelessFirst);
    QFETCH(QString, commandTail);
    QFETCH(int, exitCode);
    std::unique_ptr<QProcess> traceless;
    int held = 0;
    if (tracelessFirst) {
        // Another program may take a number meanwhile: then the next one that looks free.
        for (int from = 90; !traceless && from <= 140; from = held + 1) {
            held = FirstUntakenLooking(from);
            traceless = StartTraceless(held);
        }
        QVERIFY(traceless);
    }
    const Run run = RunWithoutDisplay(commandTail);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.display.startsWith(u':'), qPrintable(run.display));
    // The script's own server, never the one already there (whose screen is tiny).
    QVERIFY2(run.screen.startsWith(QStringLiteral("dimensions: 1280x1024 pixels")),
             qPrintable(run.screen));
    if (tracelessFirst) {
        QVERIFY2(run.display != QStringLiteral(":%1").arg(held), qPrintable(run.display));
    }
    test::StopProcess(traceless);
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::TestWithXvfb)
#include "tst_with_xvfb.moc"
