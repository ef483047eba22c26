// An application folder nothing can be written into. Every write the windows
// make there (the play file of the convert button and of the monitor, a document
// saved into it, the settings at exit) must say that it failed, start no player
// on a stale file, and leave the application running and its files as they were.
// The test runs as root, for whom permissions stop no write, so the folder is made
// unwritable by its path (through a regular file) or by a read-only bind mount.

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "common/ansi_text_file.h"
#include "tests/bad_input/bad_input_rig.h"
#include "tests/support/small_disk.h"

namespace ob::bad {
namespace {

enum class Unwritable { ThroughARegularFile, ReadOnlyMount };

const QStringList kSettingsLines = {QStringLiteral("/opt/player/ORFA.EXE"),
                                    QStringLiteral("80"),
                                    QStringLiteral("12"),
                                    QStringLiteral("d4 r4"),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString()};

using test::ReadOnlyBind;

}  // namespace

class UnwritableFolderTest final : public QObject {
    Q_OBJECT

  private slots:
    void everyWriteFailsAloud_data();
    void everyWriteFailsAloud();
};

void UnwritableFolderTest::everyWriteFailsAloud_data() {
    QTest::addColumn<Unwritable>("how");
    QTest::newRow("a path through a regular file") << Unwritable::ThroughARegularFile;
    QTest::newRow("a read-only mount") << Unwritable::ReadOnlyMount;
}

void UnwritableFolderTest::everyWriteFailsAloud() {
    QFETCH(Unwritable, how);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    ReadOnlyBind bind;
    QString folder;
    if (how == Unwritable::ThroughARegularFile) {
        QVERIFY(WriteBytes(scratch.filePath(QStringLiteral("file")), "not a folder"));
        folder = scratch.filePath(QStringLiteral("file/app"));
    } else {
        const QString source = scratch.filePath(QStringLiteral("source"));
        folder = scratch.filePath(QStringLiteral("mounted"));
        QVERIFY(QDir().mkpath(source));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WritePictures(source).ok());
        QVERIFY(WriteAnsiLines(source + QStringLiteral("/begin.ini"), kSettingsLines).ok());
        QVERIFY(WriteBytes(source + QStringLiteral("/tyoi.txt"), "P120\r\nd4\r\n"));
        if (!bind.Mount(source, folder)) {
            QSKIP("this system does not let the test mount a folder read-only");
        }
        if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            QSKIP("the read-only mount takes writes");
        }
    }
    const QByteArray settingsBefore = ReadBytes(folder + QStringLiteral("/begin.ini"));
    const QByteArray playFileBefore = ReadBytes(folder + QStringLiteral("/tyoi.txt"));

    AppRig rig(folder);
    rig.Start();
    if (how == Unwritable::ReadOnlyMount) {
        QCOMPARE(rig.form1->text2()->text(), QStringLiteral("80"));
    }
    QCOMPARE(rig.messages.texts(), QStringList());

    // The convert button: the play file cannot be written, so no player starts.
    rig.form1->Image1_MouseUp(4, 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        rig.Convert();
        QCOMPARE(rig.messages.shown.size(), attempt + 1);
        QVERIFY2(rig.messages.shown.last().text.contains(QStringLiteral("tyoi.txt")),
                 qPrintable(rig.messages.shown.last().text));
        QCOMPARE(rig.form1->text1()->toPlainText(), QStringLiteral("┃d4   ┃   ┃   ┃   ┃"));
    }
    QCOMPARE(rig.player.launches, QStringList());

    // The editor's monitor, and a document saved into the folder.
    rig.ShowEditor();
    Form3& editor = rig.editor();
    QTest::keyClicks(editor.editorText(), QStringLiteral("d4 r4 m4"));
    rig.messages.shown.clear();
    rig.Monitor();
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY2(rig.messages.shown[0].text.contains(QStringLiteral("tyoi.txt")),
             qPrintable(rig.messages.shown[0].text));
    QCOMPARE(rig.player.launches, QStringList());

    const QString document = folder + QStringLiteral("/song.mus");
    rig.Answer(document);
    const QString caption = editor.windowTitle();
    rig.Toolbar(QStringLiteral("上書き保存"));
    QCOMPARE(rig.messages.shown.size(), 2);
    QVERIFY2(rig.messages.shown[1].text.contains(QStringLiteral("保存できませんでした")),
             qPrintable(rig.messages.shown[1].text));
    QCOMPARE(editor.textChanged(), std::int16_t(1));
    QCOMPARE(editor.windowTitle(), caption);
    QVERIFY(!QFileInfo::exists(document));
    QCOMPARE(editor.editorText()->toPlainText(), QStringLiteral("d4 r4 m4"));

    // Back in the score window, which still converts (and still says why it cannot play).
    QTest::mouseClick(rig.editorButton("Command2"), Qt::LeftButton);
    QVERIFY(rig.form1->isVisible());
    rig.Convert();
    QCOMPARE(rig.messages.shown.size(), 3);

    // The stop: the settings cannot be saved, which is said before the run ends.
    editor.phraseBox(0)->setText(QStringLiteral("s4 l4"));
    rig.messages.shown.clear();
    rig.End();
    QCOMPARE(rig.registry.loadedCount(), 0);
    QVERIFY2(rig.messages.any(QStringLiteral("begin.ini")),
             qPrintable(rig.messages.texts().join(u'\n')));
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), settingsBefore);
    QCOMPARE(ReadBytes(folder + QStringLiteral("/tyoi.txt")), playFileBefore);
}

}  // namespace ob::bad

QTEST_MAIN(ob::bad::UnwritableFolderTest)
#include "tst_unwritable_folder.moc"
