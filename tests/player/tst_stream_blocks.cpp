// What both sound streams decide on their thread: when the silence after the last
// sound has lasted long enough to pause, and whether the device still takes blocks.
#include <QTest>
#include <chrono>
#include <vector>

#include "player/audio/stream_blocks.h"
#include "tests/support/manual_clock.h"

namespace {

using namespace std::chrono_literals;

// Sounds or stays silent block by block, as its script says.
class ScriptedSource final : public ob::player::audio::SoundSource {
  public:
    bool sounding = false;
    bool Render(float* left, float* right, int frames) override {
        for (int i = 0; i < frames; ++i) {
            left[i] = right[i] = sounding ? 0.5f : 0.0f;
        }
        return sounding;
    }
};

constexpr int kRate = 1000;
constexpr int kBlock = 100;  // frames, 100 ms at kRate

}  // namespace

class TestStreamBlocks : public QObject {
    Q_OBJECT
  private slots:
    void pausesOnceTheSilenceHasLastedTheIdleTime_data();
    void pausesOnceTheSilenceHasLastedTheIdleTime();
    void sourceIsInterleaved();
    void takenWithinFollowsTheDeviceNotTheRestarts();
};

void TestStreamBlocks::pausesOnceTheSilenceHasLastedTheIdleTime_data() {
    QTest::addColumn<QString>("script");  // S sounding block, s silent block, | a start
    QTest::addColumn<int>("pausesAt");    // the block whose render says pause, or -1
    // The idle time is 450 ms: the fifth silent block of 100 ms passes it.
    QTest::newRow("silent from the start") << "ssssss" << 4;
    QTest::newRow("silence after a sound") << "SSSssssss" << 7;
    QTest::newRow("a sound in the silence counts afresh") << "ssssSsssss" << 9;
    QTest::newRow("a start counts afresh") << "ssss|ssss" << -1;
    QTest::newRow("sounding throughout") << "SSSSSSSSSS" << -1;
    QTest::newRow("no blocks") << "" << -1;
}

void TestStreamBlocks::pausesOnceTheSilenceHasLastedTheIdleTime() {
    QFETCH(QString, script);
    QFETCH(int, pausesAt);
    ob::test::ManualClock time;
    ob::player::audio::OutputStreamOptions options;
    options.idleAfter = 450ms;
    options.clock = time.clock();
    ob::player::audio::StreamBlocks blocks(options, kRate);
    ScriptedSource source;
    blocks.SetSource(&source);
    std::vector<float> out(2 * kBlock);
    int block = 0;
    int paused = -1;
    for (const QChar step : script) {
        if (step == u'|') {
            blocks.Started(true);
            continue;
        }
        source.sounding = step == u'S';
        if (!blocks.Render(out.data(), kBlock) && paused < 0) {
            paused = block;
        }
        ++block;
    }
    QCOMPARE(paused, pausesAt);
}

// Left and right of each frame side by side; no source is silence.
void TestStreamBlocks::sourceIsInterleaved() {
    class Ramp final : public ob::player::audio::SoundSource {
      public:
        bool Render(float* left, float* right, int frames) override {
            for (int i = 0; i < frames; ++i) {
                left[i] = float(i);
                right[i] = -float(i);
            }
            return true;
        }
    } ramp;
    ob::player::audio::StreamBlocks blocks({}, kRate);
    std::vector<float> out(6, 9.0f);
    blocks.Render(out.data(), 3);
    QCOMPARE(out, (std::vector<float>{0, 0, 0, 0, 0, 0}));
    blocks.SetSource(&ramp);
    blocks.Render(out.data(), 3);
    QCOMPARE(out, (std::vector<float>{0, -0, 1, -1, 2, -2}));
}

// A stream restarted note after note on a server that takes nothing must not look
// alive: only a start from paused, and the device's own requests, count.
void TestStreamBlocks::takenWithinFollowsTheDeviceNotTheRestarts() {
    ob::test::ManualClock time;
    ob::player::audio::OutputStreamOptions options;
    options.clock = time.clock();
    ob::player::audio::StreamBlocks blocks(options, kRate);
    time.Advance(10s);
    QVERIFY(!blocks.takenWithin(300ms));
    blocks.Started(false);
    QVERIFY(blocks.takenWithin(300ms));
    time.Advance(200ms);
    blocks.Started(true);
    time.Advance(200ms);
    QVERIFY2(!blocks.takenWithin(300ms), "a restart while playing is not a block taken");
    blocks.Taken();
    QVERIFY(blocks.takenWithin(300ms));
    time.Advance(300ms);
    QVERIFY(!blocks.takenWithin(300ms));
}

QTEST_GUILESS_MAIN(TestStreamBlocks)
#include "tst_stream_blocks.moc"
