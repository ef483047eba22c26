/*
 * Drives the player's window in process, through its widgets, and checks what it shows, plays and
 * writes. A test hands the window a document, scripted file dialogs and a function that opens the
 * sound output, then shows it. The window runs that function on another thread and emits
 * outputOpened once the answer is in, so tests about playback set a spy before show() and wait.
 * After that, time comes from a manual clock, from a position set by hand in a fake output, or
 * from ALSA's null device. Clicks go to child widgets found by object name.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <semaphore>

#include "player/mml/play_file_reader.h"
#include "player/window/mml_text_view.h"
#include "player/window/piano_roll.h"
#include "player/window/player_window.h"
#include "tests/support/file_dialogs.h"
#include "tests/support/live_output.h"
#include "tests/support/manual_clock.h"
#include "tests/support/poll_until.h"
#include "tests/support/scoped_environment.h"

using ob::player::window::MmlTextView;
using ob::player::window::PianoRoll;
using ob::player::window::PlayerWindow;
using ob::test::ManualClock;
using ob::test::ManualOutputOpener;
using ob::test::WaitUntil;
using namespace std::chrono_literals;
using ob::test::ScriptedFileDialogs;

namespace {

// Parses the text in memory, and nothing is written to disk. The path only gives the window a name
// and folder to work from, for example when it suggests export file names, so it may point to a
// file that does not exist.
ob::player::mml::PlayerDocument Document(const QString& text,
                                         const QString& path = QStringLiteral("/tmp/tyoi.txt")) {
    ob::player::mml::PlayerDocument doc;
    doc.path = path;
    doc.text = text;
    doc.score = ob::player::mml::Parse(text);
    return doc;
}

// Stands in for a machine without sound: no output object, only the error text that the window is
// to show. The window then keeps time with its own clock, so tests can pass a ManualClock and
// decide how far the piece has run.
ob::player::window::OutputOpener NoDevice() {
    return [](const ob::player::mml::Score&) {
        return ob::player::audio::LiveOutputResult{
            nullptr, QStringLiteral("音声出力装置が見つからないため、音は出ません")};
    };
}

// Looks through all descendants for one with both this type and this object name. A missing child
// ends the whole run by qFatal, because QVERIFY returns without a value and so does not fit a
// function that returns a pointer. Callers may therefore use the result unchecked.
template <typename T>
T* Child(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
        qFatal("no child %s", name);
    }
    return child;
}

// Cuts the marked token out of the view's text. An empty range gives an empty string, which is how
// a test states that nothing is marked.
QString PlayMark(MmlTextView& text) {
    return text.lines().text().mid(text.playMarkStart(), text.playMarkEnd() - text.playMarkStart());
}

// A left click on the text view at a text position, as the user would make it.
void ClickText(MmlTextView& text, qsizetype position) {
    // Turns the text position into viewport pixels: the line counts from the first visible one,
    // and the horizontal scroll is taken off. Both 4s stand for the inset at which the text
    // begins, so they must agree with the view. The extra pixel and the half line height put the
    // click inside the character rather than on its edge.
    const int lineHeight = text.fontMetrics().lineSpacing();
    const int line = text.lines().lineOf(position) - text.firstVisibleLine();
    const QPoint at(int(4 + text.xOf(position) - text.horizontalScrollBar()->value()) + 1,
                    4 + line * lineHeight + lineHeight / 2);
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, at);
}

// At 120 a quarter lasts 0.5 s, which gives d4 from 0, [m4s8]8 from 0.5, _8 from 0.75, d+2 from
// 1.0 and c-4. from 2.0 to the end at 2.75 s. The positions, event numbers and time labels in the
// tests below rest on these times, so a change here reaches all of them.
const QString kTreble = QStringLiteral("P120\n┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃");

}  // namespace

// Qt Test runs the private slots in this order and calls a slot once for each row of its _data
// partner. Each test builds its own window, dialogs and clock, so none depends on what an earlier
// one left behind.
class TestPlayerWindow : public QObject {
    Q_OBJECT
  private slots:
    void playsOnceAtStartWithoutSound();
    void stopAndReplay();
    void stopWhileLoadingKeepsItStopped();
    void listsProblemsAndShowsTheirPlace_data();
    void listsProblemsAndShowsTheirPlace();
    void bigFilesShowAtOnce_data();
    void bigFilesShowAtOnce();
    void exports_data();
    void exports();
    void exportsStartInTheUsersFolders_data();
    void exportsStartInTheUsersFolders();
    void fileThatCannotBeRead();
    void soundThroughTheAudioThread();
    void takesOverSoundThatAlreadyPlays_data();
    void takesOverSoundThatAlreadyPlays();
    void namedDeviceThatIsMissing();
    void highlightsTheTokenBeingHeard_data();
    void highlightsTheTokenBeingHeard();
    void noteClickedInTheRollSelectsItsToken_data();
    void noteClickedInTheRollSelectsItsToken();
    void textClickedWhenStoppedMovesTheStart_data();
    void textClickedWhenStoppedMovesTheStart();
    void textClickedWhilePlayingLeavesThePlayback();
    void rollKeepsThePositionInView_data();
    void rollKeepsThePositionInView();
};

void TestPlayerWindow::playsOnceAtStartWithoutSound() {
    ScriptedFileDialogs dialogs;
    ManualClock time;
    // At 240 a quarter lasts 0.25 s and an eighth 0.125 s, so the three notes end at 0.375 s. The
    // two advances of 200 ms below stop first inside the piece and then, at 0.4 s, just past its
    // end.
    PlayerWindow w(Document("P240 d8 r8 m8"), dialogs, NoDevice(), time.clock());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    QVERIFY(!w.hasSound());
    QVERIFY(Child<QLabel>(w, "StatusLabel")->text().contains(QStringLiteral("音声出力装置")));
    // The play position runs without a device and stops at the end, once.
    time.Advance(200ms);
    // Retried because the window reads the clock only when its event loop runs. The label cuts to
    // tenths instead of rounding: 0.375 s shows as 0:00.3.
    QTRY_COMPARE(Child<QLabel>(w, "TimeLabel")->text(), QStringLiteral("0:00.2 / 0:00.3"));
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    time.Advance(200ms);
    QTRY_COMPARE_WITH_TIMEOUT(w.state(), PlayerWindow::State::Finished, 5000);
    // The clock stands at 0.4 s, but the position is held at the length of the piece.
    QCOMPARE(w.positionSeconds(), 0.375);
    QCOMPARE(Child<QLabel>(w, "TimeLabel")->text(), QStringLiteral("0:00.3 / 0:00.3"));
    // More time after the end must neither start the piece again nor move the window out of
    // Finished.
    time.Advance(100ms);
    QCoreApplication::processEvents();
    QCOMPARE(w.state(), PlayerWindow::State::Finished);
}

void TestPlayerWindow::stopAndReplay() {
    ScriptedFileDialogs dialogs;
    ManualClock time;
    // Three whole notes at 60 last 4 s each, 12 s in all, far more than the 650 ms this test lets
    // pass. The piece therefore cannot finish by itself and blur the effect of the buttons.
    PlayerWindow w(Document("P60 d1 d1 d1"), dialogs, NoDevice(), time.clock());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    time.Advance(300ms);
    QTRY_VERIFY(w.positionSeconds() > 0.2);

    QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Stopped);
    const double stoppedAt = w.positionSeconds();
    // The clock runs on while the window is stopped; the position must not follow it, even after
    // pending events are handled.
    time.Advance(150ms);
    QCoreApplication::processEvents();
    QCOMPARE(w.positionSeconds(), stoppedAt);

    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    // Replay goes back to the start of the piece instead of resuming. The manual clock has not
    // moved since the click, so the new position is below the one at which it stopped.
    QVERIFY(w.positionSeconds() < stoppedAt);
    time.Advance(200ms);
    QTRY_VERIFY(w.positionSeconds() > 0.1);
}

void TestPlayerWindow::stopWhileLoadingKeepsItStopped() {
    ScriptedFileDialogs dialogs;
    // Holds the opener back until the test releases it, which keeps the window in Loading for as
    // long as needed. The gate is shared because the opener keeps its own copy. This works only
    // while the opener runs off the GUI thread: on it, acquire() would block the very thread that
    // has to call release().
    auto gate = std::make_shared<std::binary_semaphore>(0);
    PlayerWindow w(Document("d4"), dialogs, [gate](const ob::player::mml::Score& score) {
        gate->acquire();
        return NoDevice()(score);
    });
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QCOMPARE(w.state(), PlayerWindow::State::Loading);
    QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    gate->release();
    QVERIFY(opened.wait(5000));
    // The output arriving late must not start playback over the user's earlier stop.
    QCOMPARE(w.state(), PlayerWindow::State::Stopped);
    QCOMPARE(w.positionSeconds(), 0.0);
}

void TestPlayerWindow::listsProblemsAndShowsTheirPlace_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("starts");  // how each row begins
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("place");
    // Places count from 1. In the second line the bar mark is column 1, d4 takes 2 and 3, and the
    // blank 4, so xyz starts at 5. The second slip is the 0 of d0 at column 13, not the d before
    // it.
    QTest::newRow("two on one line") << QStringLiteral("P120\n┃d4 xyz m4 d0")
                                     << QStringList{"行 2, 列 5: ", "行 2, 列 13: "} << 0 << "xyz";
    // Columns count characters: the pair before "xyz" is one.
    QTest::newRow("after a surrogate pair")
        << QStringLiteral("d4 \U0001D11E xyz") << QStringList{"行 1, 列 4: ", "行 1, 列 6: "} << 1
        << "xyz";
    QTest::newRow("after a lone CR")
        << QStringLiteral("d4\rr4 xyz") << QStringList{"行 2, 列 4: "} << 0 << "xyz";
}

void TestPlayerWindow::listsProblemsAndShowsTheirPlace() {
    QFETCH(QString, text);
    QFETCH(QStringList, starts);
    QFETCH(int, clicked);
    QFETCH(QString, place);
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document(text), dialogs, NoDevice());
    w.show();
    // The list needs its real geometry before visualRect() can tell where a row lies, hence the
    // wait for the window to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* problems = Child<QListView>(w, "Problems");
    QAbstractItemModel* rows = problems->model();
    QCOMPARE(rows->rowCount(), starts.size());
    for (int i = 0; i < starts.size(); ++i) {
        QVERIFY2(rows->index(i, 0).data().toString().startsWith(starts[i]),
                 qPrintable(rows->index(i, 0).data().toString()));
    }

    // Clicks the row as a user would and expects the text view to select the faulty piece, not
    // merely to scroll near it.
    const QRect cell = problems->visualRect(rows->index(clicked, 0));
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(Child<ob::player::window::MmlTextView>(w, "Text")->selectedText(), place);
}

void TestPlayerWindow::bigFilesShowAtOnce_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("problems");
    // One byte below the largest size the reader takes. The first two rows fill it exactly: the
    // notes take 12000 bytes, bar marks the rest but four, and "|xyz" those four; or big - 3 line
    // feeds and "xyz", which makes big - 2 lines, as the text after the last feed is a line too.
    const int big = int(ob::player::mml::kMaxPlayFileBytes) - 1;
    // Notes and bar marks with no blank to break the line at, then one slip at its very end.
    QByteArray line = QByteArray("d8r8m8f8s4l4").repeated(1000);
    line += QByteArray(big - line.size() - 4, '|') + "|xyz";
    QTest::newRow("one line of 4 MiB - 1") << line << 1 << 1;
    QTest::newRow("4 MiB of LF, a slip on the last line")
        << QByteArray(big - 3, '\n') + "xyz" << big - 2 << 1;
    QTest::newRow("200k characters") << QByteArray(199996, '|') + " xyz" << 1 << 1;
    // Far more slips than the parser reports: the list must end at the limit, which is read from
    // Limits() so that the test follows a change of it.
    QTest::newRow("a thousand problems")
        << QByteArray("x ").repeated(50000) << 1 << ob::player::mml::Limits().maxProblems;
}

// The largest files the player accepts open, show, and take the reader to the
// place of a problem: nothing lays out or lists more than is in sight.
void TestPlayerWindow::bigFilesShowAtOnce() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    QFETCH(int, problems);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    // Closing writes out what QFile still buffers. Without it the player could read a file that is
    // cut short and lacks the slip at its end.
    f.close();
    ScriptedFileDialogs dialogs;
    // Reads the file through the real opening path, unlike Document(), so that the size limit and
    // the decoding of the bytes take part as well.
    PlayerWindow w(ob::player::mml::OpenPlayerDocument(path), dialogs, NoDevice());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // grab() makes the window paint itself, so painting with the huge text is covered even where
    // nobody sees the window.
    QVERIFY(!w.grab().isNull());

    auto* text = Child<ob::player::window::MmlTextView>(w, "Text");
    QCOMPARE(text->lines().count(), lines);
    // The scroll bar counts lines, not pixels, and stops when the last line reaches the bottom.
    // With a single line the difference is negative or zero, and the maximum must be 0.
    QCOMPARE(text->verticalScrollBar()->maximum(), std::max(0, lines - text->visibleLineCount()));
    auto* list = Child<QListView>(w, "Problems");
    QCOMPARE(list->model()->rowCount(), problems);

    const QModelIndex last = list->model()->index(problems - 1, 0);
    // A row outside the viewport has a rectangle outside it as well, and a click there would miss,
    // so the last row is brought into sight first.
    list->scrollTo(last);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    // Only the rows with one slip end in xyz. For them the view must have moved both ways: the
    // start of the selection lies within the visible width, and the last line within the visible
    // height.
    if (problems == 1) {
        QCOMPARE(text->selectedText(), QStringLiteral("xyz"));
        const qreal x = text->xOf(text->selectionStart());
        QVERIFY(x >= text->horizontalScrollBar()->value());
        QVERIFY(x < text->horizontalScrollBar()->value() + text->viewport()->width());
        QVERIFY(text->firstVisibleLine() + text->visibleLineCount() >= lines);
    }
    QVERIFY(!w.grab().isNull());
    // Checks the count instead of calling wait(): the signal may have come while the window was
    // being exposed, and wait() would then sit out its time for a second one.
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), 5000);
}

void TestPlayerWindow::exports_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("MIDI") << "MidiButton"
                          << ".mid" << QByteArray("MThd");
    QTest::newRow("WAV") << "WavButton"
                         << ".wav" << QByteArray("RIFF");
}

void TestPlayerWindow::exports() {
    QFETCH(QString, button);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document("P240 d8 m8", dir.filePath("tyoi.txt")), dialogs, NoDevice());
    w.show();
    auto* exportButton = Child<QPushButton>(w, button.toLatin1().constData());

    // Cancelled: nothing written, nothing said.
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QCOMPARE(dialogs.saveOptions.size(), std::size_t{1});
    // Only the file name is compared, since the folder first offered depends on the home of
    // whoever runs the test.
    QCOMPARE(QFileInfo(dialogs.saveOptions.back().initialFileName).fileName(), "tyoi" + suffix);
    QVERIFY(!QFile::exists(dir.filePath("tyoi") + suffix));

    const QString out = dir.filePath("out") + suffix;
    // The queued answer is used up by the next save dialog; with the queue empty, the dialog
    // counts as cancelled.
    dialogs.saveAnswers.push_back(out);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(4), magic);
    QVERIFY(w.statusText().contains(QStringLiteral("保存しました")));

    // The folder in this path does not exist, so opening the file for writing fails and the status
    // line has to say so. The offer made in that dialog already starts in the folder of the export
    // before it.
    dialogs.saveAnswers.push_back(dir.filePath("missing/folder/out") + suffix);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QCOMPARE(dialogs.saveOptions.back().initialFileName, dir.filePath("tyoi") + suffix);
    QVERIFY(w.statusText().contains(QStringLiteral("書けません")));
}

// Each row sets up a home folder and names where the first save dialog should start: the music
// folder if there is one, whether plain or named in user-dirs.dirs, and otherwise the home itself.
// The malformed row leaves its quote open, and must fall back to the home like a missing file.
void TestPlayerWindow::exportsStartInTheUsersFolders_data() {
    QTest::addColumn<QString>("userDirs");     // user-dirs.dirs; empty: none
    QTest::addColumn<QStringList>("folders");  // made under the home
    QTest::addColumn<QString>("expected");     // the first dialog's folder, under the home
    QTest::newRow("no music folder: home") << "" << QStringList{} << "";
    QTest::newRow("the music folder") << "" << QStringList{"Music"} << "Music";
    QTest::newRow("the music folder the user named") << "XDG_MUSIC_DIR=\"$HOME/音楽\"\n"
                                                     << QStringList{"Music", "音楽"} << "音楽";
    QTest::newRow("a named music folder that is missing") << "XDG_MUSIC_DIR=\"$HOME/音楽\"\n"
                                                          << QStringList{} << "";
    QTest::newRow("malformed user-dirs.dirs")
        << "XDG_MUSIC_DIR=\"\n\x01\xff" << QStringList{} << "";
}

void TestPlayerWindow::exportsStartInTheUsersFolders() {
    QFETCH(QString, userDirs);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString config = dir.filePath("config");
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(config));
    for (const QString& folder : folders) {
        QVERIFY(QDir(home).mkpath(folder));
    }
    if (!userDirs.isEmpty()) {
        QFile dirs(config + "/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(userDirs.toUtf8());
    }
    ob::test::ScopedEnvironment environment;
    // Both variables point into the temporary folder, so the real home and settings of the machine
    // cannot sway the result. They are set before the window exists, which leaves it no chance to
    // look anything up earlier.
    environment.Set("HOME", QFile::encodeName(home));
    environment.Set("XDG_CONFIG_HOME", QFile::encodeName(config));

    // The play file lies in a folder of the program's, never the first offer.
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document("P240 d8", dir.filePath("app/tyoi.txt")), dialogs, NoDevice());
    w.show();
    auto* wav = Child<QPushButton>(w, "WavButton");
    auto* midi = Child<QPushButton>(w, "MidiButton");
    const QString start = expected.isEmpty() ? home : QDir(home).filePath(expected);
    QTest::mouseClick(midi, Qt::LeftButton);
    QCOMPARE(dialogs.saveOptions.back().initialFileName, start + "/tyoi.mid");

    // A failed export leaves the start where it was; a written one moves it, for
    // the other kind of export too.
    dialogs.saveAnswers.push_back(dir.filePath("missing/out.mid"));
    QTest::mouseClick(midi, Qt::LeftButton);
    // No answer is queued for this click, so its dialog is cancelled. It serves only to record the
    // folder that is offered after the failed export.
    QTest::mouseClick(wav, Qt::LeftButton);
    QCOMPARE(dialogs.saveOptions.back().initialFileName, start + "/tyoi.wav");
    QVERIFY(QDir().mkpath(dir.filePath("exports")));
    dialogs.saveAnswers.push_back(dir.filePath("exports/song.mid"));
    QTest::mouseClick(midi, Qt::LeftButton);
    QVERIFY(QFile::exists(dir.filePath("exports/song.mid")));
    QTest::mouseClick(wav, Qt::LeftButton);
    QCOMPARE(dialogs.saveOptions.back().initialFileName, dir.filePath("exports/tyoi.wav"));

    // A folder removed since is no start any more.
    QVERIFY(QDir(dir.filePath("exports")).removeRecursively());
    QTest::mouseClick(midi, Qt::LeftButton);
    QCOMPARE(dialogs.saveOptions.back().initialFileName, start + "/tyoi.mid");
}

void TestPlayerWindow::fileThatCannotBeRead() {
    ScriptedFileDialogs dialogs;
    // Built by hand with an error and no text or score, as nothing could be read. The document is
    // moved into the window, so the later comparison takes the error from w.document() and not
    // from doc.
    ob::player::mml::PlayerDocument doc;
    doc.path = QStringLiteral("/nowhere/tyoi.txt");
    doc.readError = QStringLiteral("ファイル「/nowhere/tyoi.txt」が見つかりません");
    PlayerWindow w(std::move(doc), dialogs, NoDevice());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    QCOMPARE(Child<QListView>(w, "Problems")->model()->index(0, 0).data().toString(),
             w.document().readError);
    // An empty score is zero seconds long, so playback is over as soon as it begins and the
    // position stays at 0.
    QTRY_COMPARE(w.state(), PlayerWindow::State::Finished);
    QCOMPARE(w.positionSeconds(), 0.0);
}

// ALSA's null device takes the sound as fast as it is made, so the piece runs
// through the real audio thread in a moment.
void TestPlayerWindow::soundThroughTheAudioThread() {
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document("P240 d8 'C' r8 m8"), dialogs, [](const ob::player::mml::Score& score) {
        ob::player::audio::LiveOutputOptions options;
        options.alsaDevice = "null";
        return ob::player::audio::OpenLiveOutput(score, options);
    });
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(10000));
    // Where even the null device cannot be opened, for example without a working ALSA setup, the
    // test is skipped with the window's own explanation instead of failing.
    if (!w.hasSound()) {
        QSKIP(qPrintable(w.statusText()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.state(), PlayerWindow::State::Finished, 5000);
    QCOMPARE(w.positionSeconds(), 0.375);
    QVERIFY(!w.statusText().contains(QStringLiteral("音声出力装置")));

    // Replay has to work from both resting states: first after the piece has finished, then, two
    // clicks later, after a stop.
    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Stopped);
    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.state(), PlayerWindow::State::Finished, 5000);

    // Closing gives up the output at once, while the window object still exists, and does not wait
    // for the destructor.
    w.close();
    QVERIFY(!w.hasSound());
}

void TestPlayerWindow::takesOverSoundThatAlreadyPlays_data() {
    QTest::addColumn<bool>("stopWhileLoading");
    QTest::newRow("plays on") << false;
    QTest::newRow("stop pressed before the sound came") << true;
}

// The player starts its sound before the window exists: the window follows the
// running sound instead of starting it again, and a stop pressed meanwhile stops it.
void TestPlayerWindow::takesOverSoundThatAlreadyPlays() {
    QFETCH(bool, stopWhileLoading);
    ScriptedFileDialogs dialogs;
    auto gate = std::make_shared<std::binary_semaphore>(0);
    // Written on the opener's thread before it waits at the gate, and read here only after
    // outputOpened, so the two never touch it at the same time. The -1 stands for no sound heard
    // yet.
    auto heardAt = std::make_shared<double>(-1.0);
    const QString piece = QStringLiteral("P60 d1 d1 d1 d1");
    // The output's clock stands still, so its position moves on with the blocks
    // rendered alone and never back: what was heard before is a floor for later.
    ManualClock time;
    PlayerWindow w(Document(piece), dialogs, [=](const ob::player::mml::Score& score) {
        ob::player::audio::LiveOutputOptions options;
        options.alsaDevice = "null";
        options.playAtOnce = true;
        options.clock = time.clock();
        ob::player::audio::LiveOutputResult result =
            ob::player::audio::OpenLiveOutput(score, options);
        // Waits until the sound has really moved before noting its position; otherwise a restart
        // from the beginning could not be told from a takeover. Only then does the opener stop at
        // the gate, with the sound already running.
        if (result.output) {
            WaitUntil([&] { return result.output->positionSeconds() > 0.0; }, 5000);
            *heardAt = result.output->positionSeconds();
        }
        gate->acquire();
        return result;
    });
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    if (stopWhileLoading) {
        QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    }
    gate->release();
    QVERIFY(opened.wait(10000));
    if (!w.hasSound()) {
        QSKIP(qPrintable(w.statusText()));
    }
    QVERIFY(*heardAt > 0.0);
    if (stopWhileLoading) {
        QCOMPARE(w.state(), PlayerWindow::State::Stopped);
        // A stop during loading leaves the window at the start of the piece, although the sound
        // had moved on by then. A stop during playback keeps the position reached, as
        // stopAndReplay() shows.
        QCOMPARE(w.positionSeconds(), 0.0);
    } else {
        QVERIFY(w.state() == PlayerWindow::State::Playing ||
                w.state() == PlayerWindow::State::Finished);
        // Not started again from the beginning. The null device takes samples
        // faster than real time, so the output may already be past the end,
        // where the window holds its position.
        const double heard = std::min(*heardAt, ob::player::mml::Parse(piece).totalSeconds);
        QVERIFY2(w.positionSeconds() >= heard,
                 qPrintable(QStringLiteral("%1 s, the sound was at %2 s before")
                                .arg(w.positionSeconds())
                                .arg(*heardAt)));
    }
}

void TestPlayerWindow::namedDeviceThatIsMissing() {
    ob::player::audio::LiveOutputOptions options;
    options.alsaDevice = "ob_no_such_device";
    const ob::player::audio::LiveOutputResult result =
        ob::player::audio::OpenLiveOutput(ob::player::mml::Parse(QStringLiteral("d4")), options);
    QVERIFY(!result.output);
    QCOMPARE(result.error, QStringLiteral("音声出力装置「ob_no_such_device」を開けません"));
}

// The positions test the edges of tokens: 0.5 s belongs to the chord that starts there, not to d4
// before it, and 2.8 s lies past the end at 2.75 s, where no mark is left. With a chord name under
// the melody, the melody's token is marked while it sounds, and the chord name only once the
// melody is over.
void TestPlayerWindow::highlightsTheTokenBeingHeard_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<QStringList>("marks");
    QTest::newRow("treble play file")
        << kTreble << QList<double>{0.1, 0.5, 0.74, 0.8, 1.5, 2.0, 2.8}
        << QStringList{"d4", "[m4s8]8", "[m4s8]8", "_8", "d+2", "c-4.", ""};
    QTest::newRow("a chord name under the melody")
        << QStringLiteral("'C'1 d4 [m4 s4] r4") << QList<double>{0.2, 0.6, 1.9}
        << QStringList{"d4", "[m4 s4]", "'C'1"};
}

// The output's own position drives the mark, frame by frame: whatever the sound
// is at, the text marks the token that sounds there.
void TestPlayerWindow::highlightsTheTokenBeingHeard() {
    QFETCH(QString, text);
    QFETCH(QList<double>, positions);
    QFETCH(QStringList, marks);
    ScriptedFileDialogs dialogs;
    ManualOutputOpener output;
    PlayerWindow w(Document(text), dialogs, output.opener());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    // The window started the output exactly once, from the beginning.
    QCOMPARE(output->starts, QList<double>{0.0});
    auto* view = Child<MmlTextView>(w, "Text");
    auto* roll = Child<PianoRoll>(w, "PianoRoll");
    for (qsizetype i = 0; i < positions.size(); ++i) {
        // Setting the position alone tells the window nothing; it asks the output at its next
        // frame, so both checks are retried. The roll stops at the end of the piece: 2.8 s in the
        // output is 2.75 s there.
        output->position = positions[i];
        QTRY_COMPARE(PlayMark(*view), marks[i]);
        QTRY_COMPARE(roll->position(), std::min(positions[i], w.document().score.totalSeconds));
    }
    QVERIFY(!w.grab().isNull());
}

// Events are numbered over sounding notes, not tokens. In the treble text d4 is 0, the chord's two
// notes are 1 and 2, and d+2 is 3, since _8 adds no event of its own. Several events can therefore
// lead back to one token.
void TestPlayerWindow::noteClickedInTheRollSelectsItsToken_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("selected");
    QTest::newRow("a note") << kTreble << 3 << "d+2";
    QTest::newRow("a chord's member, the whole chord") << kTreble << 2 << "[m4s8]8";
    QTest::newRow("an accompaniment note, its chord name")
        << QStringLiteral("P120\n'Am'2 l4 c4") << 1 << "'Am'2";
}

void TestPlayerWindow::noteClickedInTheRollSelectsItsToken() {
    QFETCH(QString, text);
    QFETCH(int, event);
    QFETCH(QString, selected);
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document(text), dialogs, NoDevice());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* roll = Child<PianoRoll>(w, "PianoRoll");
    const QPointF at = roll->noteRect(event).center();
    // Makes sure that the roll finds the same note at this point before the click relies on it.
    QCOMPARE(roll->eventAt(at), std::optional<qsizetype>(event));
    QTest::mouseClick(roll, Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(Child<MmlTextView>(w, "Text")->selectedText(), selected);
    // Beside every note, nothing happens.
    QTest::mouseClick(roll, Qt::LeftButton, {}, QPoint(roll->width() - 2, 1));
    QCOMPARE(Child<MmlTextView>(w, "Text")->selectedText(), selected);
}

void TestPlayerWindow::textClickedWhenStoppedMovesTheStart_data() {
    QTest::addColumn<QString>("clickedBefore");  // the text before the click
    QTest::addColumn<double>("start");           // -1: no token there, nothing moves
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("time");
    QTest::newRow("on a note") << "P120\n┃d4[m4s8]8_8<d" << 1.0 << "d+2"
                               << "0:01.0 / 0:02.7";
    QTest::newRow("inside a chord") << "P120\n┃d4[m4" << 0.5 << "[m4s8]8"
                                    << "0:00.5 / 0:02.7";
    QTest::newRow("on a blank after the last note")
        << "P120\n┃d4[m4s8]8_8<d+2>c-4. " << -1.0 << "c-4."
        << "0:02.0 / 0:02.7";
}

void TestPlayerWindow::textClickedWhenStoppedMovesTheStart() {
    QFETCH(QString, clickedBefore);
    QFETCH(double, start);
    QFETCH(QString, mark);
    QFETCH(QString, time);
    ScriptedFileDialogs dialogs;
    ManualOutputOpener output;
    PlayerWindow w(Document(kTreble), dialogs, output.opener());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    output->position = 2.0;
    QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Stopped);

    auto* view = Child<MmlTextView>(w, "Text");
    ClickText(*view, clickedBefore.size());
    // Without a token under the click, the window stays where it was stopped, at 2.0 s where c-4.
    // begins, and the next replay still starts from 0.
    const double position = start < 0.0 ? 2.0 : start;
    QCOMPARE(w.positionSeconds(), position);
    QCOMPARE(PlayMark(*view), mark);
    QCOMPARE(Child<PianoRoll>(w, "PianoRoll")->position(), position);
    QCOMPARE(Child<QLabel>(w, "TimeLabel")->text(), time);
    if (start < 0.0) {
        QCOMPARE(w.startSeconds(), 0.0);
        return;
    }
    QCOMPARE(w.startSeconds(), start);

    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QCOMPARE(output->starts, (QList<double>{0.0, start}));
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    // Once more from there, also after the end.
    output->position = 3.0;
    QTRY_COMPARE(w.state(), PlayerWindow::State::Finished);
    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QCOMPARE(output->starts.last(), start);
}

void TestPlayerWindow::textClickedWhilePlayingLeavesThePlayback() {
    ScriptedFileDialogs dialogs;
    ManualOutputOpener output;
    PlayerWindow w(Document(kTreble), dialogs, output.opener());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    output->position = 0.2;
    auto* view = Child<MmlTextView>(w, "Text");
    QTRY_COMPARE(PlayMark(*view), QStringLiteral("d4"));
    ClickText(*view, QStringLiteral("P120\n┃d4[m4s8]8_8<d").size());
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    QCOMPARE(output->starts, QList<double>{0.0});
    QCOMPARE(output->stops, 0);
    QCOMPARE(w.startSeconds(), 0.0);
    // A frame later the mark still follows the sound.
    const int reads = output->positionReads;
    QTRY_VERIFY(output->positionReads > reads);
    QCOMPARE(PlayMark(*view), QStringLiteral("d4"));
    QCOMPARE(w.positionSeconds(), 0.2);

    // Without sound the window's own clock runs: the click moves its start too.
    ManualClock time;
    // Eighths at 240 last 0.125 s, so m8 starts at 0.25 s and the piece ends at 0.5 s. One second
    // takes it past the end, and the click then comes while nothing plays.
    PlayerWindow silent(Document(QStringLiteral("P240 d8 r8 m8 f8")), dialogs, NoDevice(),
                        time.clock());
    QSignalSpy silentOpened(&silent, &PlayerWindow::outputOpened);
    silent.show();
    QVERIFY(silentOpened.wait(5000));
    time.Advance(1s);
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), PlayerWindow::State::Finished, 5000);
    ClickText(*Child<MmlTextView>(silent, "Text"), QStringLiteral("P240 d8 r8 m").size());
    QCOMPARE(silent.positionSeconds(), 0.25);
    QTest::mouseClick(Child<QPushButton>(silent, "ReplayButton"), Qt::LeftButton);
    QVERIFY(silent.positionSeconds() >= 0.25);
}

void TestPlayerWindow::rollKeepsThePositionInView_data() {
    QTest::addColumn<double>("position");
    QTest::newRow("start") << 0.0;
    QTest::newRow("a third in") << 33.3;
    QTest::newRow("middle") << 50.0;
    QTest::newRow("near the end") << 99.9;
}

// Two hundred half notes at 120, 100 s: far wider than the view, which moves
// along so that the play position, and what sounds there, stays in sight.
void TestPlayerWindow::rollKeepsThePositionInView() {
    QFETCH(double, position);
    ScriptedFileDialogs dialogs;
    ManualOutputOpener output;
    PlayerWindow w(Document(QStringLiteral("d2 s2 ").repeated(100)), dialogs, output.opener());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    auto* roll = Child<PianoRoll>(w, "PianoRoll");
    output->position = position;
    QTRY_COMPARE(roll->position(), position);
    const double x = roll->xOf(position);
    QVERIFY2(x >= 0.0 && x <= roll->width(), qPrintable(QString::number(x)));
    // Each half note lasts one second, so the whole part of the position is the number of the
    // sounding event: 33.3 s falls in event 33.
    const qsizetype sounding = qsizetype(position / 1.0);
    QVERIFY(roll->noteRect(sounding).intersects(QRectF(roll->rect())));
    QCOMPARE(roll->eventAt(roll->noteRect(sounding).center()), std::optional(sounding));
    // The beginning must have moved out to the left, which shows that the view really scrolled.
    // Near the start it may still be in sight, so positions under 10 s are let through.
    QVERIFY(roll->xOf(0.0) < 0.0 || position < 10.0);
}

// Sets up a QApplication, which widgets need. The moc output is included below because the class
// with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestPlayerWindow)
#include "tst_player_window.moc"
