// The lines between the application and its standby, over a real socket pair: what
// a standby takes as a play file, what the application takes as ready, and a peer
// that says too much or goes away.

#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <chrono>
#include <optional>

#include "platform/standby_link.h"

namespace ob::test {

using std::chrono::milliseconds;

class StandbyLinkTest final : public QObject {
    Q_OBJECT

  private slots:
    void playLineCarriesAnyPathWhole_data();
    void playLineCarriesAnyPathWhole();
    void standbyTakesOnlyAPlayLine_data();
    void standbyTakesOnlyAPlayLine();
    void readyIsOnlyThisBuildsLine_data();
    void readyIsOnlyThisBuildsLine();
    void linesArriveWholeAndAnEndIsSeen();
};

void StandbyLinkTest::playLineCarriesAnyPathWhole_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QStringLiteral("/home/u/orfa/tyoi.txt");
    QTest::newRow("blanks and quotes") << QStringLiteral("/tmp/a b/\"x\" 'y'/tyoi.txt");
    QTest::newRow("a line break") << QStringLiteral("/tmp/two\nlines/tyoi.txt");
    QTest::newRow("Japanese") << QStringLiteral("/home/u/楽譜/tyoi.txt");
    QTest::newRow("the words of the protocol") << QStringLiteral("/tmp/play ready playing");
}

// Whatever bytes a path holds, the standby gets that path.
void StandbyLinkTest::playLineCarriesAnyPathWhole() {
    QFETCH(QString, path);
    const QByteArray line = StandbyPlayLine(path);
    QVERIFY(!line.contains('\n'));
    QCOMPARE(StandbyPlayFile(line), std::optional<QString>(path));
}

void StandbyLinkTest::standbyTakesOnlyAPlayLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("the word alone") << QByteArray("play ");
    QTest::newRow("no blank") << QByteArray("play2f746d70");
    QTest::newRow("another word") << QByteArray("open 2f746d70");
    QTest::newRow("not hex") << QByteArray("play /tmp/tyoi.txt");
    QTest::newRow("an odd digit") << QByteArray("play 2f7");
    QTest::newRow("hex with a blank inside") << QByteArray("play 2f 74");
    QTest::newRow("a NUL byte in the path") << QByteArray("play 2f0074");
    QTest::newRow("a close request") << QByteArray("close");
}

void StandbyLinkTest::standbyTakesOnlyAPlayLine() {
    QFETCH(QByteArray, line);
    QCOMPARE(StandbyPlayFile(line), std::nullopt);
}

void StandbyLinkTest::readyIsOnlyThisBuildsLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ready");
    QTest::newRow("this build") << StandbyReadyLine() << true;
    QTest::newRow("another build") << QByteArray("ready 0.0-another") << false;
    QTest::newRow("the word alone") << QByteArray("ready") << false;
    QTest::newRow("this build and more") << StandbyReadyLine() + " x" << false;
    QTest::newRow("the answer to a play line") << QByteArray(kStandbyPlayingLine) << false;
}

void StandbyLinkTest::readyIsOnlyThisBuildsLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, ready);
    QCOMPARE(IsStandbyReadyOfThisBuild(line), ready);
}

// Lines come whole however they are cut on the way, a wait without one is bounded,
// a peer that writes a line longer than any of ours is taken for gone, and so is
// one that closes.
void StandbyLinkTest::linesArriveWholeAndAnEndIsSeen() {
    int ends[2] = {-1, -1};
    QVERIFY(StandbyLink::OpenPair(ends, nullptr));
    StandbyLink ours(ends[0]);
    {
        StandbyLink theirs(ends[1]);
        QCOMPARE(ours.ReadLine(milliseconds(20)), std::nullopt);
        QVERIFY(!ours.ended());

        QCOMPARE(::write(theirs.descriptor(), "rea", 3), ssize_t(3));
        QCOMPARE(ours.ReadLine(milliseconds(20)), std::nullopt);
        QVERIFY(theirs.Send("dy one\nplaying"));
        QCOMPARE(ours.ReadLine(milliseconds(1000)), std::optional<QByteArray>("ready one"));
        QCOMPARE(ours.ReadLine(milliseconds(1000)), std::optional<QByteArray>("playing"));

        QVERIFY(theirs.Send(QByteArray(64 * 1024, 'x')));
        QCOMPARE(ours.ReadLine(milliseconds(1000)), std::nullopt);
        QVERIFY(ours.ended());
    }
    int again[2] = {-1, -1};
    QVERIFY(StandbyLink::OpenPair(again, nullptr));
    StandbyLink left(again[0]);
    ::close(again[1]);
    QCOMPARE(left.ReadLine(milliseconds(1000)), std::nullopt);
    QVERIFY(left.ended());
    // Sending to a peer that has gone is a failure, not a SIGPIPE.
    QVERIFY(!left.Send("play 2f"));
}

}  // namespace ob::test

QTEST_GUILESS_MAIN(ob::test::StandbyLinkTest)
#include "tst_standby_link.moc"
