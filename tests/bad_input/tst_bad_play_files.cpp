// Play files the windows write from whatever the user gave them, handed to the
// real ORFA.EXE in its batch modes: it must end cleanly, list what it could not
// understand, and still write its MIDI (and, for short pieces, WAV) file.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/bad_input/bad_input_rig.h"

namespace ob::bad {
namespace {

// Milliseconds for one run of the player. A run that takes longer counts as hung.
constexpr int kPlayerTimeoutMs = 60000;

// The defaults describe a failed run, so RunPlayer() can return early without filling anything in.
struct PlayerRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray errors;
};

// Runs the player and waits for it. OB_PLAYER must be defined as a string literal by the build.
PlayerRun RunPlayer(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Batch modes need no display; none is given, as for a batch job.
    environment.remove(QStringLiteral("DISPLAY"));
    // A platform chosen for the test's own windows must not leak into the player, which inherits
    // the rest of the environment.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OB_PLAYER), arguments);
    PlayerRun run;
    // False on a timeout and also when the program could not be started. The kill is followed by a
    // short wait so that the process is gone before its QProcess is destroyed.
    if (!process.waitForFinished(kPlayerTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // A crash also counts as finished for QProcess; only NormalExit tells the two apart, and the
    // exit code means something only then.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError();
    return run;
}

// The problems the player listed, one per line ("行 L, 列 C: ...").
int ProblemCount(const QByteArray& errors) {
    // Counts the marker 行 with its space. The caller asks only whether the count is above zero, so
    // the exact number matters little.
    return int(QString::fromLocal8Bit(errors).count(QStringLiteral("行 ")));
}

QString Repeat(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// How scoreWindowFiles() fills the grid: notes, rests or marks throughout, or columns of marks
// taking turns with columns of notes.
enum class Grid { EveryCellANote, EveryCellARest, EveryCellAMark, Alternating };

}  // namespace

// Both tests let the windows write a play file under the scripted player, which only records the
// launch, and then hand that file to the real program through Play().
class BadPlayFilesTest final : public QObject {
    Q_OBJECT

  private slots:
    void editorTexts_data();
    void editorTexts();
    void scoreWindowFiles_data();
    void scoreWindowFiles();

  private:
    void Play(const QString& playFile, bool problems, bool render);
};

// A failed QVERIFY returns from this method only, not from its caller, so the tests call it as
// their last step.
void BadPlayFilesTest::Play(const QString& playFile, bool problems, bool render) {
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString midi = out.filePath(QStringLiteral("out.mid"));
    const PlayerRun run = RunPlayer({QStringLiteral("--midi"), midi, playFile});
    QVERIFY2(run.finished, "the player crashed or did not end");
    // Problems in the text do not make the run fail: the exit code must be 0 even when some are
    // listed.
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    // Checked both ways: a row with `problems` false fails on a single complaint, and one with
    // true fails if nothing is reported.
    QVERIFY2((ProblemCount(run.errors) > 0) == problems, run.errors.constData());
    // MThd is the tag that opens a standard MIDI file, as RIFF opens a WAV file below. Only the
    // start is checked, not the music.
    QVERIFY(ReadBytes(midi).startsWith("MThd"));
    if (render) {
        const QString wav = out.filePath(QStringLiteral("out.wav"));
        const PlayerRun rendered = RunPlayer({QStringLiteral("--render"), wav, playFile});
        QVERIFY2(rendered.finished, "the player crashed or did not end");
        QVERIFY2(rendered.exitCode == 0, rendered.errors.constData());
        QVERIFY(ReadBytes(wav).startsWith("RIFF"));
    }
}

// `problems` says whether the player must complain about the text, `render` whether a WAV file is
// made as well, which the longest texts leave out.
void BadPlayFilesTest::editorTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("problems");
    QTest::addColumn<bool>("render");

    QTest::newRow("empty editor") << QString() << false << true;
    QTest::newRow("unknown letters") << QStringLiteral("xyz qqq d4 ? ! $") << true << true;
    QTest::newRow("capital note letters") << QStringLiteral("D4 R4 M4") << true << true;
    QTest::newRow("chord never closed") << QStringLiteral("[d4 m4 s4") << true << true;
    QTest::newRow("closing brackets alone") << QStringLiteral("]4 ]]] d4") << true << true;
    QTest::newRow("chords inside chords") << QStringLiteral("[[d4 m4] [s4 [c4]]]2") << true << true;
    // One opening bracket, then "d4 <" three hundred times, then the closing one, so the octave
    // mark also piles up inside the chord.
    QTest::newRow("a chord of three hundred")
        << u'[' + Repeat(QStringLiteral("d4 <"), 300) + u']' << true << true;
    // Far beyond the largest 64-bit number, about 1.8e19, so converting the digits without a range
    // check would overflow.
    QTest::newRow("number too large for any type")
        << QStringLiteral("d99999999999999999999999 r4") << true << true;
    QTest::newRow("zero lengths") << QStringLiteral("d0 r0 _0 m4") << true << true;
    // Unusual but legal: the dots must be taken without a complaint.
    QTest::newRow("a thousand dots")
        << QStringLiteral("d1") + Repeat(QStringLiteral("."), 1000) << false << false;
    QTest::newRow("tempo far too fast") << QStringLiteral("P99999999999 d4 r4") << true << true;
    QTest::newRow("negative tempo") << QStringLiteral("P-5 d4") << true << true;
    // The second note comes after 40 marks one way and 90 the other, a net 50, so both ends of the
    // range are passed.
    QTest::newRow("octaves far out of range")
        << Repeat(QStringLiteral("<"), 40) + QStringLiteral("d4") +
               Repeat(QStringLiteral(">"), 90) + QStringLiteral("d4")
        << true << true;
    QTest::newRow("chord names that are none")
        << QStringLiteral("'Q' 'Am9' '' 'A d4") << true << true;
    QTest::newRow("drum kit number out of range")
        << QStringLiteral("@Z #Z99999 d4 r4") << true << true;
    // These characters exist in CP932, so the window writes them and it is left to the player to
    // complain. The next row shows that the separators by themselves are no problem.
    QTest::newRow("Japanese words") << QStringLiteral("ドレミ ┃ d4 r4 ┃ 歌") << true << true;
    QTest::newRow("separators only") << QStringLiteral("┃┃┃|||\n\n   \n") << false << true;
    // Two notes in each of 10000 repeats. The text is valid, so sheer length must not produce a
    // complaint.
    QTest::newRow("twenty thousand notes")
        << Repeat(QStringLiteral("d64 r64 "), 10000) << false << false;
    QTest::newRow("one line of 200000 characters")
        << Repeat(QStringLiteral("x"), 200000) << true << false;
}

// The monitor writes the text as it stands; the player takes any of it.
void BadPlayFilesTest::editorTexts() {
    QFETCH(QString, text);
    QFETCH(bool, problems);
    QFETCH(bool, render);

    AppRig rig;
    rig.Start();
    rig.ShowEditor();
    rig.editor().editorText()->setPlainText(text);
    rig.Monitor();
    // No message means that the window could write the text; the refusals of unencodable texts are
    // not what this test is about.
    QCOMPARE(rig.messages.texts(), QStringList());
    QCOMPARE(rig.player.launches.size(), 1);
    Play(rig.playFile(), problems, render);
}

// `length` is an index into the length options, not a duration: the row names pair 0 with a whole
// note and 13 with a dotted 64th.
void BadPlayFilesTest::scoreWindowFiles_data() {
    QTest::addColumn<Grid>("grid");
    QTest::addColumn<bool>("bass");
    QTest::addColumn<bool>("drums");
    QTest::addColumn<QString>("pBox");
    QTest::addColumn<int>("length");  // the length option of every note and rest
    QTest::addColumn<bool>("problems");

    QTest::newRow("every cell a whole note")
        << Grid::EveryCellANote << false << false << QStringLiteral("120") << 0 << false;
    QTest::newRow("every cell a dotted 64th, bass, drums")
        << Grid::EveryCellANote << true << true << QStringLiteral("300") << 13 << false;
    QTest::newRow("every cell a rest")
        << Grid::EveryCellARest << false << false << QStringLiteral("60") << 1 << false;
    QTest::newRow("every cell a mark")
        << Grid::EveryCellAMark << true << false << QStringLiteral("120") << 4 << false;
    // The box holds no number, yet no problem is expected, so the window must not pass "abc" on as
    // a tempo.
    QTest::newRow("marks before every note, P not a number")
        << Grid::Alternating << false << false << QStringLiteral("abc") << 5 << false;
    QTest::newRow("P with a decimal point")
        << Grid::Alternating << true << true << QStringLiteral("99.5") << 6 << false;
    // The player says it played a tempo it can play.
    QTest::newRow("P below the slowest tempo")
        << Grid::EveryCellANote << false << false << QStringLiteral("1.5") << 2 << true;
}

// Whatever the grid holds, the score window's play file is one the player reads
// without a single problem; only a tempo it cannot play is reported.
void BadPlayFilesTest::scoreWindowFiles() {
    QFETCH(Grid, grid);
    QFETCH(bool, bass);
    QFETCH(bool, drums);
    QFETCH(QString, pBox);
    QFETCH(int, length);
    QFETCH(bool, problems);

    AppRig rig;
    rig.Start();
    Form1& form = *rig.form1;
    if (bass) {
        QTest::mouseClick(form.command3(), Qt::LeftButton);
    }
    if (drums) {
        QTest::mouseClick(form.command4(), Qt::LeftButton);
    }
    form.text2()->setText(pBox);
    for (int line = 0; line < 21; line += 3) {
        form.Image9_Click(line);  // sharps and flats in the key
        if (line % 2 == 0) {
            form.Image9_Click(line);
        }
    }
    QTest::mouseClick(form.option1(length), Qt::LeftButton);
    for (int cell = 0; cell < ScoreGrid::kCells; ++cell) {
        // Cells are numbered down the columns, 21 to each: cell 43 lies in column 43 / 21 = 2.
        const int column = cell / 21;
        switch (grid) {
            case Grid::EveryCellANote:
                // The second argument is the mouse button: 1 places what the chosen option stands
                // for, 2 a rest.
                form.Image1_MouseUp(cell, 1);
                break;
            case Grid::EveryCellARest:
                form.Image1_MouseUp(cell, 2);
                break;
            case Grid::EveryCellAMark:
                // The three mark options take turns by column, so columns 0, 1 and 2 get a
                // different one each and column 3 starts over.
                QTest::mouseClick(column % 3 == 0   ? form.option2()
                                  : column % 3 == 1 ? form.option3()
                                                    : form.option4(),
                                  Qt::LeftButton);
                form.Image1_MouseUp(cell, 1);
                break;
            case Grid::Alternating:
                if (column % 2 == 0) {
                    QTest::mouseClick(cell % 2 == 0 ? form.option2() : form.option4(),
                                      Qt::LeftButton);
                } else {
                    // Chosen again for each cell because the even column before it left a mark
                    // option selected.
                    QTest::mouseClick(form.option1(length), Qt::LeftButton);
                }
                // Every fifth cell uses the other button: cell 25, in column 1, gets 2, while cell
                // 26 gets 1.
                form.Image1_MouseUp(cell, cell % 5 == 0 ? 2 : 1);
                break;
        }
    }
    form.Image10_Click(bass ? 20 : 0);
    QTest::mouseClick(form.command1(), Qt::LeftButton);
    QCOMPARE(rig.messages.texts(), QStringList());
    QCOMPARE(rig.player.launches.size(), 1);
    // No WAV file is made from these pieces; the MIDI run alone shows whether the player
    // understood the file.
    Play(rig.playFile(), problems, false);
}

}  // namespace ob::bad

QTEST_MAIN(ob::bad::BadPlayFilesTest)
#include "tst_bad_play_files.moc"
