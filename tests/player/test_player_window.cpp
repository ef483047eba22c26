/*
 * Drives a real PlayerWindow through its buttons and lists and checks its state, play position,
 * labels and exported files. A test hands the window a parsed document, a scripted save dialog and
 * an opener for the sound output; apart from the last test, that opener finds no device. After
 * show() the window is Loading until the opener has returned and outputOpened is emitted; it then
 * plays, unless Stop was pressed, and becomes Finished at the end. Tests that depend on this wait
 * for outputOpened, with the spy in place before show() so that the signal is not missed.
 */
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <semaphore>

#include "player/player_window.h"

using ob::player::PlayerWindow;

namespace {

// Answers the save dialog from a script and remembers what it was asked.
class ScriptedFileDialogs final : public ob::FileDialogs {
  public:
    // Empty means the user cancelled; a test that wants a file written sets a path before it
    // clicks.
    std::optional<QString> answer;
    ob::FileDialogOptions asked;
    int calls = 0;
    // Answers as cancelled and leaves calls alone, so calls counts save requests only.
    std::optional<QString> GetOpenFileName(const ob::FileDialogOptions&) override {
        return std::nullopt;
    }
    std::optional<QString> GetSaveFileName(const ob::FileDialogOptions& options) override {
        asked = options;
        ++calls;
        return answer;
    }
};

// Builds the document in memory: the path is only stored here, and the score is parsed from the
// same text the window gets, so problem places fit that text.
ob::mml::PlayerDocument Document(const QString& text,
                                 const QString& path = QStringLiteral("/tmp/tyoi.txt")) {
    ob::mml::PlayerDocument doc;
    doc.path = path;
    doc.text = text;
    doc.score = ob::mml::Parse(text);
    return doc;
}

// Acts as a machine without sound: a null output and a message for the status line. Tests search
// for 音声出力装置 in that message, so its wording and theirs must change together.
ob::player::OutputOpener NoDevice() {
    return [](const ob::mml::Score&) {
        return ob::player::LiveOutputResult{
            nullptr, QStringLiteral("音声出力装置が見つからないため、音は出ません")};
    };
}

// Searches at any depth by objectName, so the names used in the tests must match those the window
// sets. qFatal ends the whole run if the child is missing, so callers use the result without a
// null check.
template <typename T>
T* Child(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
        qFatal("no child %s", name);
    }
    return child;
}

}  // namespace

class TestPlayerWindow : public QObject {
    Q_OBJECT
  private slots:
    void playsOnceAtStartWithoutSound();
    void stopAndReplay();
    void stopWhileLoadingKeepsItStopped();
    void listsProblemsAndShowsTheirPlace();
    void exports_data();
    void exports();
    void fileThatCannotBeRead();
    void soundThroughTheAudioThread();
};

// At P240 a quarter note lasts 0.25 s, so the three eighths take 3 * 0.125 = 0.375 s.
void TestPlayerWindow::playsOnceAtStartWithoutSound() {
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document("P240 d8 r8 m8"), dialogs, NoDevice());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    QVERIFY(!w.hasSound());
    QVERIFY(Child<QLabel>(w, "StatusLabel")->text().contains(QStringLiteral("音声出力装置")));
    // The play position runs without a device and stops at the end, once.
    QTRY_COMPARE_WITH_TIMEOUT(w.state(), PlayerWindow::State::Finished, 5000);
    QCOMPARE(w.positionSeconds(), 0.375);
    // Tenths are cut off, not rounded: 0.375 shows as 0.3.
    QCOMPARE(Child<QLabel>(w, "TimeLabel")->text(), QStringLiteral("0:00.3 / 0:00.3"));
    QTest::qWait(100);
    QCOMPARE(w.state(), PlayerWindow::State::Finished);
}

// At P60 a whole note takes 4 s, so the piece lasts 12 s and is still running when the test stops
// it.
void TestPlayerWindow::stopAndReplay() {
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document("P60 d1 d1 d1"), dialogs, NoDevice());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    // Moves well away from zero, so that the comparison after Replay can tell a restart from a
    // resume.
    QTRY_VERIFY(w.positionSeconds() > 0.2);

    QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Stopped);
    const double stoppedAt = w.positionSeconds();
    QTest::qWait(150);
    QCOMPARE(w.positionSeconds(), stoppedAt);

    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    QVERIFY(w.positionSeconds() < stoppedAt);
    QTRY_VERIFY(w.positionSeconds() > 0.1);
}

void TestPlayerWindow::stopWhileLoadingKeepsItStopped() {
    ScriptedFileDialogs dialogs;
    // The opener blocks on this semaphore until the test releases it, which keeps the window
    // Loading while Stop is clicked. The lambda shares ownership, so the semaphore lasts as long
    // as the opener.
    auto gate = std::make_shared<std::binary_semaphore>(0);
    PlayerWindow w(Document("d4"), dialogs, [gate](const ob::mml::Score& score) {
        gate->acquire();
        return NoDevice()(score);
    });
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QCOMPARE(w.state(), PlayerWindow::State::Loading);
    QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    // Opening now completes after the Stop: outputOpened still comes, but the late result must not
    // start the piece.
    gate->release();
    QVERIFY(opened.wait(5000));
    QCOMPARE(w.state(), PlayerWindow::State::Stopped);
    QCOMPARE(w.positionSeconds(), 0.0);
}

void TestPlayerWindow::listsProblemsAndShowsTheirPlace() {
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document(QStringLiteral("P120\n┃d4 xyz m4 d0")), dialogs, NoDevice());
    w.show();
    auto* problems = Child<QListWidget>(w, "Problems");
    QCOMPARE(problems->count(), 2);
    QVERIFY(problems->item(0)->text().startsWith(QStringLiteral("行 2, 列 5: ")));
    QVERIFY(problems->item(1)->text().startsWith(QStringLiteral("行 2, 列 13: ")));

    const QRect place = problems->visualItemRect(problems->item(0));
    // Item views take mouse events on their viewport, and visualItemRect() gives viewport
    // coordinates.
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {}, place.center());
    QCOMPARE(Child<QPlainTextEdit>(w, "Text")->textCursor().selectedText(), QStringLiteral("xyz"));
}

void TestPlayerWindow::exports_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("magic");
    // MThd opens a standard MIDI file and RIFF a WAV file; the contents after these four bytes are
    // not compared.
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
    QCOMPARE(dialogs.calls, 1);
    // The suggested name is the document's path with .txt replaced by the suffix of the export.
    QCOMPARE(dialogs.asked.initialFileName, dir.filePath("tyoi") + suffix);
    QVERIFY(!QFile::exists(dir.filePath("tyoi") + suffix));

    dialogs.answer = dir.filePath("out") + suffix;
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QFile f(*dialogs.answer);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(4), magic);
    QVERIFY(w.statusText().contains(QStringLiteral("保存しました")));

    // The folder does not exist, so the write fails and the status line has to say so.
    dialogs.answer = dir.filePath("missing/folder/out") + suffix;
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QVERIFY(w.statusText().contains(QStringLiteral("書けません")));
}

void TestPlayerWindow::fileThatCannotBeRead() {
    ScriptedFileDialogs dialogs;
    // The score stays as default-built, without events, so the piece ends as soon as it begins, at
    // position 0.0.
    ob::mml::PlayerDocument doc;
    doc.path = QStringLiteral("/nowhere/tyoi.txt");
    doc.readError = QStringLiteral("ファイル「/nowhere/tyoi.txt」が見つかりません");
    PlayerWindow w(std::move(doc), dialogs, NoDevice());
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(5000));
    // The document was moved into the window, so the expected text is read back from there.
    QCOMPARE(Child<QListWidget>(w, "Problems")->item(0)->text(), w.document().readError);
    QTRY_COMPARE(w.state(), PlayerWindow::State::Finished);
    QCOMPARE(w.positionSeconds(), 0.0);
}

// ALSA's null device takes the sound as fast as it is made, so the piece runs
// through the real audio thread in a moment.
void TestPlayerWindow::soundThroughTheAudioThread() {
    // Must be set before show() and stay set until outputOpened, because the real opener runs in
    // between.
    qputenv("OB_PLAYER_ALSA_DEVICE", "null");
    ScriptedFileDialogs dialogs;
    PlayerWindow w(Document("P240 d8 'C' r8 m8"), dialogs,
                   [](const ob::mml::Score& score) { return ob::player::OpenLiveOutput(score); });
    QSignalSpy opened(&w, &PlayerWindow::outputOpened);
    w.show();
    QVERIFY(opened.wait(10000));
    qunsetenv("OB_PLAYER_ALSA_DEVICE");
    // A machine where even this device will not open skips the test, with the window's own message
    // as the reason.
    if (!w.hasSound()) {
        QSKIP(qPrintable(w.statusText()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.state(), PlayerWindow::State::Finished, 5000);
    // The chord name adds sound but no time: 'C' starts with r8 at tick 240 and lasts a quarter,
    // to tick 720, where m8 ends as well.
    QCOMPARE(w.positionSeconds(), 0.375);
    QVERIFY(!w.statusText().contains(QStringLiteral("音声出力装置")));

    // Replays once from Finished and once from Stopped, since both have to restart the audio
    // thread's piece from the beginning.
    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Playing);
    QTest::mouseClick(Child<QPushButton>(w, "StopButton"), Qt::LeftButton);
    QCOMPARE(w.state(), PlayerWindow::State::Stopped);
    QTest::mouseClick(Child<QPushButton>(w, "ReplayButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.state(), PlayerWindow::State::Finished, 5000);

    w.close();
    // Closing has to let go of the output while the window object still exists.
    QVERIFY(!w.hasSound());
}

QTEST_MAIN(TestPlayerWindow)
#include "test_player_window.moc"
