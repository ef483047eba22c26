// The sound of a placed note: that it is the note the player plays for the cell
// after a convert, for how long it sounds, when it sounds at all, and the choice
// that turns it off, kept in the user's configuration folder.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>

#include "common/numeric_text.h"
#include "playback/play_file.h"
#include "player/mml/mml_parser.h"
#include "score/mml_converter.h"
#include "score/note_pitch.h"
#include "settings/module1.h"
#include "tests/support/message_boxes.h"
#include "tests/support/note_preview.h"
#include "tests/support/player.h"
#include "tests/support/strange_places.h"
#include "tests/support/test_files.h"
#include "tests/ui_score/score_window_rig.h"
#include "ui/score/note_preview_controller.h"
#include "ui/score/score_editor.h"
#include "ui/score/score_window.h"

namespace ob {

using test::RecordingNotePreview;

namespace {

// What the player plays for a whole play file, as the score window writes it.
player::mml::Score PlayedScore(ScoreGrid grid, const QString& pText) {
    QString mml;
    if (Convert(grid, mml) != ConvertResult::Converted) {
        return {};
    }
    const QStringList lines =
        ScorePlayFileLines(pText, grid.MonitorInstrument, grid.Clef, grid.StartOctaveGroup, mml);
    return player::mml::Parse(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// The editor with a preview behind it, wired as the window wires them.
struct ControllerRig {
    Module1 settings;
    test::ScriptedMessageBoxes messages;
    test::ScriptedPlayer player;
    QTemporaryDir folder;
    ScoreEditor editor{messages, player, settings, folder.path()};
    RecordingNotePreview preview;
    NotePreviewController controller{editor, &preview};
};

}  // namespace

class NotePreviewTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();

    void pitchIsThePlayersNote_data();
    void pitchIsThePlayersNote();
    void duration_data();
    void duration();
    void whatSounds_data();
    void whatSounds();
    void choiceIsKeptForTheUser();
    void menuItemTurnsThePreviewOff();
    void choiceThatCannotBeKept_data();
    void choiceThatCannotBeKept();
    void windowReportsAChoiceNotKeptOnce();

  private:
    std::optional<QTemporaryDir> m_config;
};

void NotePreviewTest::initTestCase() {
    // QSettings finds the user's folder once per process.
    m_config.emplace();
    QVERIFY(m_config->isValid());
    qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
}

void NotePreviewTest::init() {
    const QString path = NotePreviewController::SettingsFilePath();
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
    // A row that put a file in the folder's place.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isFile()) {
        QFile::remove(folder.filePath());
    }
}

void NotePreviewTest::pitchIsThePlayersNote_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("keySignature");
    QTest::addColumn<int>("mark");     // cell state of the mark, 0 none
    QTest::addColumn<int>("markGap");  // columns from the mark to the note
    const char* clefs[] = {"treble", "bass"};
    const char* keys[] = {"no key", "sharp key", "flat key"};
    const char* marks[] = {"", "", "", "sharp", "flat", "natural"};
    for (int clef = 0; clef < 2; ++clef) {
        for (int key = 0; key < 3; ++key) {
            QTest::addRow("%s, %s", clefs[clef], keys[key]) << clef << key << 0 << 0;
            for (int mark = 3; mark <= 5; ++mark) {
                QTest::addRow("%s, %s, %s mark to the left", clefs[clef], keys[key], marks[mark])
                    << clef << key << mark << 1;
                QTest::addRow("%s, %s, %s mark two columns left", clefs[clef], keys[key],
                              marks[mark])
                    << clef << key << mark << 2;
            }
        }
    }
}

// Every line, under each start line and both instruments: the note the player
// plays after a convert is the one the preview sounds.
void NotePreviewTest::pitchIsThePlayersNote() {
    QFETCH(int, clef);
    QFETCH(int, keySignature);
    QFETCH(int, mark);
    QFETCH(int, markGap);
    const QString pText = QStringLiteral("120");
    for (int instrument = 1; instrument <= 2; ++instrument) {
        for (int startGroup = 1; startGroup <= 4; ++startGroup) {
            ScoreGrid grid;
            grid.Clef = clef;
            grid.StartNoteSet = 1;
            grid.StartOctaveGroup = startGroup;
            grid.MonitorInstrument = instrument;
            grid.KeySignature.fill(keySignature);
            // One note a column, three columns a line, lowest line first, so the
            // player's events come in line order; the mark sits before the note.
            QList<int> notes;
            for (int line = 0; line < ScoreGrid::kRows; ++line) {
                const int column = 3 * line + 3;
                const int note = CellIndexOf(column, line + 1);
                grid.CellState[note] = 1;
                grid.CellLength[note] = QStringLiteral("4");
                if (mark != 0) {
                    grid.CellState[CellIndexOf(column - markGap, line + 1)] = mark;
                }
                notes << note;
            }
            const player::mml::Score played = PlayedScore(grid, pText);
            QCOMPARE(played.events.size(), notes.size());
            for (qsizetype i = 0; i < notes.size(); ++i) {
                const player::mml::Event& event = played.events[i];
                const PreviewNote preview = PreviewNoteOf(grid, notes[i], pText);
                const QString where = QStringLiteral("line %1, start group %2, instrument %3")
                                          .arg(i)
                                          .arg(startGroup)
                                          .arg(instrument);
                QVERIFY2(preview.pitch == event.pitch,
                         qPrintable(where + QStringLiteral(": preview %1, player %2")
                                                .arg(preview.pitch)
                                                .arg(event.pitch)));
                QCOMPARE(ConvertedPitch(grid, notes[i]), event.pitch);
                QCOMPARE(preview.channel, event.channel);
                QCOMPARE(preview.program, event.program);
                QCOMPARE(preview.seconds, std::min(PreviewNote::kLongest, event.lengthSeconds));
            }
        }
    }
    // A note in the first column has no column to its left; a mark in the last
    // line of the column before it belongs to another line.
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        ScoreGrid grid;
        grid.Clef = clef;
        grid.StartNoteSet = 1;
        grid.StartOctaveGroup = 2;
        grid.KeySignature.fill(keySignature);
        grid.CellState[line] = 1;
        grid.CellLength[line] = QStringLiteral("8");
        const player::mml::Score played = PlayedScore(grid, pText);
        QCOMPARE(played.events.size(), 1);
        QCOMPARE(ConvertedPitch(grid, line), played.events[0].pitch);
    }
}

void NotePreviewTest::duration_data() {
    QTest::addColumn<QString>("pText");
    QTest::addColumn<double>("seconds");
    QTest::newRow("empty: the default 120") << QString() << 0.5;
    QTest::newRow("0: the default 120") << QStringLiteral("0") << 0.5;
    QTest::newRow("120") << QStringLiteral("120") << 0.5;
    QTest::newRow("60: a second, cut to the longest") << QStringLiteral("60") << 0.6;
    QTest::newRow("240") << QStringLiteral("240") << 0.25;
    QTest::newRow("1.5: raised to the slowest 10") << QStringLiteral("1.5") << 0.6;
    QTest::newRow("12a: 12") << QStringLiteral("12a") << 0.6;
    QTest::newRow("blanks inside") << QStringLiteral(" 2 4 0") << 0.25;
    QTest::newRow("huge: lowered to the fastest 960") << QStringLiteral("99999999999") << 0.0625;
    QTest::newRow("exponent") << QStringLiteral("3E2") << 0.2;
    QTest::newRow("negative: the player reads no number") << QStringLiteral("-80") << 0.5;
    QTest::newRow("no digits") << QStringLiteral("abc") << 0.5;
}

// A quarter note at the P box's tempo as the player reads the header, at most 0.6 s.
void NotePreviewTest::duration() {
    QFETCH(QString, pText);
    QFETCH(double, seconds);
    ScoreGrid grid;
    grid.CellState[0] = 1;
    grid.CellLength[0] = QStringLiteral("4");
    QCOMPARE(PreviewNoteOf(grid, 0, pText).seconds, seconds);

    // The same from the player itself, on the header the play file writes.
    const player::mml::Score played =
        player::mml::Parse(PlayFileHeader(pText, 1) + QStringLiteral("\r\nd4\r\n"));
    QCOMPARE(played.events.size(), 1);
    QCOMPARE(std::min(PreviewNote::kLongest, played.events[0].lengthSeconds), seconds);
}

void NotePreviewTest::whatSounds_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("pitches");  // what sounds, in order
    // Steps: "L5" left release on cell 5, "R", "M" right and middle; "#" "b" "="
    // the mark options, "4" the length option 4; "off"/"on" the choice;
    // "drums" the instrument button; "set" shows a content with a note in cell 4.
    QTest::newRow("a left release places a note") << "L4" << QList<int>{60};
    QTest::newRow("a middle release places a note") << "M6" << QList<int>{64};
    QTest::newRow("a right release places a rest") << "R4" << QList<int>{};
    QTest::newRow("a release on a note empties it") << "L4 L4" << QList<int>{60};
    QTest::newRow("a release on a rest empties it") << "R4 L4" << QList<int>{};
    QTest::newRow("marks sound nothing") << "# L4 b L5 = L6" << QList<int>{};
    QTest::newRow("the sharp mark sounds in the note beside it") << "# L4 4 L25" << QList<int>{61};
    QTest::newRow("each note as it is placed") << "L4 L26 L50" << QList<int>{60, 62, 67};
    QTest::newRow("off: nothing") << "off L4" << QList<int>{};
    QTest::newRow("off and on again") << "off L4 on L26" << QList<int>{62};
    QTest::newRow("a shown content sounds nothing") << "set" << QList<int>{};
}

// Notes placed by a release sound; rests, marks, emptied cells, a content set
// whole and anything while the choice is off do not.
void NotePreviewTest::whatSounds() {
    QFETCH(QString, steps);
    QFETCH(QList<int>, pitches);
    ControllerRig rig;
    rig.editor.Form1_Load();
    for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step == u"off" || step == u"on") {
            QVERIFY(!rig.controller.SetEnabled(step == u"on"));
        } else if (step == u"#") {
            rig.editor.Option2_Click();
        } else if (step == u"b") {
            rig.editor.Option3_Click();
        } else if (step == u"=") {
            rig.editor.Option4_Click();
        } else if (step == u"4") {
            rig.editor.Option1_Click(4);
        } else if (step == u"set") {
            ScoreContent content = rig.editor.content();
            content.cellState[4] = 1;
            content.cellLength[4] = QStringLiteral("4");
            QVERIFY(IsValidContent(content));
            rig.editor.SetContent(content);
        } else {
            const int button = step.front() == u'R' ? 2 : step.front() == u'M' ? 4 : 1;
            rig.editor.Image1_MouseUp(step.mid(1).toInt(), button);
        }
    }
    QList<int> heard;
    for (const RecordingNotePreview::Note& note : rig.preview.notes) {
        heard << note.pitch;
        QCOMPARE(note.channel, player::mml::kMelodyChannel);
    }
    QCOMPARE(heard, pitches);
}

// The choice survives the run in the user's configuration folder, never in the
// application folder's settings file.
void NotePreviewTest::choiceIsKeptForTheUser() {
    const QString path = NotePreviewController::SettingsFilePath();
    QVERIFY2(QFileInfo(path).absoluteFilePath().startsWith(QDir(m_config->path()).absolutePath()),
             qPrintable(path));
    {
        ControllerRig rig;
        QVERIFY(rig.controller.isEnabled());
        QVERIFY(!rig.controller.SetEnabled(false));
    }
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("NotePreview/Enabled")),
             QVariant(false));
    {
        ControllerRig rig;
        QVERIFY(!rig.controller.isEnabled());
        rig.editor.Command4_Click();  // the drum set
        rig.editor.Image1_MouseUp(4, 1);
        QVERIFY(rig.preview.notes.isEmpty());
        QVERIFY(!rig.controller.SetEnabled(true));
        rig.editor.Image1_MouseUp(5, 1);
        QCOMPARE(rig.preview.notes.size(), 1);
        QCOMPARE(rig.preview.notes[0].channel, player::mml::kDrumChannel);
        QCOMPARE(rig.preview.notes[0].program, 0);
        QCOMPARE(rig.preview.notes[0].pitch, 62);
    }
    ControllerRig rig;
    QVERIFY(rig.controller.isEnabled());
}

// The window: the item under 設定, checked at first; a real release sounds
// through the window's preview until the item is unchecked, and the next window
// starts unchecked; begin.ini keeps its thirteen lines.
void NotePreviewTest::menuItemTurnsThePreviewOff() {
    const QStringList lines =
        test::SettingsLines(QStringLiteral("/opt/orfa/ORFA.EXE"), QStringLiteral("60"));
    {
        test::ScoreWindowRig rig(lines);
        Form1& f = *rig.form;
        QAction* item = f.mpreview();
        QVERIFY(item);
        QCOMPARE(item->objectName(), QStringLiteral("Mpreview"));
        QCOMPARE(item->text(), QStringLiteral("音符を置いたときに音を出す"));
        QCOMPARE(f.mset()->actions(), (QList<QAction*>{f.morfa(), item}));
        QVERIFY(item->isCheckable());
        QVERIFY(item->isChecked());

        rig.ReleaseCell(4);
        QCOMPARE(rig.notePreview.notes.size(), 1);
        QCOMPARE(rig.notePreview.notes[0].pitch, 60);
        QCOMPARE(rig.notePreview.notes[0].seconds, 0.6);  // a quarter at P60 is a second
        rig.ReleaseCell(4);                               // emptied
        rig.ReleaseCell(5, Qt::RightButton);              // a rest
        QCOMPARE(rig.notePreview.notes.size(), 1);

        item->trigger();
        QVERIFY(!item->isChecked());
        rig.ReleaseCell(26);
        QCOMPARE(rig.notePreview.notes.size(), 1);
        // The placed notes are let go at the stop's question.
        rig.messages.answers.push_back(MsgAnswer::No);
        QVERIFY(f.Unload());
        QCOMPARE(test::ReadBytes(rig.settingsPath()).count("\r\n"), 13);
    }
    test::ScoreWindowRig rig(lines);
    QVERIFY(!rig.form->mpreview()->isChecked());
    rig.ReleaseCell(4);
    QVERIFY(rig.notePreview.notes.isEmpty());
    rig.form->mpreview()->trigger();
    rig.ReleaseCell(26);
    QCOMPARE(rig.notePreview.notes.size(), 1);
}

enum class Spoiler {
    Fifo,
    FifoWithSilentWriter,
    SparseGigabyte,
    OverCap,
    FolderIsAFile,
    ForeignLock
};

void NotePreviewTest::choiceThatCannotBeKept_data() {
    QTest::addColumn<int>("spoiler");
    QTest::addColumn<QString>("reason");  // a part of the report
    QTest::newRow("settings file is a named pipe")
        << int(Spoiler::Fifo) << QStringLiteral("通常のファイルではありません");
    QTest::newRow("named pipe whose writer never writes")
        << int(Spoiler::FifoWithSilentWriter) << QStringLiteral("通常のファイルではありません");
    QTest::newRow("sparse 1 GiB settings file")
        << int(Spoiler::SparseGigabyte) << QStringLiteral("大きすぎます");
    QTest::newRow("settings file one byte over 64 KiB")
        << int(Spoiler::OverCap) << QStringLiteral("大きすぎます");
    QTest::newRow("configuration folder is a file")
        << int(Spoiler::FolderIsAFile) << QStringLiteral("フォルダー");
    QTest::newRow("fresh lock left by another machine")
        << int(Spoiler::ForeignLock) << QStringLiteral("使用中");
}

// A settings file that is not one to read, a folder that cannot be made or a lock
// another machine holds: the window starts with the choice on, never waits on
// the file, keeps the user's choice for the run, says once why it is not kept,
// and leaves what it found alone.
void NotePreviewTest::choiceThatCannotBeKept() {
    QFETCH(int, spoiler);
    QFETCH(QString, reason);
    const QString path = NotePreviewController::SettingsFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    std::optional<test::NamedPipe> pipe;
    switch (Spoiler(spoiler)) {
        case Spoiler::Fifo:
        case Spoiler::FifoWithSilentWriter:
            QVERIFY(QDir().mkpath(folder));
            pipe.emplace(path, Spoiler(spoiler) == Spoiler::FifoWithSilentWriter);
            QVERIFY(pipe->made());
            break;
        case Spoiler::SparseGigabyte:
        case Spoiler::OverCap: {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(test::WriteBytes(path, "[NotePreview]\nEnabled=false\n"));
            QFile file(path);
            QVERIFY(file.resize(Spoiler(spoiler) == Spoiler::OverCap ? 64 * 1024 + 1
                                                                     : qint64{1} << 30));
            break;
        }
        case Spoiler::FolderIsAFile:
            QDir(folder).removeRecursively();
            QVERIFY(test::WriteBytes(folder, "not a folder"));
            break;
        case Spoiler::ForeignLock: {
            QVERIFY(QDir().mkpath(folder));
            // What QLockFile writes: the holder's process, program and machine. A
            // lock of another machine cannot be checked for a living holder, so
            // QLockFile takes it for stale only after half a minute.
            QVERIFY(test::WriteBytes(path + QStringLiteral(".lock"),
                                     "4242\norfa-beginner\nanother-host.example\n"));
            break;
        }
    }
    const QFileInfo before(Spoiler(spoiler) == Spoiler::FolderIsAFile ? folder : path);
    {
        ControllerRig rig;
        QVERIFY(rig.controller.isEnabled());
        const std::optional<QString> report = rig.controller.SetEnabled(false);
        QVERIFY2(report && report->contains(reason), qPrintable(report.value_or(u"(none)"_qs)));
        QVERIFY(report->contains(QStringLiteral("次の起動には残りません")));
        QVERIFY(!rig.controller.isEnabled());
        rig.editor.Form1_Load();
        rig.editor.Image1_MouseUp(4, 1);
        QVERIFY(rig.preview.notes.isEmpty());
        QVERIFY(!rig.controller.SetEnabled(true));  // said once
        QVERIFY(!rig.controller.SetEnabled(false));
    }
    if (pipe) {
        pipe->CloseWriter();
    }
    const QFileInfo after(before.filePath());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.size(), before.size());
    if (Spoiler(spoiler) == Spoiler::ForeignLock) {
        QCOMPARE(test::ReadBytes(path + QStringLiteral(".lock")),
                 QByteArray("4242\norfa-beginner\nanother-host.example\n"));
    }
}

// The window shows the report in a box, once for the run.
void NotePreviewTest::windowReportsAChoiceNotKeptOnce() {
    const QString folder = QFileInfo(NotePreviewController::SettingsFilePath()).absolutePath();
    QDir(folder).removeRecursively();
    QVERIFY(test::WriteBytes(folder, "not a folder"));
    test::ScoreWindowRig rig(
        test::SettingsLines(QStringLiteral("/opt/orfa/ORFA.EXE"), QStringLiteral("60")));
    QAction* item = rig.form->mpreview();
    QVERIFY(item->isChecked());
    item->trigger();
    item->trigger();
    item->trigger();
    QVERIFY(!item->isChecked());
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY2(rig.messages.shown[0].text.contains(QStringLiteral("音符を置いたときに音を出す")),
             qPrintable(rig.messages.shown[0].text));
    QCOMPARE(rig.messages.shown[0].icon, MsgIcon::Exclamation);
    rig.ReleaseCell(4);
    QVERIFY(rig.notePreview.notes.isEmpty());
}

}  // namespace ob

QTEST_MAIN(ob::NotePreviewTest)
#include "tst_note_preview.moc"
