// Which token shows at each moment, where a click in the text starts, and the
// sound's side of following: the heard position and playing from a moment.
#include <QTest>
#include <cmath>
#include <vector>

#include "player/audio/heard_clock.h"
#include "player/audio/synth.h"
#include "player/mml/midi_schedule.h"
#include "player/mml/mml_parser.h"
#include "player/mml/play_timeline.h"
#include "tests/support/manual_clock.h"

using ob::player::mml::Event;
using ob::player::mml::Parse;
using ob::player::mml::PlayTimeline;
using ob::player::mml::Score;
using ob::player::mml::SourceSpan;
using ob::player::mml::Token;

namespace {

// At P120 a quarter is 0.5 s, so d4 fills 0 to 0.5, the chord steps an eighth to 0.75, the rest
// runs to 1.0, d+2 to 2.0 and c-4. to 2.75. The member m4 keeps its own length and sounds until
// 1.0, across the rest. The expected times in the rows below follow from this.
const QString kTreble = QStringLiteral("P120\n┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃");
const QString kDrums = QStringLiteral("@Z P80 #Z0\n>>┃[d4.m4] 4r8r+8   ┃<<r+1   ┃   ┃   ┃");

// Turns a span back into the characters it covers, so that rows can name the expected token as
// text. An absent span becomes "(none)" and can be compared in the same way.
QString Shown(const QString& text, const std::optional<SourceSpan>& span) {
    return span ? text.mid(span->from, span->length) : QStringLiteral("(none)");
}

// The end is exclusive: where one note ends at 0.5 s and the next starts at 0.5 s, only the second
// sounds at that moment.
bool Sounds(const Event& e, double t) {
    return e.startSeconds <= t && t < e.endSeconds();
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data, so the two names must be changed together. The checks go from the parsed text
// to the highlight and the click, and then from the sound's clock to the rendered samples.
class TestPlayTimeline : public QObject {
    Q_OBJECT
  private slots:
    void tokenAtAMoment_data();
    void tokenAtAMoment();
    void highlightIsWhatSounds_data();
    void highlightIsWhatSounds();
    void startOfAPlaceInTheText_data();
    void startOfAPlaceInTheText();
    void heardPosition_data();
    void heardPosition();
    void playingFromAMoment_data();
    void playingFromAMoment();
};

void TestPlayTimeline::tokenAtAMoment_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("token");
    // At 120 a quarter is 0.5 s.
    QTest::newRow("start") << kTreble << 0.0 << "d4";
    QTest::newRow("just before the chord") << kTreble << 0.4999 << "d4";
    QTest::newRow("chord at its start, as a whole") << kTreble << 0.5 << "[m4s8]8";
    // At 0.8 s the rest, begun at 0.75, is the newer step, so it wins over m4, which started at
    // 0.5 and sounds until 1.0.
    QTest::newRow("rest while a member still sounds") << kTreble << 0.8 << "_8";
    QTest::newRow("dotted last note") << kTreble << 2.7 << "c-4.";
    QTest::newRow("the end") << kTreble << 2.75 << "(none)";
    QTest::newRow("after the end") << kTreble << 60.0 << "(none)";
    QTest::newRow("before the start") << kTreble << -0.1 << "(none)";
    // At 80 a quarter is 0.75 s.
    QTest::newRow("drum chord") << kDrums << 0.7 << "[d4.m4] 4";
    QTest::newRow("drum after the chord, its long member on") << kDrums << 0.8 << "r8";
    QTest::newRow("drum whole note") << kDrums << 1.5 << "r+1";
    // This row and the next fix the precedence: melody tokens, rests included, hide a chord name
    // that sounds under them, and the chord name shows only after the melody has run out.
    QTest::newRow("melody over a chord name") << "'C'1 d4 r4" << 0.6 << "r4";
    QTest::newRow("chord name once the melody has ended") << "'C'1 d4 r4" << 1.2 << "'C'1";
    QTest::newRow("a chord's long member after the melody") << "d4 [m1 s4]" << 1.2 << "[m1 s4]";
    // Such a chord yields no sounding event, so its highlight has to come from the token list
    // rather than from the notes.
    QTest::newRow("a chord of rests is a step") << "d4 [_4 _2] r" << 0.7 << "[_4 _2]";
    QTest::newRow("empty text") << "" << 0.0 << "(none)";
}

void TestPlayTimeline::tokenAtAMoment() {
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QFETCH(QString, token);
    const PlayTimeline timeline(Parse(text));
    QCOMPARE(Shown(text, timeline.tokenAt(seconds)), token);
}

void TestPlayTimeline::highlightIsWhatSounds_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("treble play file") << kTreble;
    QTest::newRow("drum play file") << kDrums;
    QTest::newRow("chords and chord names")
        << QStringLiteral("P90 'Am'2 [d4 'C'2 m4] s8 [ _8 r16 ]4 'G7'1 L16 d r m f [s l]8. c");
    // Seconds have to be added up tempo by tempo: d8 at P60 takes 0.5 s and r8 at P200 takes 0.15
    // s, so the chord starts at 0.65 s.
    QTest::newRow("tempo changes") << QStringLiteral("P60 d8 P200 r8 [m4 s4] P45 _8 d+4");
}

// Sampled every millisecond: a highlighted note or chord sounds then, a
// highlighted rest has nothing of its own newer than it sounding, every note is
// highlighted from its very start, and nothing is when nothing sounds.
void TestPlayTimeline::highlightIsWhatSounds() {
    QFETCH(QString, text);
    const Score score = Parse(text);
    const PlayTimeline timeline(score);
    for (const Event& e : score.events) {
        // Chord names are left out because a melody token starting at the same moment takes the
        // highlight. Members of one chord start together and carry the whole chord's span as their
        // source, so each of them expects the same answer.
        if (e.channel != ob::player::mml::kChordNameChannel) {
            QCOMPARE(timeline.tokenAt(e.startSeconds), std::optional(e.source));
        }
    }
    // The loop runs half a second past the end, so the silence after the last note is sampled too.
    for (double t = 0.0; t < score.totalSeconds + 0.5; t += 0.001) {
        const std::optional<SourceSpan> shown = timeline.tokenAt(t);
        // Chord name notes count here as well, so a moment at which only an accompaniment sounds
        // still needs a highlight.
        const bool anything = std::any_of(score.events.begin(), score.events.end(),
                                          [&](const Event& e) { return Sounds(e, t); });
        const QByteArray at = QByteArray::number(t) + " s: " + Shown(text, shown).toUtf8();
        if (!shown) {
            QVERIFY2(!anything || t < 0.0, at.constData());
            continue;
        }
        const auto token = std::find_if(score.tokens.begin(), score.tokens.end(),
                                        [&](const Token& k) { return k.source == *shown; });
        // The highlight must match one parsed token exactly, not a part of it. This check also has
        // to come before the iterator is used below.
        QVERIFY2(token != score.tokens.end(), at.constData());
        QVERIFY2(token->startSeconds <= t, at.constData());
        if (token->kind == Token::Kind::Rest) {
            for (const Event& e : score.events) {
                // An older note held across the rest is allowed, as m4 is in the treble file. One
                // that started with the rest or after it is not, since it should have taken the
                // highlight.
                QVERIFY2(!(Sounds(e, t) && e.startSeconds >= token->startSeconds &&
                           e.channel != ob::player::mml::kChordNameChannel),
                         at.constData());
            }
        } else {
            const bool own = std::any_of(score.events.begin(), score.events.end(), [&](auto& e) {
                return e.source == *shown && Sounds(e, t);
            });
            // A chord may take longer than its members, or hold only rests: the
            // rest of its time is silent, as a rest is.
            const bool chordOver =
                token->kind == Token::Kind::Chord &&
                std::none_of(score.events.begin(), score.events.end(),
                             [&](auto& e) { return e.source == *shown && e.endSeconds() > t; });
            QVERIFY2(own || chordOver, at.constData());
        }
    }
}

// A click is given as the text in front of it, whose length is the offset passed to startAt. This
// keeps the rows readable where a bare number would have to be counted out.
void TestPlayTimeline::startOfAPlaceInTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clickedBefore");  // the text before the click
    QTest::addColumn<double>("start");           // -1: nowhere
    QTest::newRow("on a note") << kTreble << "P120\n┃d" << 0.0;
    QTest::newRow("inside a chord") << kTreble << "P120\n┃d4[m4" << 0.5;
    QTest::newRow("on a chord's length") << kTreble << "P120\n┃d4[m4s8]" << 0.5;
    QTest::newRow("on a rest") << kTreble << "P120\n┃d4[m4s8]8" << 0.75;
    // The click lands on "<", which has no time of its own, so the answer is 1.0 s, the start of
    // d+2 behind it.
    QTest::newRow("on an octave mark: the next note") << kTreble << "P120\n┃d4[m4s8]8_8" << 1.0;
    QTest::newRow("in the header: the first note") << kTreble << "P1" << 0.0;
    QTest::newRow("on the bars after the last note")
        << kTreble << "P120\n┃d4[m4s8]8_8<d+2>c-4. " << -1.0;
    // A chord name written inside a chord has no separate start: this click and the one on the
    // member after it both lead to the chord's start.
    QTest::newRow("on a chord name inside a chord") << "d4 [m4 'C'2 s4]"
                                                    << "d4 [m4 'C" << 0.5;
    QTest::newRow("on a chord after a chord name in it") << "d4 [m4 'C'2 s4]"
                                                         << "d4 [m4 'C'2 s" << 0.5;
    QTest::newRow("empty text") << ""
                                << "" << -1.0;
}

void TestPlayTimeline::startOfAPlaceInTheText() {
    QFETCH(QString, text);
    QFETCH(QString, clickedBefore);
    QFETCH(double, start);
    // Guards the rows themselves: the length of clickedBefore marks the intended place only if the
    // text really begins with it.
    QVERIFY(text.startsWith(clickedBefore));
    const PlayTimeline timeline(Parse(text));
    QCOMPARE(timeline.startAt(clickedBefore.size()).value_or(-1.0), start);
}

// The expected frame is the stamp less the latency plus the time since the stamp, held between the
// start frame and the stamp. With stamp 100, latency 40 and 25 ms gone at 1000 frames a second,
// that is 100 - 40 + 25 = 85; after 90 ms it would be 150 and is held at 100.
void TestPlayTimeline::heardPosition_data() {
    QTest::addColumn<qint64>("latency");
    QTest::addColumn<qint64>("startFrame");
    QTest::addColumn<qint64>("stampFrame");  // -1: no block handed over yet
    QTest::addColumn<qint64>("stampMicroseconds");
    QTest::addColumn<qint64>("nowMicroseconds");
    QTest::addColumn<qint64>("heard");
    // 1000 frames a second, to keep the figures plain.
    QTest::newRow("just started, nothing rendered") << 40LL << 0LL << -1LL << 0LL << 30000LL << 0LL;
    QTest::newRow("a block rendered, not yet out") << 40LL << 0LL << 30LL << 0LL << 0LL << 0LL;
    QTest::newRow("the buffer behind the block") << 40LL << 0LL << 100LL << 0LL << 0LL << 60LL;
    QTest::newRow("moves on between blocks") << 40LL << 0LL << 100LL << 0LL << 25000LL << 85LL;
    QTest::newRow("never past what is rendered") << 40LL << 0LL << 100LL << 0LL << 90000LL << 100LL;
    QTest::newRow("started later in the piece")
        << 40LL << 5000LL << -1LL << 0LL << 20000LL << 5000LL;
    QTest::newRow("a block from the later start")
        << 40LL << 5000LL << 5100LL << 0LL << 10000LL << 5070LL;
    // The stamp lies 16 µs below 2^32 and now lies 20000 µs above it. The 20016 µs between them
    // make 20 whole frames, so 60 becomes 80.
    QTest::newRow("the microsecond clock wraps")
        << 40LL << 0LL << 100LL << 0xFFFFFFF0LL << 0x100000000LL + 20000LL << 80LL;
}

void TestPlayTimeline::heardPosition() {
    QFETCH(qint64, latency);
    QFETCH(qint64, startFrame);
    QFETCH(qint64, stampFrame);
    QFETCH(qint64, stampMicroseconds);
    QFETCH(qint64, nowMicroseconds);
    QFETCH(qint64, heard);
    ob::test::ManualClock time;
    ob::player::audio::HeardClock clock(1000, time.clock());
    clock.SetLatencyFrames(latency);
    // The time is set before Start and Stamp and moved on only afterwards, so that the difference
    // between the two settings is the age of the block.
    time.Set(std::chrono::microseconds(stampMicroseconds));
    clock.Start(startFrame);
    if (stampFrame >= 0) {
        clock.Stamp(stampFrame);
    }
    time.Set(std::chrono::microseconds(nowMicroseconds));
    QCOMPARE(clock.heardFrame(), heard);
}

void TestPlayTimeline::playingFromAMoment_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("from");
    QTest::addColumn<bool>("sounds");
    QTest::newRow("inside a long note") << "P60 d1" << 2.0 << true;
    QTest::newRow("at a note's start") << "P60 d4 r4" << 1.0 << true;
    // At P60 the chord steps half a second but d1 lasts four, so at 2.0 s it still sounds although
    // the text has reached the rest.
    QTest::newRow("a chord's member held over a rest") << "P60 [d1 m8]8 _2" << 2.0 << true;
    QTest::newRow("a chord name's accompaniment") << "P60 'C'1 d4" << 2.0 << true;
    QTest::newRow("in a rest") << "P60 d16 _1 r4" << 2.0 << false;
    // The note covers 0 to 1.0 s with its end excluded, so a start at exactly 1.0 must not strike
    // it again.
    QTest::newRow("where a note ends") << "P60 d4 _4" << 1.0 << false;
    QTest::newRow("past the end") << "P60 d4" << 30.0 << false;
}

// The real synthesizer, started from a moment: the notes across it sound at
// once, and nothing of what has ended before it does.
void TestPlayTimeline::playingFromAMoment() {
    QFETCH(QString, text);
    QFETCH(double, from);
    QFETCH(bool, sounds);
    QString error;
    const auto synth =
        ob::player::audio::Synthesizer::Create(ob::player::audio::kSampleRate, &error);
    // Without a working synthesizer there is nothing to measure, so the test is skipped with the
    // reason and does not fail.
    if (!synth) {
        QSKIP(qPrintable(error));
    }
    const Score score = Parse(text);
    ob::player::audio::ScheduledRenderer renderer(*synth, ob::player::mml::Schedule(score),
                                                  score.totalSeconds);
    // Something played first, so that a restart must also silence it.
    renderer.Restart();
    std::vector<float> left(4410), right(4410);
    renderer.Render(left.data(), right.data(), int(left.size()));
    // The start is rounded to the nearest whole frame, since the renderer counts in frames and not
    // in seconds.
    renderer.Restart(std::llround(from * ob::player::audio::kSampleRate));
    renderer.Render(left.data(), right.data(), int(left.size()));  // the attack
    renderer.Render(left.data(), right.data(), int(left.size()));
    // The sum is taken after the second block, so the level judged is that of the settled sound
    // and not of the first 4410 frames after the restart.
    double energy = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        energy += double(left[i]) * left[i] + double(right[i]) * right[i];
    }
    const double rms = std::sqrt(energy / double(2 * left.size()));
    // What was playing before is cut off; only the reverb's fading tail, some
    // 60 dB down, may be left of it.
    QVERIFY2(sounds ? rms > 1e-2 : rms < 2e-3, qPrintable(QString::number(rms)));
}

// No application object is created; the tests here run without an event loop.
QTEST_APPLESS_MAIN(TestPlayTimeline)
#include "tst_play_timeline.moc"
