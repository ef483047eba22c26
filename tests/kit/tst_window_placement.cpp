/*
 * Checks how PlaceAwayFrom picks a rectangle for a window inside a screen area, clear of a list of
 * other windows, or picks none when no side has room. Each data row gives the inputs and the exact
 * result expected. The test body compares that result first, then holds any place to the general
 * rules, so a row with a wrongly worked expectation is caught as well.
 */
#include <QTest>
#include <optional>
#include <vector>

#include "kit/window_placement.h"

namespace ob {

using Place = std::optional<QRect>;

class TestWindowPlacement : public QObject {
    Q_OBJECT
  private slots:
    void placesBesideAndNeverOver_data();
    void placesBesideAndNeverOver();
};

void TestWindowPlacement::placesBesideAndNeverOver_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QList<QRect>>("avoid");
    QTest::addColumn<Place>("expected");

    const QRect screen(0, 0, 1280, 1024);
    const QSize player(762, 590);
    const QRect score(0, 0, 704, 340);
    QTest::newRow("below the score window")
        << screen << player << QList{score} << Place({{0, 340}, player});
    // Directly below would start at x 900, but 1280 - 762 = 518 is the furthest right the player
    // still fits.
    QTest::newRow("below, moved in from the right edge")
        << screen << player << QList{QRect(900, 0, 380, 300)} << Place({{518, 300}, player});
    // Below leaves 700 - 340 = 360 of the 590 needed; the right leaves 1600 - 704 = 896.
    QTest::newRow("no room below: to the right")
        << QRect(0, 0, 1600, 700) << player << QList{score} << Place({{704, 0}, player});
    // Below leaves 84 and the right 576, both too small; above has 600, so y is 600 - 590 = 10.
    QTest::newRow("no room below or right: above")
        << screen << player << QList{QRect(0, 600, 704, 340)} << Place({{0, 10}, player});
    QTest::newRow("only left has room")
        << QRect(0, 0, 1600, 700) << player << QList{QRect(800, 0, 800, 700)}
        << Place({{38, 0}, player});
    QTest::newRow("a panel at the top: the area's own origin")
        << QRect(0, 30, 1280, 994) << player << QList{QRect(0, 30, 704, 340)}
        << Place({{0, 370}, player});
    QTest::newRow("below the score window, right of its dialog")
        << screen << player << QList{score, QRect(0, 340, 300, 250)} << Place({{300, 340}, player});
    // A window manager that centres the score window on a wide screen leaves
    // strips on every side; the widest side takes a narrower player.
    QTest::newRow("centred on a wide screen: narrower, to the right")
        << QRect(0, 0, 1920, 1080) << player << QList{QRect(608, 367, 704, 345)}
        << Place({{1312, 367}, QSize(608, 590)});
    // The strips are 48 wide at the sides and 130 high above and below, all under the minimum.
    QTest::newRow("centred on a small screen: nowhere")
        << QRect(0, 0, 800, 600) << player << QList{QRect(48, 130, 704, 340)} << Place();
    QTest::newRow("nothing to avoid: nowhere chosen")
        << screen << player << QList<QRect>{} << Place();
    // Cut to the full width and to the height left below, 1024 - 340 = 684.
    QTest::newRow("a window larger than the screen")
        << screen << QSize(1400, 1100) << QList{score} << Place({{0, 340}, QSize(1280, 684)});
    QTest::newRow("an empty area") << QRect() << player << QList{score} << Place();
}

void TestWindowPlacement::placesBesideAndNeverOver() {
    QFETCH(QRect, available);
    QFETCH(QSize, preferred);
    QFETCH(QList<QRect>, avoid);
    QFETCH(Place, expected);
    // Shared by all rows; the narrowed and refused results depend on it.
    const QSize minimum(400, 300);
    const std::vector<QRect> windows(avoid.begin(), avoid.end());
    const Place place = PlaceAwayFrom(available, preferred, minimum, windows);
    QCOMPARE(place, expected);
    if (place) {
        QVERIFY(available.contains(*place));
        QVERIFY(place->width() >= minimum.width() && place->height() >= minimum.height());
        for (const QRect& window : windows) {
            // Touching edges do not intersect: a player at y 340 clears a window covering rows 0
            // to 339.
            QVERIFY(!place->intersects(window));
        }
    }
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::TestWindowPlacement)
#include "tst_window_placement.moc"
