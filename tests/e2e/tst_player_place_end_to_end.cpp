// Where the player opens: the installed application on a private X server of a
// usual desktop size, a melody converted, and the player's window beside the
// score window rather than over it.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "tests/e2e/desktop.h"
#include "tests/e2e/installed_build.h"
#include "tests/e2e/score_window_places.h"

namespace ob::e2e {

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kPlaceTimeoutMs = 10000;
// A screen with room beside the score window for the player, wherever a
// window manager puts the score window.
constexpr QSize kScreen(1920, 1080);

}  // namespace

class PlayerPlaceEndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void playerOpensBesideTheScoreWindow_data();
    void playerOpensBesideTheScoreWindow();

  private:
    TwoDesktops m_servers;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<QTemporaryDir> m_work;
    QString m_appFolder;
    std::unique_ptr<QProcess> m_app;
};

void PlayerPlaceEndToEndTest::initTestCase() {
    const QString missing = MissingTool({"xdotool", "xwininfo", "Xvfb"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    QString error;
    QVERIFY2(m_servers.Start(&error, kScreen), qPrintable(error));
}

void PlayerPlaceEndToEndTest::cleanup() {
    EndApplicationAndPlayers(m_app, m_work ? m_work->path() : QString(), m_desktop.get(),
                             m_appFolder);
    m_work.reset();
}

void PlayerPlaceEndToEndTest::playerOpensBesideTheScoreWindow_data() {
    QTest::addColumn<bool>("managed");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void PlayerPlaceEndToEndTest::playerOpensBesideTheScoreWindow() {
    QFETCH(bool, managed);
    m_desktop = m_servers.Open(managed);
    m_work.emplace();
    QVERIFY(m_work->isValid());
    QString error;
    StartedApplication started =
        InstallAndStartApplication(*m_desktop, m_work->path(), kStartTimeoutMs, &error);
    m_app = std::move(started.process);
    m_appFolder = started.installed.appFolder;
    const std::uint32_t score = started.scoreWindow;
    QVERIFY2(score != 0, qPrintable(error));

    QVERIFY(m_desktop->ClickInClient(score, kScoreClientHeight, PreviousNotePoint(4)));
    QVERIFY(m_desktop->ClickInClient(score, kScoreClientHeight, kConvertButton));
    QList<std::uint32_t> players;
    QVERIFY2(WaitFor(
                 [&] {
                     players = m_desktop->visibleWindowsOfClass(kPlayerClass);
                     return players.size() == 1;
                 },
                 kStartTimeoutMs),
             "no player window appeared");

    const std::optional<QRect> scoreRect = m_desktop->geometry(score);
    QVERIFY(scoreRect);
    // A window manager may take a moment to frame and place the new window.
    std::optional<QRect> playerRect;
    const bool beside = WaitFor(
        [&] {
            playerRect = m_desktop->geometry(players.first());
            return playerRect && !scoreRect->intersects(*playerRect);
        },
        kPlaceTimeoutMs);
    QVERIFY2(beside && playerRect,
             qPrintable(QStringLiteral("score window at %1,%2 %3x%4, player at %5,%6 %7x%8")
                            .arg(scoreRect->x())
                            .arg(scoreRect->y())
                            .arg(scoreRect->width())
                            .arg(scoreRect->height())
                            .arg(playerRect ? playerRect->x() : -1)
                            .arg(playerRect ? playerRect->y() : -1)
                            .arg(playerRect ? playerRect->width() : -1)
                            .arg(playerRect ? playerRect->height() : -1)));
    QVERIFY(QRect(QPoint(0, 0), kScreen).contains(*playerRect));
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::PlayerPlaceEndToEndTest)
#include "tst_player_place_end_to_end.moc"
