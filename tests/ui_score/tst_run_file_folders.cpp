// The windows keep begin.ini and the play files in the folders the run was given
// for them, which differ from the application folder for a system-wide install:
// the settings are read and written there, both play files are written there and
// handed to the player from there, and nothing is written into the application
// folder.

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "assets/pictures.h"
#include "common/ansi_text_file.h"
#include "tests/support/services_harness.h"
#include "tests/support/test_files.h"
#include "ui/score/score_window.h"
#include "ui/score/staff_view.h"
#include "ui/text/text_window.h"

namespace ob {

using test::ReadBytes;

class RunFileFoldersTest final : public QObject {
    Q_OBJECT

  private slots:
    void filesGoWhereTheRunKeepsThem_data();
    void filesGoWhereTheRunKeepsThem();
};

void RunFileFoldersTest::filesGoWhereTheRunKeepsThem_data() {
    QTest::addColumn<bool>("settingsFileThere");  // else a first start: no begin.ini yet
    QTest::newRow("a user's first start") << false;
    QTest::newRow("a user's later start") << true;
}

void RunFileFoldersTest::filesGoWhereTheRunKeepsThem() {
    QFETCH(bool, settingsFileThere);
    test::ServicesHarness harness;
    QVERIFY(harness.dir.isValid());
    const QString app = harness.file("app");
    const QString config = harness.file("config");
    const QString runtime = harness.file("runtime");
    QVERIFY(QDir().mkpath(app) && QDir().mkpath(config) && QDir().mkpath(runtime));
    QVERIFY(WritePictures(app).ok());
    const QStringList before = QDir(app).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    AppServices& services = harness.services;
    services.appFolder = app;
    services.bundledPlayerPath = app + "/ORFA.EXE";
    services.settingsFolder = config;
    services.playFolder = runtime;
    if (settingsFileThere) {
        QStringList lines(13);
        lines[0] = QStringLiteral("/opt/player/ORFA.EXE");
        lines[1] = QStringLiteral("80");
        QVERIFY(WriteAnsiLines(config + "/begin.ini", lines).ok());
    }

    auto form = std::make_unique<Form1>(services);
    QCOMPARE(form->text2()->text(),
             settingsFileThere ? QStringLiteral("80") : QStringLiteral("120"));
    const QString player =
        settingsFileThere ? QStringLiteral("/opt/player/ORFA.EXE") : app + "/ORFA.EXE";
    QCOMPARE(harness.settings.PlayerPath, player);

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseRelease(&form->staff(), Qt::LeftButton, {}, StaffView::CellPoint(4));
    QTest::mouseClick(&form->staff(), Qt::LeftButton, {}, StaffView::PreviousNotePoint(4));
    form->text2()->setText(QStringLiteral("96"));
    form->Command1_Click();
    QVERIFY2(ReadBytes(runtime + "/tyoi.txt").contains("P96"),
             ReadBytes(runtime + "/tyoi.txt").constData());
    QCOMPARE(harness.player.launches.value(0), player + u' ' + runtime + "/tyoi.txt");

    Form3& editor = form->textWindow();
    editor.ShowEditor();
    editor.editorText()->setPlainText(QStringLiteral("d4 m4 s4"));
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(ReadBytes(runtime + "/tyoi.txt"), QByteArray("d4 m4 s4\r\n"));
    QCOMPARE(harness.player.launches.value(1), player + u' ' + runtime + "/tyoi.txt");

    harness.messages.answers.push_back(MsgAnswer::No);  // the editor's changed text goes
    QVERIFY(form->Unload());
    const QList<QByteArray> saved = ReadBytes(config + "/begin.ini").split('\n');
    QCOMPARE(saved.size(), 14);
    QCOMPARE(saved.at(1), QByteArray("96\r"));
    QCOMPARE(QDir(app).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

}  // namespace ob

QTEST_MAIN(ob::RunFileFoldersTest)
#include "tst_run_file_folders.moc"
