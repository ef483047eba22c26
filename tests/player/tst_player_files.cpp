/*
 * Checks the way from a play file's bytes to a parsed score, and from there to the WAV and MIDI
 * files that ORFA.EXE writes. The reading tests put raw bytes into a temporary folder and look at
 * the text, events and problems that come back. The export tests run the program as a separate
 * process, read its output with independent readers and compare it with a score parsed inside the
 * test. The environment variable OB_APP_DIR has to name the folder that holds the program.
 */
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/exporting/midi_file.h"
#include "player/mml/mml_parser.h"
#include "player/mml/play_file_reader.h"
#include "tests/support/sound_analysis.h"

namespace {

// The score window's two play files as they lie on disk: CP932, "┃" as 0x84 0xAB, CR LF.
const QByteArray kTrebleFile =
    "P120\r\n\x84\xab"
    "d4[m4s8]8_8<d+2>c-4.   \x84\xab   \x84\xab   \x84\xab   \x84\xab\r\n";
// A hex escape takes in every hex digit that follows it. Here "[", "<" and blanks follow \xab, so
// one literal is enough, whereas in the treble file a "d" comes next and the literal has to be
// split before it.
const QByteArray kDrumFile =
    "@Z P80 #Z0\r\n>>\x84\xab[d4.m4] 4r8r+8   \x84\xab<<r+1   \x84\xab   \x84\xab   \x84\xab\r\n";

// Writes the bytes unchanged, with no text mode that could alter line ends. The file is closed on
// return, so the reader or the program finds it complete. A failed write aborts the whole run,
// because no later result would mean anything.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QString PlayerPath() {
    return qEnvironmentVariable("OB_APP_DIR") + QStringLiteral("/ORFA.EXE");
}

// Runs ORFA.EXE with no display at all, as a batch job would.
int RunPlayer(const QStringList& args, QByteArray* errors = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform plugin chosen for the test run, such as offscreen, would be inherited and could
    // hide that the program needs a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(PlayerPath(), args);
    // This is also false when the program could not be started, for example with a wrong
    // OB_APP_DIR. The result is then -1, which no test expects, and errors keeps its old content.
    if (!p.waitForFinished(60000)) {
        p.kill();
        return -1;
    }
    if (errors != nullptr) {
        *errors = p.readAllStandardError();
    }
    // The exit code has no meaning after a crash, so a crash is reported as -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// ---- a small Standard MIDI File reader

struct MidiNote {
    int channel;
    int pitch;
    qint64 start;
    qint64 length;
    int program;
    // Compares member by member in the order of declaration: channel, pitch, start, length,
    // program. Sorting and comparing the note lists both rest on it, and the places that build a
    // MidiNote from a braced list depend on the same order.
    auto operator<=>(const MidiNote&) const = default;
};

// wellFormed starts out true and is only ever cleared, so one fault anywhere in the file remains
// visible at the end.
struct MidiContent {
    int format = -1;
    int tracks = 0;
    int division = 0;
    QList<std::pair<qint64, int>> tempos;  // tick, microseconds per quarter
    QList<MidiNote> notes;
    bool wellFormed = true;
};

// Reads a file through one cursor, at, which the small lambdas share and move on. Faults do not
// throw: they clear wellFormed, which ends the loops, and the caller has to check it before
// relying on the rest.
MidiContent ReadMidi(const QByteArray& bytes) {
    MidiContent m;
    qsizetype at = 0;
    const auto need = [&](qsizetype n) { return at + n <= bytes.size(); };
    const auto u8 = [&]() {
        // Past the end this gives 0 and clears wellFormed, so a truncated file cannot cause a read
        // beyond the bytes.
        return need(1) ? int(quint8(bytes[at++])) : (m.wellFormed = false, 0);
    };
    // Puts together n bytes, highest first: 01 E0 gives 1 * 256 + 224 = 480.
    const auto be = [&](int n) {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | quint32(u8());
        }
        return v;
    };
    // Reads a variable-length number, seven bits to a byte, where a set top bit means that more
    // follow: 83 60 gives 3 * 128 + 96 = 480. The format allows four bytes at most, so a fourth
    // with its top bit still set is a fault.
    const auto vlq = [&]() {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = u8();
            v = (v << 7) | quint32(b & 0x7F);
            if ((b & 0x80) == 0) {
                return v;
            }
        }
        m.wellFormed = false;
        return v;
    };
    // The comma expression moves the cursor behind "MThd" before the header length is read, and
    // that length has to be 6.
    if (bytes.mid(0, 4) != "MThd" || (at = 4, be(4)) != 6) {
        m.wellFormed = false;
        return m;
    }
    m.format = int(be(2));
    m.tracks = int(be(2));
    m.division = int(be(2));
    for (int t = 0; t < m.tracks && m.wellFormed; ++t) {
        if (bytes.mid(at, 4) != "MTrk") {
            m.wellFormed = false;
            break;
        }
        at += 4;
        const qsizetype end = at + qsizetype(be(4));
        qint64 tick = 0;
        int running = 0;
        // Programs start at 0 again in each track, so a track that needs another one must set it
        // itself to match the expected notes.
        int program[16] = {};
        QMap<std::pair<int, int>, std::pair<qint64, int>> open;  // channel,pitch → start,program
        bool ended = false;
        while (at < end && m.wellFormed && !ended) {
            tick += vlq();
            int status = u8();
            // A byte below 0x80 is data, which means the status was left out and the last one
            // applies. The cursor steps back so that the byte is read again as data. With no
            // earlier status, running is 0 and the switch below refuses it.
            if (status < 0x80) {
                --at;
                status = running;
            }
            if (status == 0xFF) {
                const int type = u8();
                const qsizetype len = qsizetype(vlq());
                if (type == 0x51 && len == 3) {
                    m.tempos.append({tick, int(be(3))});
                } else {
                    // The length makes it possible to step over meta events whose content does not
                    // matter here.
                    at += len;
                }
                ended = type == 0x2F;
                continue;
            }
            running = status;
            const int channel = status & 15;
            switch (status & 0xF0) {
                case 0x90:
                case 0x80: {
                    const int pitch = u8();
                    const int velocity = u8();
                    // A note-on with velocity 0 counts as a release, so it goes on to the code for
                    // note-off.
                    if ((status & 0xF0) == 0x90 && velocity > 0) {
                        // The program is stored at the onset, so a later change cannot alter a
                        // note already sounding. A second onset of the same key before its release
                        // replaces the first, and the second release then finds nothing and marks
                        // the file as malformed.
                        open[{channel, pitch}] = {tick, program[channel]};
                        break;
                    }
                    const auto it = open.find({channel, pitch});
                    if (it == open.end()) {
                        m.wellFormed = false;
                        break;
                    }
                    m.notes.append({channel, pitch, it->first, tick - it->first, it->second});
                    open.erase(it);
                    break;
                }
                case 0xC0:
                    program[channel] = u8();
                    break;
                default:
                    // Any other message is refused, controllers included, so an exporter that
                    // starts to write them needs a new case here.
                    m.wellFormed = false;
                    break;
            }
        }
        // The end-of-track event must have come and each started note must have been released, or
        // the track is not accepted.
        m.wellFormed = m.wellFormed && ended && at == end && open.isEmpty();
        at = end;
    }
    // The notes were gathered track by track in order of release; sorting makes the comparison
    // independent of both.
    std::sort(m.notes.begin(), m.notes.end());
    return m;
}

}  // namespace

// Each test makes its own QTemporaryDir, which is deleted with its files when the test returns, so
// the tests leave nothing behind for one another.
class TestPlayerFiles : public QObject {
    Q_OBJECT
  private slots:
    void readsScoreWindowPlayFiles();
    void lineEnds_data();
    void lineEnds();
    void unreadableFiles_data();
    void unreadableFiles();
    void renderedNotesHaveTheirPitch_data();
    void renderedNotesHaveTheirPitch();
    void midiExportHoldsTheNotes_data();
    void midiExportHoldsTheNotes();
    void exportFailuresAreReported();
};

void TestPlayerFiles::readsScoreWindowPlayFiles() {
    QTemporaryDir dir;
    const ob::player::mml::PlayerDocument treble =
        ob::player::mml::OpenPlayerDocument(WriteFile(dir, "tyoi.txt", kTrebleFile));
    QVERIFY(treble.readError.isEmpty());
    QCOMPARE(treble.text, QStringLiteral("P120\n┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃"));
    QVERIFY(treble.score.problems.isEmpty());
    // Five events from d4, the two chord members, d+2 and c-4.; the rest adds none. The fourth,
    // d+2, comes after a quarter and two eighths, and these two quarters are 960 ticks, 480 to
    // each.
    QCOMPARE(treble.score.events.size(), 5);
    QCOMPARE(treble.score.events[3].pitch, 73);
    QCOMPARE(treble.score.events[3].startTick, 960);

    const ob::player::mml::PlayerDocument drums =
        ob::player::mml::OpenPlayerDocument(WriteFile(dir, "drums.txt", kDrumFile));
    QVERIFY(drums.score.problems.isEmpty());
    QCOMPARE(drums.score.events.size(), 5);
    QCOMPARE(drums.score.events[0].channel, ob::player::mml::kDrumChannel);
    QCOMPARE(drums.score.events[4].pitch, 63);

    // The monitor's file: the bare editor text with a chord name, LF only and no last line end.
    const ob::player::mml::PlayerDocument monitor =
        ob::player::mml::OpenPlayerDocument(WriteFile(dir, "monitor.txt", " 'Am' l2\nd"));
    QVERIFY(monitor.score.problems.isEmpty());
    // Two of the five events are the notes l2 and d, which leaves three for 'Am'.
    QCOMPARE(monitor.score.events.size(), 5);
}

void TestPlayerFiles::lineEnds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("malformed");
    QTest::newRow("CR LF") << QByteArray("d4\r\nr4\r\n") << QStringLiteral("d4\nr4") << false;
    QTest::newRow("LF, none at the end")
        << QByteArray("d4\nr4") << QStringLiteral("d4\nr4") << false;
    QTest::newRow("empty lines at the end")
        << QByteArray("d4\n\n\r\n") << QStringLiteral("d4\n\n") << false;
    QTest::newRow("a lone CR stays") << QByteArray("d4\rr4\n") << QStringLiteral("d4\rr4") << false;
    QTest::newRow("CR before CR LF")
        << QByteArray("d4\r\r\nr4") << QStringLiteral("d4\r\nr4") << false;
    // Only one line end is dropped from the end of the file, so five give four.
    QTest::newRow("only line ends") << QByteArray(5, '\n') << QStringLiteral("\n\n\n\n") << false;
    // A lead byte cut off by the line end is one bad character; the break stays.
    QTest::newRow("lead byte before CR LF")
        << QByteArray("\x84\r\n\x84\xab") << QStringLiteral("\uFFFD\n┃") << true;
    QTest::newRow("lead byte before LF")
        << QByteArray("d\x85\nr") << QStringLiteral("d\uFFFD\nr") << true;
}

// The text is the file's lines joined with LF, as the problems count them.
void TestPlayerFiles::lineEnds() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, malformed);
    QTemporaryDir dir;
    const ob::player::mml::PlayFileText read =
        ob::player::mml::ReadPlayFile(WriteFile(dir, "f.txt", bytes));
    QVERIFY(read.ok());
    QCOMPARE(read.text, text);
    QCOMPARE(read.malformed, malformed);
}

void TestPlayerFiles::unreadableFiles_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("firstProblem");
    QTest::newRow("missing") << QByteArray() << false << QString();
    // One byte over the limit, the smallest size that has to be refused.
    QTest::newRow("too large") << QByteArray(int(ob::player::mml::kMaxPlayFileBytes + 1), 'd')
                               << false << QString();
    // The file still opens, and the first problem is expected at 1:1, although the bad bytes stand
    // further along the line.
    QTest::newRow("not CP932") << QByteArray("d4 \x85\x40 r4\r\n") << true << QStringLiteral("1:1");
}

void TestPlayerFiles::unreadableFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QFETCH(QString, firstProblem);
    QTemporaryDir dir;
    const QString path =
        bytes.isEmpty() ? dir.filePath("none.txt") : WriteFile(dir, "f.txt", bytes);
    const ob::player::mml::PlayerDocument doc = ob::player::mml::OpenPlayerDocument(path);
    QCOMPARE(doc.readError.isEmpty(), readable);
    if (readable) {
        QVERIFY(!doc.score.problems.isEmpty());
        const auto& p = doc.score.problems.first();
        QCOMPARE(QStringLiteral("%1:%2").arg(p.line).arg(p.column), firstProblem);
    } else {
        // A file that cannot be read must give an empty score, and the message must name the path
        // so that the user knows which file was meant.
        QVERIFY(doc.score.events.isEmpty());
        QVERIFY(doc.readError.contains(path));
    }
}

// The tunes have one note at a time and no chord names, so each moment measured has a single
// fundamental.
void TestPlayerFiles::renderedNotesHaveTheirPitch_data() {
    QTest::addColumn<QByteArray>("mml");
    QTest::newRow("flute") << QByteArray("P60 @74 O4 l4 O5 d4 m4 s4 <d4\r\n");
    QTest::newRow("ocarina") << QByteArray("P60 @80 O5 r4 f4 l4 O4 s4\r\n");
}

void TestPlayerFiles::renderedNotesHaveTheirPitch() {
    QFETCH(QByteArray, mml);
    QTemporaryDir dir;
    const QString input = WriteFile(dir, "melody.txt", mml);
    const QString wavPath = dir.filePath("melody.wav");
    QByteArray errors;
    QCOMPARE(RunPlayer({"--render", wavPath, input}, &errors), 0);
    // A successful run must also keep quiet: a warning on standard error fails the test.
    QVERIFY2(errors.isEmpty(), errors.constData());

    QFile f(wavPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const ob::test::Sound wav = ob::test::ReadWav(f.readAll());
    QCOMPARE(wav.sampleRate, 44100);
    QCOMPARE(wav.channels, 2);

    const ob::player::mml::Score score = ob::player::mml::Parse(QString::fromLatin1(mml));
    // Without this check an empty score would skip the loop and the test would pass without
    // measuring anything.
    QVERIFY(!score.events.isEmpty());
    for (const ob::player::mml::Event& e : score.events) {
        // Just after the onset, once the attack has settled into a tone.
        const auto from = std::size_t((e.startSeconds + 0.05) * wav.sampleRate);
        const double hz = ob::test::Fundamental(wav.mono, from, wav.sampleRate);
        const double want = ob::test::MidiHz(e.pitch);
        // Two percent is well below a semitone, which is about six: for 440 Hz it allows 431.2 to
        // 448.8, while the next note up is at 466.2.
        QVERIFY2(std::abs(hz - want) / want < 0.02,
                 qPrintable(QStringLiteral("note %1 at %2 s: %3 Hz, want %4 Hz")
                                .arg(e.pitch)
                                .arg(e.startSeconds)
                                .arg(hz)
                                .arg(want)));
    }
    // The file ends after the last note's release, not in the middle of it.
    QVERIFY(double(wav.mono.size()) / wav.sampleRate > score.totalSeconds);
}

void TestPlayerFiles::midiExportHoldsTheNotes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("score window, treble") << kTrebleFile;
    QTest::newRow("score window, drums") << kDrumFile;
    QTest::newRow("tempo change, chord names, programs")
        << QByteArray("P90 @74 'C' d4 m4 P150 @1 'G7'2 s2 _4 @Z d8 r8\r\n");
}

void TestPlayerFiles::midiExportHoldsTheNotes() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString input = WriteFile(dir, "tyoi.txt", file);
    const QString midiPath = dir.filePath("out.mid");
    QCOMPARE(RunPlayer({"--midi", midiPath, input}), 0);
    QFile f(midiPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const MidiContent midi = ReadMidi(f.readAll());
    QVERIFY(midi.wellFormed);
    QCOMPARE(midi.format, 1);
    QCOMPARE(midi.division, ob::player::mml::kTicksPerQuarter);

    const ob::player::mml::PlayerDocument doc = ob::player::mml::OpenPlayerDocument(input);
    QList<MidiNote> want;
    for (const ob::player::mml::Event& e : doc.score.events) {
        // The values must stand in the order of MidiNote's members, since the list is filled by
        // position.
        want.append({e.channel, e.pitch, e.startTick, e.lengthTicks, e.program});
    }
    std::sort(want.begin(), want.end());
    QCOMPARE(midi.notes, want);
    // The counts are compared first because a failed QCOMPARE leaves the test, which keeps the
    // index below within both lists.
    QCOMPARE(midi.tempos.size(), doc.score.tempoChanges.size());
    for (qsizetype i = 0; i < midi.tempos.size(); ++i) {
        QCOMPARE(midi.tempos[i].first, doc.score.tempoChanges[i].tick);
        // MIDI stores a tempo as microseconds per quarter, rounded to a whole number: P80 becomes
        // 750000 and P90 becomes 666667.
        QCOMPARE(midi.tempos[i].second,
                 int(std::lround(60000000.0 / doc.score.tempoChanges[i].quarterNotesPerMinute)));
    }
    QSet<int> channels;
    for (const MidiNote& n : want) {
        channels.insert(n.channel);
    }
    // One track is expected for each channel in use and one more besides, so notes on two channels
    // make three tracks.
    QCOMPARE(midi.tracks, 1 + int(channels.size()));
}

void TestPlayerFiles::exportFailuresAreReported() {
    QTemporaryDir dir;
    const QString input = WriteFile(dir, "tyoi.txt", kTrebleFile);
    QByteArray errors;
    // Exit code 1 stands for a run that failed on a file, here an output folder that does not
    // exist and below an input that is missing.
    QCOMPARE(RunPlayer({"--midi", dir.filePath("no/such/folder/out.mid"), input}, &errors), 1);
    QVERIFY(!errors.isEmpty());
    QCOMPARE(RunPlayer({"--render", dir.filePath("out.wav"), dir.filePath("missing.txt")}, &errors),
             1);
    // The failed run must not leave an output file that could be taken for a finished one.
    QVERIFY(!QFile::exists(dir.filePath("out.wav")));
    // With no input named, the command line itself is wrong, and that has its own exit code, 2.
    QCOMPARE(RunPlayer({"--render", dir.filePath("out.wav")}), 2);
}

// Creates a core application without any GUI, so the tests themselves need no display either.
QTEST_GUILESS_MAIN(TestPlayerFiles)
#include "tst_player_files.moc"
