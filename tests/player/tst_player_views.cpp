/*
 * Checks the line splitter, the text view and the piano roll of the player's window on hand-made
 * texts and scores. The splitter is tested alone first, against the line numbers of the MML
 * parser; the text view's tests then take their lines and positions from it through lines(). A
 * position is an offset into the text from 0, while the line and column handed to the splitter
 * count from 1. Each test builds its own widgets, so the only state they share is the
 * application's: its clipboard and its palette.
 */
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "player/window/mml_text_view.h"
#include "player/window/piano_roll.h"
#include "player/window/text_lines.h"
#include "tests/support/desktop_palettes.h"

using ob::player::window::MmlTextView;
using ob::player::window::PianoRoll;
using ob::player::window::TextLines;

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data. QFETCH
// finds a column by its name and type, so both must match the addColumn call.
class TestPlayerViews : public QObject {
    Q_OBJECT
  private slots:
    void linesEndWhereTheParserEndsThem_data();
    void linesEndWhereTheParserEndsThem();
    void positionsCountCharacters_data();
    void positionsCountCharacters();
    void textViewDoesNotWrap_data();
    void textViewDoesNotWrap();
    void textViewSelectsWithTheMouseAndCopies();
    void pianoRollPaintsOnlyWhatIsInView_data();
    void pianoRollPaintsOnlyWhatIsInView();
    void viewsAreTheSameOnAnyTheme_data();
    void viewsAreTheSameOnAnyTheme();
};

void TestPlayerViews::linesEndWhereTheParserEndsThem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // An empty text still has one line, an empty one, and a line break at the very end opens
    // another. So there is one line more than there are breaks.
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("LF") << QStringLiteral("d4\nr4") << QStringList{"d4", "r4"};
    QTest::newRow("CR LF") << QStringLiteral("d4\r\nr4\r\n") << QStringList{"d4", "r4", ""};
    QTest::newRow("lone CR") << QStringLiteral("d4\rr4") << QStringList{"d4", "r4"};
    QTest::newRow("CR, then CR LF") << QStringLiteral("\r\r\nm") << QStringList{"", "", "m"};
    QTest::newRow("LF, then CR") << QStringLiteral("\n\r") << QStringList{"", "", ""};
    QTest::newRow("only LF") << QStringLiteral("\n\n\n") << QStringList{"", "", "", ""};
}

void TestPlayerViews::linesEndWhereTheParserEndsThem() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const TextLines split(text);
    QCOMPARE(split.count(), lines.size());
    for (int i = 0; i < split.count(); ++i) {
        QCOMPARE(split.line(i).toString(), lines[i]);
        // Both ends of a line must lead back to it. The end lies before the line break, so even an
        // empty line, whose start and end are the same position, is found.
        QCOMPARE(split.lineOf(split.start(i)), i);
        QCOMPARE(split.lineOf(split.end(i)), i);
    }
    // A problem on the last line is numbered as the parser numbers it.
    const ob::player::mml::Score score = ob::player::mml::Parse(text + QStringLiteral("x"));
    QCOMPARE(score.problems.last().line, split.count());
}

void TestPlayerViews::positionsCountCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("characters");
    QTest::addColumn<QString>("place");
    QTest::newRow("ASCII") << QStringLiteral("P120\nd4 xyz") << 2 << 4 << 3 << "xyz";
    QTest::newRow("after a surrogate pair")
        << QStringLiteral("\U0001D11E xyz m") << 1 << 3 << 3 << "xyz";
    QTest::newRow("a surrogate pair itself")
        << QStringLiteral("d \U0001D11E") << 1 << 3 << 1 << QStringLiteral("\U0001D11E");
    // The count stops at the end of the line: nine characters are asked for from column 4, but
    // only "xy" is left before the break.
    QTest::newRow("length past the line end") << QStringLiteral("d4 xy\nr4") << 1 << 4 << 9 << "xy";
    QTest::newRow("column past the line end") << QStringLiteral("d4\nr4") << 1 << 40 << 2 << "";
    QTest::newRow("line past the end") << QStringLiteral("d4\nr4") << 7 << 1 << 2 << "r4";
    QTest::newRow("line and column below 1") << QStringLiteral("d4\nr4") << -3 << 0 << 1 << "d";
}

void TestPlayerViews::positionsCountCharacters() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, characters);
    QFETCH(QString, place);
    const TextLines lines(text);
    const qsizetype from = lines.position(line, column);
    const qsizetype to = lines.charactersAfter(from, characters);
    QCOMPARE(text.mid(from, to - from), place);
}

void TestPlayerViews::textViewDoesNotWrap_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    const qsizetype big = 4 * 1024 * 1024 - 1;
    QTest::newRow("one line of 4 MiB - 1") << QString(big, u'd') << 1;
    // 4,194,304 line feeds make 4,194,305 empty lines, hence big + 2.
    QTest::newRow("4 MiB of LF") << QString(big + 1, u'\n') << int(big + 2);
    QTest::newRow("short") << QStringLiteral("P120\nd4 r4") << 2;
    QTest::newRow("tabs") << QStringLiteral("\t\td4\t r4\t\t").repeated(100) << 1;
}

// The text is neither wrapped nor laid out as a whole: the view shows a line of
// millions of characters, or millions of lines, at either end of them.
void TestPlayerViews::textViewDoesNotWrap() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    MmlTextView view;
    view.resize(400, 110);
    view.SetText(text);
    view.show();
    // Qt holds back the resize of a hidden widget until it is shown, so the viewport's size and
    // the scroll ranges are read only after this.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.lines().count(), lines);
    QCOMPARE(view.verticalScrollBar()->maximum(), std::max(0, lines - view.visibleLineCount()));
    // This is the first line, whichever is the longest. A new row needs its widest line first, or
    // lines that all fit the viewport, for the check of the horizontal scroll bar to hold.
    const QStringView longest = view.lines().line(0);
    const qreal width = view.xOf(longest.size());
    // Every character has a width; none goes to a new line.
    QVERIFY(width >= qreal(longest.size()));
    QCOMPARE(view.horizontalScrollBar()->maximum() > 0, width > view.viewport()->width());
    QVERIFY(!view.viewport()->grab().isNull());

    // Selecting the last character has to scroll it into view both ways. In the row of line feeds
    // that character is the last break, which belongs to the last line but one.
    view.Select(text.size() - 1, text.size());
    const int line = view.lines().lineOf(text.size() - 1);
    QVERIFY(line >= view.firstVisibleLine());
    QVERIFY(line < view.firstVisibleLine() + view.visibleLineCount());
    // xOf() measures from the start of the line, not from the viewport's edge, so it is compared
    // with the scroll bar's value and not with 0.
    const qreal x = view.xOf(text.size() - 1);
    QVERIFY(x >= view.horizontalScrollBar()->value());
    QVERIFY(x <= view.horizontalScrollBar()->value() + view.viewport()->width());
    QVERIFY(!view.viewport()->grab().isNull());
}

void TestPlayerViews::textViewSelectsWithTheMouseAndCopies() {
    MmlTextView view;
    view.resize(400, 110);
    view.SetText(QStringLiteral("P120\r\nd4 r4 m4\rs4\t\tl4"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The clicks below aim at the middle of the second row: 4 pixels of margin, then one and a
    // half row heights.
    const int rowHeight = view.fontMetrics().lineSpacing();
    QWidget* area = view.viewport();
    // From the left edge of the second line to far right of it: the whole line.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(1, 4 + rowHeight * 3 / 2));
    // A move changes no button itself, so the first button argument is NoButton; the held left
    // button goes into the second, which marks the move as a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(area->width() - 2, 4 + rowHeight * 3 / 2),
                     area->mapToGlobal(QPointF(area->width() - 2, 4 + rowHeight * 3 / 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drag);
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() - 2, 4 + rowHeight * 3 / 2));
    QCOMPARE(view.selectedText(), QStringLiteral("d4 r4 m4"));

    // A double click takes the word under it.
    const int x = int(4 + view.xOf(view.lines().start(1) + 4));
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(x, 4 + rowHeight * 3 / 2));
    QCOMPARE(view.selectedText(), QStringLiteral("r4"));

    // Tabs reach the stops of the line, 80 pixels apart as in a plain text box.
    QCOMPARE(view.xOf(view.lines().start(2) + 4), 160.0);

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    // The copied text has LF for each break, though the text set above has a CR LF and a lone CR.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("P120\nd4 r4 m4\ns4\t\tl4"));
}

void TestPlayerViews::pianoRollPaintsOnlyWhatIsInView_data() {
    QTest::addColumn<double>("position");
    QTest::newRow("start") << 0.0;
    // The long note began 25 s earlier, with over 800 short ones starting in between. A search
    // going back only a fixed short time from the play position would miss it.
    QTest::newRow("inside the one long note") << 1015.0;
    QTest::newRow("middle") << 1500.0;
    QTest::newRow("end") << 3000.0;
}

// 100,000 short notes and one of 30 s: a frame looks at the notes near the
// play position, and none that shows is left out.
void TestPlayerViews::pianoRollPaintsOnlyWhatIsInView() {
    QFETCH(double, position);
    ob::player::mml::Score score;
    for (int i = 0; i < 100000; ++i) {
        ob::player::mml::Event e;
        e.startSeconds = i * 0.03;
        e.lengthSeconds = 0.03;
        e.pitch = 60 + i % 12;
        score.events.append(e);
        // The long note follows the short one with the same start, so the events stay ordered by
        // start but not by end.
        if (i == 33000) {
            e.lengthSeconds = 30.0;  // from 990 s to 1020 s
            score.events.append(e);
        }
    }
    score.totalSeconds = 3000.0;
    PianoRoll roll;
    roll.resize(640, 220);
    roll.SetScore(score);
    roll.SetPosition(position);
    const PianoRoll::Range range = roll.visibleEvents();
    // The range is half open, last being one past its end. At 1015 s it must reach back to the
    // long note, some 870 events in all, so the bound leaves room for that yet stays far below the
    // 100,001 of the score.
    QVERIFY(range.last - range.first < 2000);
    for (qsizetype i = 0; i < score.events.size(); ++i) {
        const ob::player::mml::Event& e = score.events[i];
        // Every event is tried here, without the roll's own search, so one that sounds within a
        // second of the play position cannot be missed unnoticed.
        if (e.startSeconds <= position + 1.0 && e.endSeconds() >= position - 1.0) {
            QVERIFY2(i >= range.first && i < range.last, qPrintable(QString::number(i)));
        }
    }
    QVERIFY(!roll.grab().isNull());
}

void TestPlayerViews::viewsAreTheSameOnAnyTheme_data() {
    QTest::addColumn<qsizetype>("markFrom");
    QTest::addColumn<qsizetype>("markTo");
    QTest::newRow("before playing") << qsizetype(0) << qsizetype(0);
    QTest::newRow("a note marked as it plays") << qsizetype(3) << qsizetype(6);
}

// The text and the piano roll beside it stay on their paper whatever the
// desktop's palette; the play mark reads dark on warm on either.
void TestPlayerViews::viewsAreTheSameOnAnyTheme() {
    QFETCH(qsizetype, markFrom);
    QFETCH(qsizetype, markTo);
    MmlTextView text;
    text.resize(320, 120);
    text.SetText(QStringLiteral("P120\nd4 r8 m8 [d r m]4 'C' s2"));
    text.SetPlayMark(markFrom, markTo);
    ob::player::mml::Score score;
    for (int i = 0; i < 6; ++i) {
        ob::player::mml::Event e;
        e.startSeconds = i * 0.5;
        e.lengthSeconds = 0.5;
        e.pitch = 60 + 2 * i;
        // The last event goes on the chord name channel, so the pictures compared below come from
        // a score that has both kinds.
        e.channel = i == 5 ? ob::player::mml::kChordNameChannel : 0;
        score.events.append(e);
    }
    score.totalSeconds = 3.0;
    PianoRoll roll;
    roll.resize(320, 160);
    roll.SetScore(score);
    // 1.2 s falls within the third note, which lasts from 1.0 to 1.5 s.
    roll.SetPosition(1.2);

    // Waits until the new palette has reached the text view's scroll bar, which follows the
    // desktop. A picture taken earlier could still show the old theme, and the comparison would
    // prove nothing.
    auto setPalette = [&](const QPalette& palette) {
        QApplication::setPalette(palette);
        QTRY_COMPARE(text.horizontalScrollBar()->palette().color(QPalette::Button),
                     palette.color(QPalette::Button));
    };
    setPalette(ob::test::LightDesktopPalette());
    // Only the viewport is compared, since the scroll bars around it do change with the theme.
    const QImage lightText = text.viewport()->grab().toImage();
    const QImage lightRoll = roll.grab().toImage();
    setPalette(ob::test::DarkDesktopPalette());
    QCOMPARE(text.viewport()->grab().toImage(), lightText);
    QCOMPARE(roll.grab().toImage(), lightRoll);
    QCOMPARE(text.viewport()->palette().color(QPalette::Base), QColor(Qt::white));
    // The palette belongs to the application and would outlast this row.
    QApplication::setPalette(ob::test::LightDesktopPalette());
}

// The widgets, the clipboard and the palette need a QApplication, which this macro creates.
QTEST_MAIN(TestPlayerViews)
#include "tst_player_views.moc"
