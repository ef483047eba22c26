// 楽譜を開く… and 楽譜を保存… of the score window, with the dialogs answered from
// a script: a saved score opens as the same grid and converts to the same play
// file, a bad file is refused with its name and fault and changes nothing, and
// a save that cannot be made says why and keeps the old file.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>
#include <QUndoStack>

#include "common/quoted_text.h"
#include "score/score_file.h"
#include "tests/support/random_score_content.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/small_disk.h"
#include "tests/support/strange_places.h"
#include "tests/support/test_files.h"
#include "tests/ui_score/score_window_rig.h"
#include "ui/score/score_file_commands.h"
#include "ui/text/text_window.h"

namespace ob {

// Drives the score window's open, save and command-line file handling from scripted answers and
// compares what the window and the disk hold before and after. Test functions build their own
// ScoreWindowRig, enter content by clicks or as a whole, queue the answer a dialog or message box
// will get, and then fire the menu action, so queuing has to come first. WhatIsShown takes a
// snapshot of the window, which lets a test prove that a load reproduced everything or that a
// refusal touched nothing. Convert adds the play file as a second witness that two scores are
// equal. Opened names the three outcomes that the command-line rows expect.
enum class Opened { Score, Document, Nothing };

}  // namespace ob

// Stands at global scope, with the namespace closed around it, because the macro specialises a Qt
// template that cannot be specialised from inside ob. It has to come before the test data that
// stores an Opened in a column.
Q_DECLARE_METATYPE(ob::Opened)

namespace ob {

using test::ReadBytes;
using test::ScoreWindowRig;
using test::WriteBytes;

namespace {

// A few clicks: notes and a rest, a sign, a mark, the previous-note line.
void EnterMelody(ScoreWindowRig& rig) {
    rig.ClickKeySignature(3);
    rig.ReleaseCell(0 * 21 + 4);
    rig.ReleaseCell(1 * 21 + 7, Qt::RightButton);
    rig.ClickOption(rig.form->option2());
    rig.ReleaseCell(2 * 21 + 5);
    rig.ClickPreviousNote(4);
}

// Random user steps on the window: releases with either button, length and mark
// options, both columns, the clef and instrument buttons and the "P" box.
void ClickAtRandom(ScoreWindowRig& rig, QRandomGenerator& random, int steps) {
    Form1& f = *rig.form;
    for (int step = 0; step < steps; ++step) {
        // One draw out of 100 picks the action, so the thresholds are cumulative: 55 in 100 steps
        // are mouse releases, 10 set a length, 5 a mark, 10 go to either column, 3 to either
        // command button and the last 4 to the text box.
        const int pick = random.bounded(100);
        if (pick < 55) {
            // The upper bound of bounded is exclusive, so the cell stays within the grid and the
            // button is 1 or 2.
            f.Image1_MouseUp(random.bounded(ScoreGrid::kCells), random.bounded(1, 3));
        } else if (pick < 65) {
            f.option1(random.bounded(kNoteLengthCount))->setChecked(true);
        } else if (pick < 70) {
            QRadioButton* marks[] = {f.option2(), f.option3(), f.option4()};
            marks[random.bounded(3)]->setChecked(true);
        } else if (pick < 80) {
            f.Image9_Click(random.bounded(ScoreGrid::kRows));
        } else if (pick < 90) {
            f.Image10_Click(random.bounded(ScoreGrid::kRows));
        } else if (pick < 93) {
            f.Command3_Click();
        } else if (pick < 96) {
            f.Command4_Click();
        } else {
            // Gives 0 to 999 without leading zeros.
            f.text2()->setText(QString::number(random.bounded(1000)));
        }
    }
}

// Convert and play: the play file's bytes, or "<unreadable>" when none was written.
QByteArray Convert(ScoreWindowRig& rig) {
    // Removes the result of an earlier conversion, so that a conversion which writes nothing
    // cannot pass by leaving the old bytes to be read.
    QFile::remove(rig.playFilePath());
    rig.form->Command1_Click();
    return ReadBytes(rig.playFilePath());
}

// The answer is queued before the trigger because the command asks for it while the trigger runs.
// The parameter is a plain string, so a caller can pass an empty path here but has to queue
// std::nullopt itself.
void TriggerOpen(ScoreWindowRig& rig, const QString& path) {
    rig.files.openAnswers.push_back(path);
    rig.form->mopen()->trigger();
}

// Works like TriggerOpen, but std::nullopt can be passed directly to stand for a dialog closed
// without a choice.
void TriggerSave(ScoreWindowRig& rig, const std::optional<QString>& path) {
    rig.files.saveAnswers.push_back(path);
    rig.form->msave()->trigger();
}

// Everything the window shows of the entered content.
struct Shown {
    ScoreContent content;
    QStringList pictures;
    QString text1, text2, label4;
    // Compares member by member, and the picture list by position, so WhatIsShown must always add
    // its pictures in the same order. A member added to Shown joins the comparison by itself.
    bool operator==(const Shown&) const = default;
};

Shown WhatIsShown(ScoreWindowRig& rig) {
    Form1& f = *rig.form;
    // The pictures start empty and are appended below: first the cells, so that list index and
    // cell index agree, then two per row for the sign and the previous-note mark, and the clef
    // last.
    Shown shown{
        f.editor().content(), {}, f.text1()->toPlainText(), f.text2()->text(), f.label4()->text()};
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        shown.pictures << f.editor().cellPicture(i);
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        shown.pictures << f.editor().keySignaturePicture(line)
                       << f.editor().previousNotePicture(line);
    }
    shown.pictures << f.editor().clefPicture();
    return shown;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot with the same name plus _data supplies the
// rows, one run per row. As the rigs are local to the test functions, rows do not inherit window
// state from one another.
class ScoreFileMenuTest final : public QObject {
    Q_OBJECT

  private slots:
    void savedScoreOpensAsTheSameGrid_data();
    void savedScoreOpensAsTheSameGrid();
    void openShowsEveryElement();
    void badFileChangesNothing_data();
    void badFileChangesNothing();
    void cancelledDialogsDoNothing();
    void saveNamesTheFile_data();
    void saveNamesTheFile();
    void appendedNameThatExistsIsAskedAbout_data();
    void appendedNameThatExistsIsAskedAbout();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void dialogsOpenWhereTheLastNameWas();
    void filesNamedOnTheCommandLine_data();
    void filesNamedOnTheCommandLine();
    void documentNamedOnTheCommandLineAsksAboutChangedText_data();
    void documentNamedOnTheCommandLineAsksAboutChangedText();
};

void ScoreFileMenuTest::savedScoreOpensAsTheSameGrid_data() {
    // Column names and types must match the QFETCH lines of the test exactly; the lookup happens
    // at run time, so a mismatch is not caught by the compiler.
    QTest::addColumn<bool>("clicks");
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make a failing row repeatable. Four seeds with two ways of filling the grid give
    // eight rows.
    for (quint32 seed : {3u, 11u, 59u, 2025u}) {
        QTest::newRow(qPrintable(QStringLiteral("random content, seed %1").arg(seed)))
            << false << seed;
        QTest::newRow(qPrintable(QStringLiteral("random clicks, seed %1").arg(seed)))
            << true << seed;
    }
}

// Saved from one window and opened in a fresh one: the same content, the same
// pictures and labels, and a conversion that writes the same play file.
void ScoreFileMenuTest::savedScoreOpensAsTheSameGrid() {
    QFETCH(bool, clicks);
    QFETCH(quint32, seed);
    // The same seed yields the same sequence, so the row name is enough to rebuild the score that
    // failed.
    QRandomGenerator random(seed);
    ScoreWindowRig source(std::nullopt, false);
    if (clicks) {
        ClickAtRandom(source, random, 400);
    } else {
        source.form->editor().SetContent(test::RandomScoreContent(random));
    }
    const ScoreContent content = source.form->editor().content();
    // Checks the premise first: clicking must not lead to content that the file format does not
    // accept.
    QVERIFY(IsValidContent(content));
    const QString path = source.file("score.obscore");
    TriggerSave(source, path);
    // The file must hold exactly the serialised content, byte for byte, so a later difference in
    // the second window points to the reading side.
    QCOMPARE(ReadBytes(path), ScoreFileText(content));
    // Before the conversion, which shows its hints when no line is marked.
    const Shown expected = WhatIsShown(source);
    const QByteArray played = Convert(source);

    ScoreWindowRig target(std::nullopt, false);
    TriggerOpen(target, path);
    // Comes before the content checks so that a refused file fails with its message instead of a
    // bare grid mismatch.
    QCOMPARE(target.messages.texts(), QStringList());
    QCOMPARE(target.form->editor().content(), content);
    // Also taken before this window converts, to match the moment at which the source was
    // recorded.
    QCOMPARE(WhatIsShown(target), expected);
    QCOMPARE(Convert(target), played);
    // Both windows have converted by now, so this compares the text the conversion left behind,
    // hints included.
    QCOMPARE(target.form->text1()->toPlainText(), source.form->text1()->toPlainText());
}

// The file's settings reach the pictures, the labels and the "P" box, and the
// MML text of the old score is gone.
void ScoreFileMenuTest::openShowsEveryElement() {
    ScoreWindowRig rig;
    EnterMelody(rig);
    // Converts first so that the text box has something in it; otherwise finding it empty after
    // the load would prove nothing.
    rig.form->Command1_Click();
    QVERIFY(!rig.form->text1()->toPlainText().isEmpty());
    const QString path = rig.file("bass.obscore");
    // The settings differ from those EnterMelody made, so the checks can tell loaded values from
    // leftovers. In a cell line the column counts from 1 and the row from 0.
    QVERIFY(WriteBytes(path,
                       "OBSCORE 1.0\nclef bass\nkey 20 flat\nprevious 9\n"
                       "instrument drums\np \"96\"\ncell 64 20 rest 16.\ncell 1 0 natural\n"
                       "end\n"));
    TriggerOpen(rig, path);
    QCOMPARE(rig.messages.texts(), QStringList());
    Form1& f = *rig.form;
    ScoreEditor& editor = f.editor();
    QCOMPARE(editor.clefPicture(), QStringLiteral("\\mark\\heon.gif"));
    QCOMPARE(editor.keySignaturePicture(20), QStringLiteral("\\mark\\ﾌﾗｯﾄ.bmp"));
    QCOMPARE(editor.keySignaturePicture(3), QString());
    // The flat on row 20 is expected in entry 6 of the array, where 2 stands for a flat.
    QCOMPARE(rig.grid().KeySignature[6], 2);
    QCOMPARE(editor.previousNotePicture(9), QStringLiteral("\\mark\\ss.bmp"));
    QCOMPARE(editor.previousNotePicture(4), QString());
    QCOMPARE(rig.grid().StartOctaveGroup, 3);
    // "cell 64 20" is column 63 counted from 0, so its index is 63 * 21 + 20 = 1343.
    QCOMPARE(editor.cellPicture(63 * 21 + 20), QStringLiteral("\\kyufu\\165.bmp"));
    QCOMPARE(editor.cellPicture(0), QStringLiteral("\\mark\\ﾅﾁｭﾗﾙ.bmp"));
    // Cell 4 held the first note of the melody; a load that merged into the old grid would leave
    // it here.
    QCOMPARE(editor.cellPicture(4), QString());
    QCOMPARE(f.label4()->text(), QStringLiteral("ﾄﾞﾗﾑｾｯﾄ"));
    QCOMPARE(f.text2()->text(), QStringLiteral("96"));
    QCOMPARE(f.text1()->toPlainText(), QString());
    const QByteArray played = Convert(rig);
    // The 96 comes from the file's p line and "_16." from its dotted sixteenth rest, so the loaded
    // values reach the conversion and not just the display.
    QVERIFY2(played.startsWith("@Z P96 #Z0\r\n") && played.contains("_16."), played.constData());
}

void ScoreFileMenuTest::badFileChangesNothing_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("pipe");  // a named pipe in the file's place, with a silent writer
    QTest::newRow("newer major version")
        << QByteArray("OBSCORE 2.0\nclef treble\nend\n") << QStringLiteral("新しい.obscore")
        << QStringLiteral("新しい版（2.0）") << false;
    QTest::newRow("cut short") << QByteArray("OBSCORE 1.0\nclef bass\ncell 1 4 note 4\n")
                               << QStringLiteral("cut.obscore") << QStringLiteral("途中で切れて")
                               << false;
    QTest::newRow("error on the last line")
        << QByteArray(
               "OBSCORE 1.0\nclef bass\nprevious 2\ninstrument drums\np \"1\"\n"
               "cell 1 4 note 4\ncell 2 4 note 5\nend\n")
        << QStringLiteral("five.obscore") << QStringLiteral("7行目：長さ「5」") << false;
    // The byte 0x82 is a continuation byte in UTF-8 and cannot begin a character.
    QTest::newRow("not UTF-8") << QByteArray("OBSCORE 1.0\nclef \x82\xa0\n")
                               << QStringLiteral("sjis.obscore") << QStringLiteral("UTF-8")
                               << false;
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one, after seven bytes.
    QTest::newRow("a picture") << QByteArray("GIF89a\x01\0\x01\0", 10) << QStringLiteral("toon.gif")
                               << QStringLiteral("楽譜ファイルではない") << false;
    QTest::newRow("no such file") << QByteArray() << QStringLiteral("gone.obscore")
                                  << QStringLiteral("ファイルがありません") << false;
    // A valid beginning shared by the next two rows, so that the appended cell line is the sole
    // cause of the refusal.
    const QByteArray head = "OBSCORE 1.0\nclef treble\nprevious none\ninstrument normal\n";
    // The message may quote just the first kQuotedCharacters of the million digits, followed by an
    // ellipsis. The box size check in the test relies on this cut.
    QTest::newRow("megabyte note length")
        << head + "cell 1 4 note " + QByteArray(1000 * 1000, '4') + "\nend\n"
        << QStringLiteral("long.obscore")
        << QStringLiteral("長さ「") + QString(kQuotedCharacters, u'4') + QStringLiteral("…」")
        << false;
    // The two direction controls must appear as visible code points, or they would reorder the
    // text of the message. In the literal, the escape \xae ends because g is not a hex digit; a
    // letter from a to f in its place would be read as part of the escape.
    QTest::newRow("right-to-left override in a kind")
        << head + "cell 4 5 \xe2\x80\xaegnp.exe\xe2\x80\xac\nend\n"
        << QStringLiteral("rlo.obscore") << QStringLiteral("「<U+202E>gnp.exe<U+202C>」") << false;
    // Has no bytes because the pipe itself takes the file's place. Reading from it would wait for
    // data that does not come, so the refusal has to rest on the kind of file.
    QTest::newRow("named pipe with a writer that never writes")
        << QByteArray() << QStringLiteral("pipe.obscore")
        << QStringLiteral("通常のファイルではありません") << true;
}

// The message names the file and the fault; the grid, pictures, labels and
// boxes stay as the user left them.
void ScoreFileMenuTest::badFileChangesNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(bool, pipe);
    ScoreWindowRig rig;
    EnterMelody(rig);
    // This and the next two lines move more of the window away from its starting state, so that a
    // reset of the P box or the converted text would show up in the comparison.
    rig.form->Command4_Click();
    rig.form->text2()->setText(QStringLiteral("72"));
    rig.form->Command1_Click();
    // Has to follow the last setup step, since the conversion above changes the text box.
    const Shown before = WhatIsShown(rig);
    const QString path = rig.file(name);
    if (!bytes.isEmpty()) {
        QVERIFY(WriteBytes(path, bytes));
    }
    // Optional because just one row needs a pipe, and declared out here so that the pipe outlives
    // the if block and still exists while the file is opened.
    std::optional<test::NamedPipe> fifo;
    if (pipe) {
        fifo.emplace(path, true);
        QVERIFY(fifo->made());
    }
    TriggerOpen(rig, path);
    // Takes the pipe down before the checks, which return early when they fail.
    fifo.reset();
    QCOMPARE(rig.messages.shown.size(), 1);
    const QString message = rig.messages.shown[0].text;
    QVERIFY2(message.startsWith(QStringLiteral("「%1」を開くことができません。\n").arg(path)),
             qPrintable(message));
    // Prints at most 300 characters on failure, as a message that quoted the megabyte row in full
    // would flood the log.
    QVERIFY2(message.contains(reason), qPrintable(message.left(300)));
    QCOMPARE(rig.messages.shown[0].icon, MsgIcon::Warning);
    // The box the user would see stays of a normal size.
    QMessageBox box;
    // The box is never shown; its size hint is enough to tell how large the layout would be with
    // this text.
    box.setText(message);
    QVERIFY2(box.sizeHint().width() <= 1200 && box.sizeHint().height() <= 300,
             qPrintable(
                 QStringLiteral("%1×%2").arg(box.sizeHint().width()).arg(box.sizeHint().height())));
    QCOMPARE(WhatIsShown(rig), before);
}

void ScoreFileMenuTest::cancelledDialogsDoNothing() {
    ScoreWindowRig rig;
    EnterMelody(rig);
    const Shown before = WhatIsShown(rig);
    // Listed before the dialogs, so that a file created by a cancelled save would appear as a
    // difference at the end.
    const QStringList files = QDir(rig.folder()).entryList(QDir::Files);
    // A cancelled choice is tried in both forms, as an empty path here and as no value below.
    TriggerOpen(rig, QString());
    rig.files.openAnswers.push_back(std::nullopt);
    rig.form->mopen()->trigger();
    TriggerSave(rig, std::nullopt);
    // Three dialogs did appear, which rules out that nothing changed merely because the commands
    // stopped before asking.
    QCOMPARE(rig.files.shown(), 3);
    QCOMPARE(rig.messages.texts(), QStringList());
    QCOMPARE(WhatIsShown(rig), before);
    QCOMPARE(QDir(rig.folder()).entryList(QDir::Files), files);
}

void ScoreFileMenuTest::saveNamesTheFile_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << QStringLiteral("うた") << QStringLiteral("うた.obscore");
    QTest::newRow("the extension")
        << QStringLiteral("song.obscore") << QStringLiteral("song.obscore");
    // A suffix the user typed is kept, even one that is not the score file's own.
    QTest::newRow("another extension") << QStringLiteral("song.txt") << QStringLiteral("song.txt");
    // The dot belongs to the folder name. Looking for a dot in the whole path would take
    // "v1.2/song" for a name that already has a suffix.
    QTest::newRow("dotted folder, no extension")
        << QStringLiteral("v1.2/song") << QStringLiteral("v1.2/song.obscore");
}

void ScoreFileMenuTest::saveNamesTheFile() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    ScoreWindowRig rig;
    // Made for all rows, though just the dotted one saves into it, because saving is not expected
    // to create the folder.
    QVERIFY(QDir(rig.folder()).mkdir(QStringLiteral("v1.2")));
    EnterMelody(rig);
    TriggerSave(rig, rig.file(typed));
    QCOMPARE(rig.messages.texts(), QStringList());
    QCOMPARE(ReadBytes(rig.file(saved)), ScoreFileText(rig.form->editor().content()));
    QCOMPARE(rig.files.saveOptions.at(0).filter,
             QStringLiteral("楽譜ファイル (*.obscore)|*.obscore"));
    QVERIFY(rig.files.saveOptions.at(0).confirmOverwrite);
    // When a suffix was added, the name as typed must not have been created as well.
    if (typed != saved) {
        QVERIFY(!QFileInfo::exists(rig.file(typed)));
    }
}

void ScoreFileMenuTest::appendedNameThatExistsIsAskedAbout_data() {
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("yes") << MsgAnswer::Yes << true;
    QTest::newRow("no") << MsgAnswer::No << false;
}

// The dialog asked about the name as typed; the name with ".obscore" is asked about here.
void ScoreFileMenuTest::appendedNameThatExistsIsAskedAbout() {
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, replaced);
    ScoreWindowRig rig;
    EnterMelody(rig);
    const QString path = rig.file("song.obscore");
    // The known content "old" shows afterwards whether the file was replaced or left alone.
    QVERIFY(WriteBytes(path, "old"));
    // Queued ahead of the save because the question comes up while the trigger is still running.
    rig.messages.answers << answer;
    // "song" itself does not exist, so a question can arise just from the completed name
    // "song.obscore".
    TriggerSave(rig, rig.file("song"));
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].text,
             QStringLiteral("「%1」は既にあります。上書きしますか？").arg(path));
    QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(ReadBytes(path),
             replaced ? ScoreFileText(rig.form->editor().content()) : QByteArray("old"));
}

void ScoreFileMenuTest::failedSaveKeepsTheOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only folder") << QStringLiteral("read-only");
    QTest::newRow("full disk") << QStringLiteral("full");
    QTest::newRow("P text too long") << QStringLiteral("P text");
}

void ScoreFileMenuTest::failedSaveKeepsTheOldFile() {
    QFETCH(QString, fault);
    ScoreWindowRig rig;
    EnterMelody(rig);
    const QString folder = rig.file("scores");
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<test::SmallDisk> disk;
    test::ReadOnlyBind bind;
    QString reason;
    // The small disk is mounted before the old file is written, since mounting over the folder
    // later would hide that file.
    if (fault == u"full") {
        disk = std::make_unique<test::SmallDisk>(folder, 16 * 1024);
        if (!disk->mounted()) {
            QSKIP(qPrintable(QStringLiteral("no small tmpfs here (%1)").arg(disk->error())));
        }
        reason = QStringLiteral("空き容量");
    }
    const QString path = folder + QStringLiteral("/song.obscore");
    // The text of an empty score is a valid file and differs from the melody, so an overwrite
    // would be noticed.
    const QByteArray old = ScoreFileText(ScoreContent{});
    QVERIFY(WriteBytes(path, old));
    if (fault == u"full") {
        // Filling comes after the old file is in place; on a disk that was already full the old
        // file could not have been written.
        QVERIFY(disk->Fill(folder + QStringLiteral("/filler")));
    } else if (fault == u"read-only") {
        // Root is not held back by permission bits, so for user id 0 the folder is mounted
        // read-only onto itself. Other users simply lose the write permission. If neither can be
        // done here, the row is skipped instead of failed.
        if (::geteuid() == 0
                ? !bind.Mount(folder, folder)
                : !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
            QSKIP("this system does not let the test make a folder read-only");
        }
        reason = QStringLiteral("権限がありません");
    } else {
        // This fault lies in the content: the folder stays writable and the 101 characters of P
        // text are what stops the save.
        rig.form->text2()->setText(QString(101, u'1'));
        reason = QStringLiteral("長すぎます");
    }
    TriggerSave(rig, path);
    QCOMPARE(rig.messages.shown.size(), 1);
    const QString message = rig.messages.shown[0].text;
    QVERIFY2(message.startsWith(QStringLiteral("「%1」を保存できませんでした。\n").arg(path)),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // The old bytes must be complete, so a save that emptied the file before finding the fault
    // would fail here.
    QCOMPARE(ReadBytes(path), old);
    // Undoes the permission change of the read-only row, since entries of a folder without write
    // permission cannot be deleted.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// First in the documents folder (or home); then where the last name was chosen,
// with the last file filled in while it is in that folder.
void ScoreFileMenuTest::dialogsOpenWhereTheLastNameWas() {
    ScoreWindowRig rig;
    const QString start = ScoreFileCommands::StartFolder();
    QVERIFY(QFileInfo(start).isDir());
    // If the two folders were the same, the checks below could not tell a remembered folder from
    // the starting one.
    QVERIFY(start != rig.folder());
    // The save is cancelled, but the options the dialog was given are recorded, and those are what
    // is checked.
    TriggerSave(rig, std::nullopt);
    QCOMPARE(rig.files.saveOptions.back().initialFolder, start);
    QCOMPARE(rig.files.saveOptions.back().initialFileName, QString());

    const QString saved = rig.file("a.obscore");
    TriggerSave(rig, saved);
    // An open dialog after a save: the two commands share the remembered place, and the file name
    // is offered with its full path.
    TriggerOpen(rig, QString());
    QCOMPARE(rig.files.openOptions.back().initialFileName, saved);
    QCOMPARE(rig.files.openOptions.back().initialFolder, rig.folder());
    QCOMPARE(rig.files.openOptions.back().filter, kScoreFileFilter.toString());

    // A refused file elsewhere: its folder is where the dialog was left.
    QVERIFY(QDir().mkpath(rig.file("other")));
    // The open fails, yet its folder is remembered. The save dialog that follows offers no name,
    // because the last file, a.obscore, is not in that folder.
    TriggerOpen(rig, rig.file("other/missing.obscore"));
    TriggerSave(rig, std::nullopt);
    QCOMPARE(rig.files.saveOptions.back().initialFolder, rig.file("other"));
    QCOMPARE(rig.files.saveOptions.back().initialFileName, QString());
}

void ScoreFileMenuTest::filesNamedOnTheCommandLine_data() {
    QTest::addColumn<QString>("name");      // in the rig's folder; relative to it when "./…"
    QTest::addColumn<QByteArray>("bytes");  // empty: no such file
    QTest::addColumn<Opened>("opened");
    QTest::addColumn<QString>("message");  // what the one message box says; empty: none
    // Bass clef and the P text 96 are the two values the test looks for; the clef also differs
    // from the window's starting value.
    const QByteArray score =
        "OBSCORE 1.0\nclef bass\nkey 0 sharp\nprevious 4\ninstrument normal\np \"96\"\n"
        "cell 2 7 note 8\nend\n";
    QTest::newRow("a score file") << "melody.obscore" << score << Opened::Score << "";
    QTest::newRow("a score file, upper case") << "MELODY.OBSCORE" << score << Opened::Score << "";
    QTest::newRow("a score file, relative") << "./melody.obscore" << score << Opened::Score << "";
    QTest::newRow("an MML document")
        << "song.mus" << QByteArray("P120 d4 r4 m2\r\n") << Opened::Document << "";
    QTest::newRow("a text document")
        << "song.TXT" << QByteArray("\x83\x81\x83\x8d\x83\x66\x83\x42 d4\r\n") << Opened::Document
        << "";
    QTest::newRow("a bad score file") << "bad.obscore" << QByteArray("OBSCORE 2.0\nend\n")
                                      << Opened::Nothing << "を開くことができません。";
    QTest::newRow("a missing score file")
        << "gone.obscore" << QByteArray() << Opened::Nothing << "ファイルがありません";
    QTest::newRow("a missing document")
        << "gone.mus" << QByteArray() << Opened::Nothing << "が見つかりません。";
    // Is 300 * 1024 = 307200 bytes of plain letters, so size is the reason for the refusal and not
    // the content.
    QTest::newRow("a document too large")
        << "big.txt" << QByteArray(300 * 1024, 'd') << Opened::Nothing << "大きすぎて";
    QTest::newRow("another kind of file")
        << "song.wav" << QByteArray("RIFF....WAVE") << Opened::Nothing << "開けるのは楽譜ファイル";
    // The bytes are the valid score from above, which shows that the name's suffix decides and not
    // what the file contains.
    QTest::newRow("no suffix") << "melody" << score << Opened::Nothing << "開けるのは楽譜ファイル";
}

// Each kind as its menu command opens it; one that cannot be opened is reported
// and the windows stay as they started.
void ScoreFileMenuTest::filesNamedOnTheCommandLine() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Opened, opened);
    QFETCH(QString, message);
    ScoreWindowRig rig;
    // The full path is needed for writing the file and for the checks, even where the command gets
    // the relative name.
    const QString path = QDir(rig.folder()).absoluteFilePath(name);
    if (!bytes.isEmpty()) {
        QVERIFY(WriteBytes(path, bytes));
    }
    {
        // The block ends the environment object's life right after the call. The current folder
        // matters for the "./" row; the others pass a full path.
        test::ScopedEnvironment environment;
        QVERIFY(environment.SetCurrentFolder(rig.folder()));
        rig.form->OpenFiles({name.startsWith(u"./") ? name : path});
    }

    if (message.isEmpty()) {
        QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.texts().join(u'|')));
    } else {
        QCOMPARE(rig.messages.shown.size(), 1);
        // The message must give the absolute path with the platform's separators, also for a name
        // that was given in relative form.
        QVERIFY2(rig.messages.shown[0].text.contains(
                     QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
                 qPrintable(rig.messages.shown[0].text));
        QVERIFY2(rig.messages.shown[0].text.contains(message),
                 qPrintable(rig.messages.shown[0].text));
    }
    QUndoStack& steps = rig.form->editor().steps();
    // May be null, as a text window need not have been made; the checks below accept that wherever
    // no document was opened.
    Form3* editor = rig.form->textWindowIfLoaded();
    switch (opened) {
        case Opened::Score:
            QCOMPARE(rig.grid().Clef, 1);
            QCOMPARE(rig.form->text2()->text(), QStringLiteral("96"));
            // One step, which the menu's 元に戻す takes back whole.
            QCOMPARE(steps.count(), 1);
            steps.undo();
            QCOMPARE(rig.grid().Clef, 0);
            QVERIFY(rig.form->isVisible());
            QVERIFY(editor == nullptr || !editor->isVisible());
            break;
        case Opened::Document:
            QVERIFY(editor != nullptr && editor->isVisible());
            QVERIFY(!rig.form->isVisible());
            QCOMPARE(editor->documentPath(), path);
            // Loading a document must not count as an edit, or the user would be asked about
            // unsaved text they never touched.
            QCOMPARE(editor->textChanged(), 0);
            QVERIFY(!editor->editorText()->toPlainText().isEmpty());
            QVERIFY2(editor->document().caption().contains(QFileInfo(path).completeBaseName()),
                     qPrintable(editor->document().caption()));
            break;
        case Opened::Nothing:
            // A refused file must not leave an empty step behind that the user could undo.
            QCOMPARE(steps.count(), 0);
            QCOMPARE(rig.grid().Clef, 0);
            QVERIFY(rig.form->isVisible());
            QVERIFY(editor == nullptr || !editor->isVisible());
            QVERIFY(editor == nullptr || editor->documentPath().isEmpty());
            break;
    }
}

void ScoreFileMenuTest::documentNamedOnTheCommandLineAsksAboutChangedText_data() {
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no: the text goes") << MsgAnswer::No << true;
    QTest::newRow("cancel: the text stays") << MsgAnswer::Cancel << false;
}

// A changed text in the editor (say, one kept from a run that ended) meets the
// usual question before a document named on the command line replaces it.
void ScoreFileMenuTest::documentNamedOnTheCommandLineAsksAboutChangedText() {
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, opens);
    ScoreWindowRig rig;
    const QString path = rig.file("song.mus");
    QVERIFY(WriteBytes(path, "d4 r4\r\n"));
    Form3& editor = rig.form->textWindow();
    // Puts text in the editor that belongs to no file, which is why the document path is still
    // empty after a cancel.
    editor.RestoreUnsavedText(QStringLiteral("kept m4"), QString(), QString());
    // Makes sure the text counts as changed; otherwise there would be nothing to ask about and the
    // test would lose its subject.
    QCOMPARE(editor.textChanged(), 1);
    rig.messages.answers.push_back(answer);
    rig.form->OpenFiles({path});
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::YesNoCancel);
    // The file's CR LF line end reads back as a single newline from the text box. After cancel,
    // the kept text must be there unaltered.
    QCOMPARE(editor.editorText()->toPlainText(),
             opens ? QStringLiteral("d4 r4\n") : QStringLiteral("kept m4"));
    QCOMPARE(editor.documentPath(), opens ? path : QString());
}

}  // namespace ob

// Supplies main with the application object that widgets need. The include below brings in the
// generated code for the Q_OBJECT class and has to follow the class, because that is declared in a
// source file and not in a header.
QTEST_MAIN(ob::ScoreFileMenuTest)
#include "tst_score_file_menu.moc"
