/*
 * Feeds MML text to Parse and compares the resulting notes, channels, times, problems and tokens
 * with compact strings. Notes, Places and Dump turn a Score into text, so a whole result fits in
 * one table row and a failure shows all of it. Well-formed input must give no problems; malformed
 * input must report the exact place and still play the rest; huge input must stop at the limits.
 * Ticks are the basic unit, 480 to a quarter note, and seconds follow from the tempo.
 */
#include <QTest>
#include <QTextStream>

#include "player/mml/mml_parser.h"

using ob::player::mml::Event;
using ob::player::mml::Parse;
using ob::player::mml::Score;

namespace {

// "pitch@start+length" per event, in order, for compact expectations.
QString Notes(const Score& score) {
    QStringList parts;
    for (const Event& e : score.events) {
        parts << QStringLiteral("%1@%2+%3").arg(e.pitch).arg(e.startTick).arg(e.lengthTicks);
    }
    return parts.join(u' ');
}

// "line:column" per problem.
QString Places(const Score& score) {
    QStringList parts;
    for (const ob::player::mml::Problem& p : score.problems) {
        parts << QStringLiteral("%1:%2").arg(p.line).arg(p.column);
    }
    return parts.join(u' ');
}

// Used as the failure message where a text should parse cleanly, so the log names the problems
// found.
QString Dump(const Score& score) {
    QString out;
    QTextStream s(&out);
    for (const auto& p : score.problems) {
        s << ob::player::mml::FormatProblem(p) << "\n";
    }
    return out;
}

}  // namespace

class TestMmlParser : public QObject {
    Q_OBJECT
  private slots:
    void scoreWindowPlayFiles_data();
    void scoreWindowPlayFiles();
    void drumKitFile();
    void notes_data();
    void notes();
    void channelsAndPrograms_data();
    void channelsAndPrograms();
    void tempoGivesSeconds_data();
    void tempoGivesSeconds();
    void malformedInput_data();
    void malformedInput();
    void limitsBoundHostileInput_data();
    void limitsBoundHostileInput();
    void tokensCarryTheirPlaceInTheText_data();
    void tokensCarryTheirPlaceInTheText();
};

// The lines the score window writes: header, then start prefix and MML line.
void TestMmlParser::scoreWindowPlayFiles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<double>("totalSeconds");
    // After d4 the chord starts at 480, and its closing 8 moves time by 240 although m4 sounds for
    // 480. The rest ends at 960, d+ an octave up is 60 + 12 + 1 = 73, and c-4. ends at 1920 + 720
    // = 2640 ticks. That is 5.5 quarters of 0.5 s, or 2.75 s.
    QTest::newRow("treble, chord, rest, octave marks")
        << QStringLiteral("P120\n┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃")
        << "60@0+480 64@480+480 67@480+240 73@960+960 70@1920+720" << 2.75;
    // The prefix >> lowers d from 60 to 36, and the 4 after the blank is still the chord's closing
    // length. The line ends at 2880 ticks, six quarters of 60 / 80 = 0.75 s.
    QTest::newRow("bass prefix, closing length with a blank")
        << QStringLiteral("@Z P80 #Z0\n>>┃[d4.m4] 4r8r+8   ┃<<r+1   ┃   ┃   ┃")
        << "36@0+720 40@0+480 38@480+240 39@720+240 63@960+1920" << 2880.0 / 480 * 0.75;
    // The total runs to the end of the last sounding note, not to the last position in the text.
    // The f16 ends at 720 + 120 = 840, but d4. in the second chord sounds until 480 + 720 = 1200
    // ticks, which is 1.25 s.
    QTest::newRow("rest in a chord, three-group jumps")
        << QStringLiteral("P120\n<<┃[_4>>d4]4[>l8<d4.<<d8]8>>>f16   ┃   ┃   ┃   ┃")
        << "60@0+480 57@480+240 60@480+720 84@480+240 53@720+120" << 1.25;
    QTest::newRow("empty grid") << QStringLiteral("P0\n┃   ┃   ┃   ┃   ┃") << "" << 0.0;
}

void TestMmlParser::scoreWindowPlayFiles() {
    QFETCH(QString, text);
    QFETCH(QString, notes);
    QFETCH(double, totalSeconds);
    const Score score = Parse(text);
    QVERIFY2(score.problems.isEmpty(), qPrintable(Dump(score)));
    QCOMPARE(Notes(score), notes);
    // An absolute tolerance also suits the empty grid, whose total is 0, where a relative
    // comparison would allow no deviation.
    QVERIFY(qAbs(score.totalSeconds - totalSeconds) < 1e-9);
}

void TestMmlParser::drumKitFile() {
    const Score score = Parse(QStringLiteral("@Z P80 #Z0\n>>┃[d4.m4] 4r8r+8   ┃<<r+1   ┃   ┃   ┃"));
    QCOMPARE(score.events.size(), 5);
    for (const Event& e : score.events) {
        QCOMPARE(e.channel, ob::player::mml::kDrumChannel);
        QCOMPARE(e.program, 0);
    }
    // The chord's two members start together and keep their own lengths.
    QCOMPARE(score.events[0].startSeconds, 0.0);
    QCOMPARE(score.events[1].startSeconds, 0.0);
    // The dotted quarter lasts 1.5 × 0.75 s = 1.125 s.
    QCOMPARE(score.events[0].lengthSeconds, 1.125);
    QCOMPARE(score.events[1].lengthSeconds, 0.75);
    // The next note follows the closing length 4, one quarter of 0.75 s, so it starts while the
    // dotted member is still sounding.
    QCOMPARE(score.events[2].startSeconds, 0.75);
    QCOMPARE(score.tempoChanges.size(), 1);
    QCOMPARE(score.tempoChanges[0].quarterNotesPerMinute, 80.0);

    // The counterpart: without @Z the same parser puts notes on the melody channel.
    const Score melody = Parse(QStringLiteral("P120\n┃d4"));
    QCOMPARE(melody.events[0].channel, ob::player::mml::kMelodyChannel);
}

void TestMmlParser::notes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notes");
    // The letters d r m f s l c are the seven scale steps from middle C, pitch 60. So r is a note,
    // not a rest, and c is the seventh step, 71.
    QTest::newRow("scale from middle C") << "drmfslc<d"
                                         << "60@0+480 62@480+480 64@960+480 65@1440+480 "
                                            "67@1920+480 69@2400+480 71@2880+480 72@3360+480";
    QTest::newRow("sharp and flat") << "d+4 m-4 c++4"
                                    << "61@0+480 63@480+480 73@960+480";
    // A length n lasts 1920 / n ticks, and n need not be a power of two: d3 gives 640 and d12
    // gives 160.
    QTest::newRow("lengths")
        << "d1 d2 d8 d16 d32 d64 d3 d12"
        << "60@0+1920 60@1920+960 60@2880+240 60@3120+120 60@3240+60 60@3300+30 "
           "60@3330+640 60@3970+160";
    // Each further dot adds half of what the one before added: 480 + 240 = 720, then + 120 = 840.
    // A dot without a number extends the default length.
    QTest::newRow("dots") << "d4. d4.. d."
                          << "60@0+720 60@720+840 60@1560+720";
    // The default is a quarter until L changes it. L takes dots as well, so L2. gives 960 + 480 =
    // 1440.
    QTest::newRow("no length is the L length") << "d L8 r L2. m"
                                               << "60@0+480 62@480+240 64@720+1440";
    QTest::newRow("length after blanks") << "d 2 r"
                                         << "60@0+960 62@960+480";
    QTest::newRow("rest moves time") << "_4 d _ d"
                                     << "60@480+480 60@1440+480";
    // Without a closing length, time moves on by the shortest member: d4 gives 480, so s starts
    // there while m2 still sounds.
    QTest::newRow("chord without length takes the shortest") << "[d4 m2] s"
                                                             << "60@0+480 64@0+960 67@480+480";
    // A closing length sets only when the next note starts; the members keep the lengths they were
    // written with.
    QTest::newRow("chord length written") << "[d4 m2]2 s"
                                          << "60@0+480 64@0+960 67@960+480";
    QTest::newRow("chord length after a blank") << "[d4.m4] 4. s"
                                                << "60@0+720 64@0+480 67@720+480";
    // The < inside the chord stays in force after the bracket closes, so s is 67 + 12 = 79 until >
    // takes it back.
    QTest::newRow("octave memory runs through chords") << "[d <m] s > d"
                                                       << "60@0+480 76@0+480 79@480+480 60@960+480";
    QTest::newRow("octave memory runs through rests") << "< _ d"
                                                      << "72@480+480";
    // O followed by n puts d at 12 × (n + 1): O2 gives 36, and O8 gives 108, so c is 108 + 11 =
    // 119. Middle C is therefore O4.
    QTest::newRow("absolute octave") << "O2 d O8 c"
                                     << "36@0+480 119@480+480";
    // Includes the full-width blank U+3000, which Japanese input methods produce.
    QTest::newRow("separators") << QStringLiteral("d|r┃m\tf\r\ns　l")
                                << "60@0+480 62@480+480 64@960+480 "
                                   "65@1440+480 67@1920+480 69@2400+480";
    // A chord name sounds at the current position without moving it, so l4 starts together with
    // 'Am', and 'C7'2 together with d. Its length follows the same rules as a note: the default
    // for 'Am', 960 for the written 2.
    QTest::newRow("chord name under the melody")
        << "'Am' l4 'C7'2 d"
        << "45@0+480 48@0+480 52@0+480 69@0+480 48@480+960 52@480+960 55@480+960 "
           "58@480+960 60@480+480";
    // With no melody between them, all three chords start at 0. The names accept # and - as
    // accidentals, and M7 and m7 differ in their thirds and sevenths: 46 50 53 57 against 50 53 57
    // 60.
    QTest::newRow("chord names with accidentals and sevenths")
        << "'F#m' 'B-M7'8 'Dm7'"
        << "54@0+480 57@0+480 61@0+480 46@0+240 50@0+240 53@0+240 57@0+240 "
           "50@0+480 53@0+480 57@0+480 60@0+480";
    // One octave below the 48 that C has as root in the starting octave.
    QTest::newRow("chord name follows the octave") << "> 'C'"
                                                   << "36@0+480 40@0+480 43@0+480";
}

void TestMmlParser::notes() {
    QFETCH(QString, text);
    QFETCH(QString, notes);
    const Score score = Parse(text);
    QVERIFY2(score.problems.isEmpty(), qPrintable(Dump(score)));
    QCOMPARE(Notes(score), notes);
}

void TestMmlParser::channelsAndPrograms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // channel/program/velocity per event
    QTest::newRow("default piano") << "d"
                                   << "0/0/100";
    // Instrument numbers in the text count from 1 and programs from 0, so @74 gives 73.
    QTest::newRow("flute") << "@74 d"
                           << "0/73/100";
    // @1 leaves the drum channel again as well as choosing the first program.
    QTest::newRow("drum kit then back") << "@Z d @1 d"
                                        << "9/0/100 0/0/100";
    // #Z may come before @Z, and its number is used as it stands, unlike that of @.
    QTest::newRow("drum kit number") << "#Z8 @Z d"
                                     << "9/8/100";
    QTest::newRow("velocity") << "V50 d"
                              << "0/0/50";
    // Chord names take the melody's program but have their own channel and a softer velocity of
    // 80.
    QTest::newRow("chord names on their own channel") << "@74 'C'"
                                                      << "1/73/80 1/73/80 1/73/80";
}

void TestMmlParser::channelsAndPrograms() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const Score score = Parse(text);
    QVERIFY2(score.problems.isEmpty(), qPrintable(Dump(score)));
    QStringList parts;
    for (const Event& e : score.events) {
        parts << QStringLiteral("%1/%2/%3").arg(e.channel).arg(e.program).arg(e.velocity);
    }
    QCOMPARE(parts.join(u' '), expected);
}

void TestMmlParser::tempoGivesSeconds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<double>("total");
    // A quarter lasts 60 / tempo seconds. A missing tempo and P0 both mean 120, hence 0.5 s.
    QTest::newRow("missing tempo is 120") << "d d" << QList<double>{0.0, 0.5} << 1.0;
    QTest::newRow("P0 is 120") << "P0 d d" << QList<double>{0.0, 0.5} << 1.0;
    QTest::newRow("P60") << "P60 d d" << QList<double>{0.0, 1.0} << 2.0;
    QTest::newRow("decimal tempo") << "P240.0 d d" << QList<double>{0.0, 0.25} << 0.5;
    // A tempo holds from its place onward: the first d keeps its 0.5 s, the other two take 1 s
    // each, so the total is 2.5 s.
    QTest::newRow("tempo change between notes")
        << "d P60 d d" << QList<double>{0.0, 0.5, 1.5} << 2.5;
}

void TestMmlParser::tempoGivesSeconds() {
    QFETCH(QString, text);
    QFETCH(QList<double>, starts);
    QFETCH(double, total);
    const Score score = Parse(text);
    QVERIFY2(score.problems.isEmpty(), qPrintable(Dump(score)));
    // A mismatch ends the test here, which keeps the indexing below within the events.
    QCOMPARE(score.events.size(), starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        QCOMPARE(score.events[i].startSeconds, starts[i]);
    }
    QCOMPARE(score.totalSeconds, total);
}

// Every row expects a problem at a given line and column, both counted from 1, and the notes that
// are still played. What is skipped takes no time, so the notes after it move up.
void TestMmlParser::malformedInput_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("places");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("messageHas");  // in the first problem
    QTest::newRow("unknown letter") << "d4 x m4"
                                    << "1:4"
                                    << "60@0+480 64@480+480"
                                    << "x";
    // The 4 is skipped along with the D; otherwise it would count as a second problem, a number
    // without a note.
    QTest::newRow("upper-case note") << "D4 m4"
                                     << "1:1"
                                     << "64@0+480"
                                     << "小文字";
    QTest::newRow("unknown after CR LF lines") << "d4\r\n\r\n  ?"
                                               << "3:3"
                                               << "60@0+480"
                                               << "?";
    QTest::newRow("lone CR ends a line") << "d4\rx"
                                         << "2:1"
                                         << "60@0+480"
                                         << "x";
    QTest::newRow("run of unknown text is one problem") << QStringLiteral("ｺｰﾄﾞ d") << "1:1"
                                                        << "60@0+480" << QStringLiteral("ｺｰﾄﾞ");
    // Columns count characters: the emoji is 1, d is 2, 4 is 3, the blank is 4, so x is 5. In
    // UTF-16 units it would be 6.
    QTest::newRow("surrogate pair is one column") << QStringLiteral("😀d4 x") << "1:1 1:5"
                                                  << "60@0+480"
                                                  << "";
    // A bad length is reported at the number, not at the note, and the note is played with the
    // default length. The same holds for the two rows below, 64 being the largest length accepted.
    QTest::newRow("length zero") << "d0 r"
                                 << "1:2"
                                 << "60@0+480 62@480+480"
                                 << "0";
    QTest::newRow("length too large") << "d65"
                                      << "1:2"
                                      << "60@0+480"
                                      << "65";
    QTest::newRow("overlong number") << "d99999999999999999999 r"
                                     << "1:2"
                                     << "60@0+480 62@480+480"
                                     << "";
    // The bar parts the 4 from d4, so it belongs to nothing.
    QTest::newRow("number without a note") << QStringLiteral("┃d4 ┃ 4 r") << "1:7"
                                           << "60@0+480 62@480+480"
                                           << "4";
    QTest::newRow("close without open") << "d ]4 r"
                                        << "1:3"
                                        << "60@0+480 62@480+480"
                                        << "]";
    QTest::newRow("open inside a chord") << "[d [m]"
                                         << "1:4"
                                         << "60@0+480 64@0+480"
                                         << "[";
    // Reported at the opening bracket, where the mistake can be mended. The members still sound as
    // a chord.
    QTest::newRow("chord never closed") << "d [m4 s8"
                                        << "1:3"
                                        << "60@0+480 64@480+480 67@480+240"
                                        << "]";
    QTest::newRow("bad chord name is one problem") << "'H' d 'Cx' r"
                                                   << "1:1 1:7"
                                                   << "60@0+480 62@480+480"
                                                   << "H";
    QTest::newRow("chord name without closing quote") << "'C d"
                                                      << "1:1"
                                                      << "60@0+480"
                                                      << "";
    QTest::newRow("tempo out of range") << "P0.5 d"
                                        << "1:1"
                                        << "60@0+480"
                                        << "P0.5";
    // #Y counts as two problems, at columns 9 and 10. None of the rejected values sticks: d still
    // has the default octave and length.
    QTest::newRow("bad commands") << "@0 @200 #Y L V200 O12 d"
                                  << "1:1 1:4 1:9 1:10 1:12 1:14 1:19"
                                  << "60@0+480"
                                  << "@0";
    // Five marks reach 60 + 5 × 12 = 120. The sixth is the first refused, and the four after it
    // add no further problems.
    QTest::newRow("octave beyond the top") << "<<<<<<<<<< d"
                                           << "1:6"
                                           << "120@0+480"
                                           << "";
    // O8 and < put d at 120, so c+ would be 132. It is reported and held at 127, and the octave
    // itself stays valid for the following d.
    QTest::newRow("pitch beyond the top") << "O8 < c+ d"
                                          << "1:6"
                                          << "127@0+480 120@480+480"
                                          << "";
    // The explicit length 4 is needed because a conversion without one would stop at the NUL.
    QTest::newRow("NUL and controls") << QString::fromUtf16(u"d\0\x01r", 4) << "1:2"
                                      << "60@0+480 62@480+480"
                                      << "";
}

void TestMmlParser::malformedInput() {
    QFETCH(QString, text);
    QFETCH(QString, places);
    QFETCH(QString, notes);
    QFETCH(QString, messageHas);
    const Score score = Parse(text);
    QCOMPARE(Places(score), places);
    QCOMPARE(Notes(score), notes);
    // first() needs a problem to exist, which the comparison of places above has ensured. An empty
    // messageHas matches any message.
    QVERIFY2(score.problems.first().message.contains(messageHas), qPrintable(Dump(score)));
    QVERIFY(!score.truncated);
}

// Each row gives the most problems allowed, so that bad input cannot flood the report either.
// Truncation counts as a problem itself, which is why the cut rows allow at least one.
void TestMmlParser::limitsBoundHostileInput_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<int>("maxProblems");
    QTest::newRow("too many notes") << QStringLiteral("d64").repeated(150000) << true << 1;
    // At P10 a quarter lasts 6 s and a whole note 24 s, so the thousand notes would take 24000 s.
    // Here the playing time is what exceeds the limit, not the number of notes.
    QTest::newRow("too long") << QStringLiteral("P10 ") + QStringLiteral("d1").repeated(1000)
                              << true << 1;
    QTest::newRow("endless octave marks") << QStringLiteral("<").repeated(1000000) << false << 1;
    QTest::newRow("problems everywhere") << QStringLiteral("x ").repeated(50000) << false << 1000;
    QTest::newRow("brackets only") << QStringLiteral("[]").repeated(100000) << false << 0;
    QTest::newRow("rests only") << QStringLiteral("_64").repeated(100000) << false << 0;
    // At P960 a 64th rest takes 60 / 960 / 16, about 0.004 s, so all of them last under ten
    // minutes. The row is meant to reach the limit by count, although rests produce no events.
    QTest::newRow("too many rests")
        << QStringLiteral("P960 ") + QStringLiteral("_64").repeated(150000) << true << 1;
    QTest::newRow("too many empty chords") << QStringLiteral("[]").repeated(150000) << true << 1;
    // Dots on a dotted L length, again and again, must not grow without end.
    QTest::newRow("dots on dotted L lengths")
        << QStringLiteral("P10 L1...... ") + QStringLiteral("L0...... d...... ").repeated(400)
        << true << 801;
}

void TestMmlParser::limitsBoundHostileInput() {
    QFETCH(QString, text);
    QFETCH(bool, truncated);
    QFETCH(int, maxProblems);
    const ob::player::mml::Limits limits;
    const Score score = Parse(text, limits);
    QCOMPARE(score.truncated, truncated);
    QVERIFY(score.events.size() <= limits.maxEvents);
    QVERIFY(score.tokens.size() <= limits.maxEvents);
    // A note that starts just before the limit may run past it. The longest lasts two whole notes,
    // eight quarters, which at P10 is 8 × 6 = 48 s.
    QVERIFY(score.totalSeconds <= limits.maxSeconds + 48.0);
    for (const Event& e : score.events) {
        // Dots bring a note ever closer to twice its length without reaching it: six dots on a
        // whole note give 1920 × (2 - 1/64) = 3810 ticks, below 3840.
        QVERIFY(e.lengthTicks <= 2 * ob::player::mml::kWholeTicks);
    }
    QVERIFY2(score.problems.size() <= maxProblems,
             qPrintable(QString::number(score.problems.size())));
    // The notice has to come last, after any other problems, since it marks where playing ends.
    if (truncated) {
        QVERIFY(score.problems.last().message.contains(QStringLiteral("ここから先は演奏しません")));
    }
}

void TestMmlParser::tokensCarryTheirPlaceInTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("eventTokens");  // the text of each event's token, in order
    QTest::addColumn<QString>("tokens");           // kind:text@start+length
    // A chord is one token whose length is its closing length, 240 here, while the events of its
    // members keep their own. Bars and octave marks belong to no token.
    QTest::newRow("treble play file")
        << QStringLiteral("P120\n┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃")
        << QStringList{"d4", "[m4s8]8", "[m4s8]8", "d+2", "c-4."}
        << "N:d4@0+480 C:[m4s8]8@480+240 R:_8@720+240 N:d+2@960+960 N:c-4.@1920+720";
    QTest::newRow("drum play file, closing length after a blank")
        << QStringLiteral("@Z P80 #Z0\n>>┃[d4.m4] 4r8r+8   ┃<<r+1   ┃   ┃   ┃")
        << QStringList{"[d4.m4] 4", "[d4.m4] 4", "r8", "r+8", "r+1"}
        << "C:[d4.m4] 4@0+480 N:r8@480+240 N:r+8@720+240 N:r+1@960+1920";
    QTest::newRow("blanks inside a chord")
        << QStringLiteral("[ d4  m2 ] s") << QStringList{"[ d4  m2 ]", "[ d4  m2 ]", "s"}
        << "C:[ d4  m2 ]@0+480 N:s@480+480";
    // A rest inside a chord gets no token of its own, unlike a rest standing alone.
    QTest::newRow("chord with a rest")
        << QStringLiteral("[_4 d8]4 r") << QStringList{"[_4 d8]4", "r"}
        << "C:[_4 d8]4@0+480 N:r@480+480";
    // Tokens of chord names overlap those of the melody in time, so token starts follow the text
    // and the tokens do not form one gapless line.
    QTest::newRow("chord names under the melody")
        << QStringLiteral("'Am' l4 'C7'2 d")
        << QStringList{"'Am'", "'Am'", "'Am'", "l4", "'C7'2", "'C7'2", "'C7'2", "'C7'2", "d"}
        << "K:'Am'@0+480 N:l4@0+480 K:'C7'2@480+960 N:d@480+480";
    // The outer chord's token comes first although it closes last, and the name's 960 ticks do not
    // affect the chord's length of 480.
    QTest::newRow("a chord name inside a chord keeps its own token")
        << QStringLiteral("[d4 'C'2 m4] s")
        << QStringList{"[d4 'C'2 m4]", "'C'2", "'C'2", "'C'2", "[d4 'C'2 m4]", "s"}
        << "C:[d4 'C'2 m4]@0+480 K:'C'2@0+960 N:s@480+480";
    // A token is one unbroken stretch of text, so the skipped x stays inside it.
    QTest::newRow("a slip skipped inside a chord")
        << QStringLiteral("[d x m]4 s") << QStringList{"[d x m]4", "[d x m]4", "s"}
        << "C:[d x m]4@0+480 N:s@480+480";
    // The trailing blanks are left out, and the length is that of the shortest member, as for a
    // closed chord without a written length.
    QTest::newRow("chord never closed ends at its last member")
        << QStringLiteral("d [m4 s8  ") << QStringList{"d", "[m4 s8", "[m4 s8"}
        << "N:d@0+480 C:[m4 s8@480+240";
    QTest::newRow("length after a blank, lone rests")
        << QStringLiteral("d 2 _ _8. r") << QStringList{"d 2", "r"}
        << "N:d 2@0+960 R:_@960+480 R:_8.@1440+360 N:r@1800+480";
    // Places in tokens count UTF-16 units, unlike the columns of problems, so they can be used
    // directly with QString::mid. The clef sign takes two units, which puts d4 at index 3.
    QTest::newRow("positions count UTF-16 units")
        << QStringLiteral("\U0001D11E d4") << QStringList{"d4"} << "N:d4@0+480";
}

void TestMmlParser::tokensCarryTheirPlaceInTheText() {
    QFETCH(QString, text);
    QFETCH(QStringList, eventTokens);
    QFETCH(QString, tokens);
    const Score score = Parse(text);
    QStringList shown;
    for (const Event& e : score.events) {
        shown << text.mid(e.source.from, e.source.length);
    }
    QCOMPARE(shown, eventTokens);
    QStringList parts;
    for (const ob::player::mml::Token& t : score.tokens) {
        // The last branch stands for every kind not named before it, so a kind added to Token
        // would be shown as K.
        const char kind = t.kind == ob::player::mml::Token::Kind::Note    ? 'N'
                          : t.kind == ob::player::mml::Token::Kind::Rest  ? 'R'
                          : t.kind == ob::player::mml::Token::Kind::Chord ? 'C'
                                                                          : 'K';
        parts << QStringLiteral("%1:%2@%3+%4")
                     .arg(QChar(kind))
                     .arg(text.mid(t.source.from, t.source.length))
                     .arg(t.startTick)
                     .arg(t.lengthTicks);
        // Ties the seconds stored in a token to the score's own conversion from ticks, so the two
        // cannot drift apart.
        QCOMPARE(t.startSeconds, score.secondsAt(t.startTick));
    }
    QCOMPARE(parts.join(u' '), tokens);
}

// Runs without an application object, so Parse has to work without one.
QTEST_APPLESS_MAIN(TestMmlParser)
#include "tst_mml_parser.moc"
