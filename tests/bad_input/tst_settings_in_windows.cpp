// begin.ini as the real windows load and save it: phrases longer than a line
// edit takes by default, two instances stopping one after the other on one
// folder, and application folders whose path the file cannot hold.

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "common/ansi_text_file.h"
#include "tests/bad_input/bad_input_rig.h"

namespace ob::bad {

using ob::test::CrLfLines;

namespace {

QList<QByteArray> SettingsLines(const AppRig& rig) {
    return SplitAnsiLines(ReadBytes(rig.settingsFile()));
}

QList<QByteArray> ThirteenLines() {
    QList<QByteArray> lines{"/opt/player/ORFA.EXE", "96", "12"};
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        lines.append("phrase " + QByteArray::number(i));
    }
    return lines;
}

}  // namespace

class SettingsInWindowsTest final : public QObject {
    Q_OBJECT

  private slots:
    void longPhrasesSurvive();
    void twoInstances_data();
    void twoInstances();
    void folderTheFileCannotHold_data();
    void folderTheFileCannotHold();

  private:
    QTemporaryDir m_dir;
    int m_folders = 0;
    QString NewFolder(const QString& under);
};

QString SettingsInWindowsTest::NewFolder(const QString& under) {
    const QString folder = m_dir.filePath(QString::number(++m_folders) + u'/' + under);
    if (!QDir().mkpath(folder) || !WritePictures(folder).ok()) {
        return {};
    }
    return folder;
}

// Phrases of any length go through the phrase boxes and back into the file
// unchanged, whether they were loaded or typed.
void SettingsInWindowsTest::longPhrasesSurvive() {
    const QString folder = NewFolder(QStringLiteral("app"));
    QVERIFY(!folder.isEmpty());
    QList<QByteArray> lines = ThirteenLines();
    lines[3] = QByteArray("d4").repeated(20000);     // 40,000 characters
    lines[12] = QByteArray("r8m8").repeated(50000);  // 200,000
    QVERIFY(WriteBytes(folder + QStringLiteral("/begin.ini"), CrLfLines(lines)));

    AppRig rig(folder);
    rig.Start();
    QCOMPARE(rig.editor().phraseBox(0)->text().size(), 40000);
    QCOMPARE(rig.editor().phraseBox(9)->text().size(), 200000);
    const QString typed = QStringLiteral("s16").repeated(15000);
    rig.editor().phraseBox(4)->setText(typed);
    QCOMPARE(rig.editor().phraseBox(4)->text(), typed);
    rig.End();
    QCOMPARE(rig.messages.texts(), QStringList());

    lines[7] = typed.toLatin1();
    QCOMPARE(SettingsLines(rig), lines);
}

void SettingsInWindowsTest::twoInstances_data() {
    QTest::addColumn<int>("phraseA");
    QTest::addColumn<int>("phraseB");
    QTest::newRow("different phrases") << 0 << 1;
    QTest::newRow("the same phrase") << 5 << 5;
}

// A and B start on one folder, A edits one phrase and B another (or the same),
// A stops, then B. B keeps A's edit; where both edited one phrase, B's stop
// wins and says so once the file is saved.
void SettingsInWindowsTest::twoInstances() {
    QFETCH(int, phraseA);
    QFETCH(int, phraseB);
    const QString folder = NewFolder(QStringLiteral("app"));
    QVERIFY(!folder.isEmpty());
    QVERIFY(WriteBytes(folder + QStringLiteral("/begin.ini"), CrLfLines(ThirteenLines())));

    AppRig a(folder);
    a.Start();
    AppRig b(folder);
    b.Start();
    QTest::keyClicks(a.editor().phraseBox(phraseA), QStringLiteral(" by A"));
    QTest::keyClicks(b.editor().phraseBox(phraseB), QStringLiteral(" by B"));
    // A's convert takes its P box into the value that is saved.
    a.form1->text2()->setText(QStringLiteral("150"));
    a.Convert();

    a.End();
    QCOMPARE(a.messages.texts(), QStringList());
    QList<QByteArray> saved;
    b.messages.onShow = [&](const QString&) { saved = SettingsLines(b); };
    b.End();

    QList<QByteArray> expected = ThirteenLines();
    expected[1] = "150";
    expected[3 + phraseA] += " by A";
    if (phraseB == phraseA) {
        expected[3 + phraseB] = "phrase " + QByteArray::number(phraseB) + " by B";
        QCOMPARE(b.messages.shown.size(), 1);
        QVERIFY2(b.messages.shown[0].text.contains(QStringLiteral("フレーズ%1").arg(phraseB + 1)) &&
                     b.messages.shown[0].text.contains(QStringLiteral("上書き")),
                 qPrintable(b.messages.shown[0].text));
        QCOMPARE(saved, expected);
    } else {
        expected[3 + phraseB] += " by B";
        QCOMPARE(b.messages.texts(), QStringList());
    }
    QCOMPARE(SettingsLines(b), expected);
}

void SettingsInWindowsTest::folderTheFileCannotHold_data() {
    QTest::addColumn<QString>("under");
    QTest::newRow("a character CP932 lacks") << QString::fromUtf8("café/app");
    QTest::newRow("a line feed") << QStringLiteral("two\nlines/app");
}

// The first run saves without a word and leaves the first line empty; every later
// run finds the bundled player there and plays it, and no setting moves.
void SettingsInWindowsTest::folderTheFileCannotHold() {
    QFETCH(QString, under);
    const QString folder = NewFolder(under);
    QVERIFY(!folder.isEmpty());

    for (int run = 0; run < 2; ++run) {
        AppRig rig(folder);
        rig.Start();
        QCOMPARE(rig.settings.PlayerPath, AppFile(folder, u"\\ORFA.EXE"));
        QCOMPARE(rig.form1->text2()->text(), QStringLiteral("120"));
        rig.form1->Image1_MouseUp(4, 1);
        rig.Convert();
        QCOMPARE(rig.messages.texts(), QStringList());
        QCOMPARE(rig.player.launches,
                 QStringList{AppFile(folder, u"\\ORFA.EXE") + u' ' + rig.playFile()});
        rig.editor().phraseBox(9)->setText(QStringLiteral("run %1").arg(run));
        rig.End();
        QCOMPARE(rig.messages.texts(), QStringList());

        QList<QByteArray> expected{"", "120", ""};
        for (int i = 0; i < Module1::kPhraseCount; ++i) {
            expected.append(QByteArray());
        }
        expected[12] = "run " + QByteArray::number(run);
        QCOMPARE(SettingsLines(rig), expected);
    }
}

}  // namespace ob::bad

QTEST_MAIN(ob::bad::SettingsInWindowsTest)
#include "tst_settings_in_windows.moc"
