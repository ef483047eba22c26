// The installed application as a user meets it: `cmake --install` into a fresh
// prefix, the program started from its desktop entry on a private X server, and
// every step taken with the pointer and the keyboard through xdotool. What the
// user would see or get is checked from outside: the windows on the screen, the
// clipboard, the play file, the saved document and the settings file.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/installed_build.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/sound_devices.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

using ob::test::CrLfLines;
using ob::test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 15000;

// More places in the editor's client area.
QPoint ToolbarButtonPoint(int k) {
    return {7 + 23 * k + 11, 20 + 2 + 11};
}
constexpr int kOpenKey = 0;
constexpr int kSaveKey = 1;
const QPoint kPhraseBox0{182 + 21, 2 + 9};

QByteArray Cp932(const QString& text) {
    QStringEncoder encoder("Shift_JIS");
    return encoder.encode(text);
}

// The thirteen lines of begin.ini: player, P number, font size, ten phrases.
QByteArray SettingsBytes(const QString& player, const QByteArray& pValue,
                         const QByteArray& firstPhrase) {
    QList<QByteArray> lines{player.toLocal8Bit(), pValue, QByteArray(), firstPhrase};
    while (lines.size() < 13) {
        lines.append(QByteArray());
    }
    return CrLfLines(lines);
}

}  // namespace

class EndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void melodyPlaysThenEditorSavesOpensAndMonitors_data();
    void melodyPlaysThenEditorSavesOpensAndMonitors();
    void scoreWindowMenuEndsTheRun_data();
    void scoreWindowMenuEndsTheRun();

  private:
    void AddDesktopRows();
    // Installs the built programs into a fresh prefix and starts the program its
    // desktop entry names, in a working folder of its own.
    void InstallAndStart();
    // InstallAndStart, then the first window the user sees.
    void StartAtScoreWindow(std::uint32_t* score);
    std::uint32_t WaitForWindow(QStringView name);
    // A window of the application that is none of `known`: a dialog or a menu.
    std::optional<std::uint32_t> WaitForOtherWindow(const QList<std::uint32_t>& known,
                                                    QSize atLeast);
    bool ClickIn(std::uint32_t window, int clientHeight, QPoint client, int button = 1) const {
        return m_desktop->ClickInClient(window, clientHeight, client, button);
    }
    // Waits for one player window and notes its process.
    bool WaitForPlayer(qint64* pid);
    bool WaitForNoPlayer();
    // Answers a file dialog by typing a full path into its name field.
    bool AnswerFileDialog(const QList<std::uint32_t>& known, const QString& path);

    TwoDesktops m_servers;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<QTemporaryDir> m_work;
    QString m_appFolder;
    QString m_program;
    QString m_home;
    std::unique_ptr<QProcess> m_app;
    std::vector<qint64> m_players;
};

void EndToEndTest::initTestCase() {
    const QString missing = MissingTool({"xdotool", "xwininfo", "xclip", "Xvfb"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    QString error;
    QVERIFY2(m_servers.Start(&error), qPrintable(error));
}

void EndToEndTest::AddDesktopRows() {
    QTest::addColumn<bool>("managed");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void EndToEndTest::init() {
    QFETCH(bool, managed);
    m_desktop = m_servers.Open(managed);
    m_work.emplace();
    QVERIFY(m_work->isValid());
    m_players.clear();
}

void EndToEndTest::cleanup() {
    EndApplicationAndPlayers(m_app, m_work ? m_work->path() : QString(), m_desktop.get(),
                             m_appFolder, QList<qint64>(m_players.begin(), m_players.end()));
    m_work.reset();
}

void EndToEndTest::InstallAndStart() {
    const QString prefix = m_work->filePath(QStringLiteral("prefix"));
    QString error;
    const std::optional<InstalledBuild> installed = InstallBuild(prefix, &error);
    QVERIFY2(installed, qPrintable(error));

    // Started the way a desktop starts it: from the entry's Exec line.
    const QString entryPath = prefix + QStringLiteral("/share/applications/orfa-beginner.desktop");
    const QStringList command = DesktopEntryCommand(entryPath, &error);
    QVERIFY2(!command.isEmpty(), qPrintable(error));
    // The files a file manager hands over follow the program.
    QCOMPARE(command.mid(1), QStringList{QStringLiteral("%F")});
    const QString exec = command.first();
    const QFileInfo program(exec);
    QVERIFY2(program.isExecutable(), qPrintable(exec));
    QVERIFY(program.absoluteFilePath().startsWith(prefix + u'/'));
    QCOMPARE(installed->program, program.canonicalFilePath());
    m_program = installed->program;
    m_appFolder = installed->appFolder;
    QVERIFY(QFileInfo(m_appFolder + QStringLiteral("/ORFA.EXE")).isExecutable());
    for (const char* folder : {"onpu", "kyufu", "mark"}) {
        QVERIFY(QFileInfo(m_appFolder + u'/' + QLatin1String(folder)).isDir());
    }
    QVERIFY(QFileInfo::exists(
        prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/orfa-beginner.png")));
    // A fresh application folder: no settings, no play file.
    QVERIFY(!QFileInfo::exists(m_appFolder + QStringLiteral("/begin.ini")));
    QVERIFY(!QFileInfo::exists(m_appFolder + QStringLiteral("/tyoi.txt")));

    m_home = m_work->filePath(QStringLiteral("home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QVERIFY2(SetUpFreshUser(&environment, m_work->path(), m_desktop->display(), &error),
             qPrintable(error));
    // The player the application starts inherits this: ALSA's null device is on
    // every machine, so the player plays without a sound card.
    QVERIFY(ob::test::UseAlsaOnlySound(&environment, m_work->path(), "type null"));
    m_app = StartInHome(exec, environment, m_work->path(), &error);
    QVERIFY2(m_app, qPrintable(error));
}

void EndToEndTest::StartAtScoreWindow(std::uint32_t* score) {
    InstallAndStart();
    if (QTest::currentTestFailed()) {
        return;
    }
    *score = WaitForWindow(kScoreCaption);
    QVERIFY2(*score != 0, "the score window did not appear");
}

std::uint32_t EndToEndTest::WaitForWindow(QStringView name) {
    return e2e::WaitForOneWindow(*m_desktop, *m_app, name.toString(), kStartTimeoutMs);
}

std::optional<std::uint32_t> EndToEndTest::WaitForOtherWindow(const QList<std::uint32_t>& known,
                                                              QSize atLeast) {
    std::optional<std::uint32_t> other;
    WaitFor(
        [&] {
            for (const std::uint32_t window :
                 m_desktop->visibleWindowsOfProcess(m_app->processId())) {
                if (known.contains(window)) {
                    continue;
                }
                const std::optional<QRect> rect = m_desktop->geometry(window);
                if (rect && rect->width() >= atLeast.width() &&
                    rect->height() >= atLeast.height()) {
                    other = window;
                    return true;
                }
            }
            return false;
        },
        kStepTimeoutMs);
    return other;
}

bool EndToEndTest::WaitForPlayer(qint64* pid) {
    QList<std::uint32_t> players;
    const bool one = WaitFor(
        [&] {
            players = m_desktop->visibleWindowsOfClass(kPlayerClass);
            return players.size() == 1;
        },
        kStartTimeoutMs);
    if (!one) {
        return false;
    }
    *pid = m_desktop->pid(players.first());
    m_players.push_back(*pid);
    return true;
}

bool EndToEndTest::WaitForNoPlayer() {
    return WaitFor([&] { return m_desktop->visibleWindowsOfClass(kPlayerClass).isEmpty(); },
                   kStepTimeoutMs);
}

bool EndToEndTest::AnswerFileDialog(const QList<std::uint32_t>& known, const QString& path) {
    const std::optional<std::uint32_t> dialog = WaitForOtherWindow(known, QSize(300, 200));
    if (!dialog) {
        qWarning("no file dialog appeared");
        return false;
    }
    // The dialog opens with the focus in its file name field.
    if (!m_desktop->Focus(*dialog) || !m_desktop->Type(path) || !m_desktop->Key("Return")) {
        return false;
    }
    return WaitFor([&] { return !m_desktop->isVisible(*dialog); }, kStepTimeoutMs);
}

void EndToEndTest::melodyPlaysThenEditorSavesOpensAndMonitors_data() {
    AddDesktopRows();
}

void EndToEndTest::melodyPlaysThenEditorSavesOpensAndMonitors() {
    std::uint32_t score = 0;
    StartAtScoreWindow(&score);
    if (QTest::currentTestFailed()) {
        return;
    }
    auto click = [&](QPoint client, int button = 1) {
        return ClickIn(score, kScoreClientHeight, client, button);
    };

    // F sharp in the key signature: line 7 and its pitch class.
    QVERIFY(click(KeySignaturePoint(7)));
    // Column 0: a quarter note on middle C (line 4); column 1: F, sharpened by the
    // key; column 2: a quarter rest (right button).
    QVERIFY(click(CellPoint(0, 4)));
    QVERIFY(click(CellPoint(1, 7)));
    QVERIFY(click(CellPoint(2, 10), 3));
    // A sharp mark in column 3 on line 5, which raises the note beside it.
    QVERIFY(click(kSharpOption));
    QVERIFY(click(CellPoint(3, 5)));
    // Eighths from here: a note beside the mark, a chord of two, an octave up.
    QVERIFY(click(LengthOptionPoint(6)));
    QVERIFY(click(CellPoint(4, 5)));
    QVERIFY(click(CellPoint(5, 4)));
    QVERIFY(click(CellPoint(5, 8)));
    QVERIFY(click(CellPoint(6, 11)));
    // The previous bar ended on middle C.
    QVERIFY(click(PreviousNotePoint(4)));
    QVERIFY(click(kConvertButton));

    const QString& mml = kMelodyMml;
    const QString playFile = m_appFolder + QStringLiteral("/tyoi.txt");
    const QByteArray expectedPlayFile = CrLfLines({"P120", Cp932(mml)});
    QVERIFY2(WaitFor([&] { return ReadBytes(playFile) == expectedPlayFile; }, kStepTimeoutMs),
             ReadBytes(playFile).toHex(' ').constData());
    qint64 player = 0;
    QVERIFY2(WaitForPlayer(&player), "no player window appeared");
    // The bundled player, on the play file of the application folder.
    const QString installedPlayer =
        QFileInfo(m_appFolder + QStringLiteral("/ORFA.EXE")).canonicalFilePath();
    QVERIFY(ProcessRunsProgram(player, installedPlayer));
    QVERIFY(PlayerPlaysFile(*m_desktop, player, playFile));

    // The player opened over the window; the user brings it forward and copies.
    QVERIFY(m_desktop->Raise(score));
    std::optional<QString> clipboard;
    // A press can be lost while the window is still taking the focus back on a
    // loaded machine; copying again is harmless, so each poll presses once more.
    QVERIFY2(WaitFor(
                 [&] {
                     click(kCopyButton);
                     clipboard = m_desktop->clipboardText();
                     return clipboard == mml;
                 },
                 kStepTimeoutMs),
             qPrintable(clipboard.value_or(QStringLiteral("<no clipboard>"))));

    QVERIFY(click(kClearButton));
    QVERIFY2(WaitForNoPlayer(), "the clear button left the player open");
    QVERIFY(!ProcessRunsProgram(player, installedPlayer) ||
            WaitFor([&] { return !ProcessRunsProgram(player, installedPlayer); }, kStepTimeoutMs));
    // The MML text went with the notes.
    QVERIFY(WaitFor(
        [&] {
            click(kCopyButton);
            return m_desktop->clipboardText().value_or(QStringLiteral("x")).isEmpty();
        },
        kStepTimeoutMs));

    // To the editor.
    QVERIFY(click(kEditButton));
    const std::uint32_t editor = WaitForWindow(kEditorCaption);
    QVERIFY2(editor != 0, "the editor did not appear");
    QVERIFY(WaitFor([&] { return !m_desktop->isVisible(score); }, kStepTimeoutMs));
    auto clickEditor = [&](QPoint client) { return ClickIn(editor, kEditorClientHeight, client); };
    QVERIFY(m_desktop->Focus(editor));
    QVERIFY(clickEditor(kPhraseBox0));
    QVERIFY(m_desktop->Type(QStringLiteral("d4 r4")));
    QVERIFY(clickEditor(kEditorText));
    const QString typed = QStringLiteral("P150 d4 r4 m4 [d4 m4 s4]2 _4 <d2");
    QVERIFY(m_desktop->Type(typed));

    // Save: the document is untitled, so the save dialog asks for a name.
    const QString document = m_home + QStringLiteral("/song.mus");
    QVERIFY(clickEditor(ToolbarButtonPoint(kSaveKey)));
    QVERIFY(AnswerFileDialog({score, editor}, document));
    const QByteArray expectedDocument = typed.toLatin1() + "\r\n";
    QVERIFY2(WaitFor([&] { return ReadBytes(document) == expectedDocument; }, kStepTimeoutMs),
             ReadBytes(document).constData());
    const QString songCaption = QStringLiteral("曲名　■ song ■");
    QVERIFY(WaitFor([&] { return m_desktop->name(editor) == songCaption; }, kStepTimeoutMs));

    // Open it again: every line comes back with its line end.
    QVERIFY(clickEditor(ToolbarButtonPoint(kOpenKey)));
    QVERIFY(AnswerFileDialog({score, editor}, document));
    QVERIFY(m_desktop->Focus(editor));
    // The keys go to the editor text only once the window has its focus back
    // from the dialog; until the copy shows, click into the text and copy again.
    QVERIFY2(WaitFor(
                 [&] {
                     clickEditor(kEditorText);
                     m_desktop->Key("ctrl+a ctrl+c");
                     clipboard = m_desktop->clipboardText();
                     return clipboard == typed + u'\n';
                 },
                 kStepTimeoutMs),
             qPrintable(clipboard.value_or(QStringLiteral("<no clipboard>"))));
    QCOMPARE(m_desktop->name(editor), songCaption);

    // The monitor plays the whole text when nothing is selected.
    QVERIFY(m_desktop->Key("ctrl+End"));
    QVERIFY(clickEditor(kMonitorButton));
    const QByteArray expectedMonitorFile = typed.toLatin1() + "\r\n\r\n";
    QVERIFY2(WaitFor([&] { return ReadBytes(playFile) == expectedMonitorFile; }, kStepTimeoutMs),
             ReadBytes(playFile).constData());
    QVERIFY2(WaitForPlayer(&player), "the monitor started no player");

    // The editor's close box ends the run: the settings are written and the
    // player is closed.
    QVERIFY(m_desktop->SendDeleteWindow(editor));
    QVERIFY2(m_app->waitForFinished(kStepTimeoutMs), "the application did not end");
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(WaitForNoPlayer(), "the player outlived the application");
    // A fresh folder had no font size; the P number is the one last played.
    QCOMPARE(ReadBytes(m_appFolder + QStringLiteral("/begin.ini")),
             SettingsBytes(m_appFolder + QStringLiteral("/ORFA.EXE"), "120", "d4 r4"));
}

void EndToEndTest::scoreWindowMenuEndsTheRun_data() {
    AddDesktopRows();
}

void EndToEndTest::scoreWindowMenuEndsTheRun() {
    std::uint32_t score = 0;
    StartAtScoreWindow(&score);
    if (QTest::currentTestFailed()) {
        return;
    }
    auto click = [&](QPoint client, int button = 1) {
        return ClickIn(score, kScoreClientHeight, client, button);
    };

    // Convert before a previous-note line is chosen: the real message box says so,
    // and nothing is written.
    QVERIFY(click(CellPoint(0, 4)));
    QVERIFY(click(kConvertButton));
    const std::optional<std::uint32_t> message = WaitForOtherWindow({score}, QSize(100, 50));
    QVERIFY2(message, "no message box appeared");
    QCOMPARE(m_desktop->name(*message), kMessageTitle.toString());
    QVERIFY(m_desktop->Focus(*message));
    QVERIFY(m_desktop->Key("Return"));
    QVERIFY(WaitFor([&] { return !m_desktop->isVisible(*message); }, kStepTimeoutMs));
    const QString playFile = m_appFolder + QStringLiteral("/tyoi.txt");
    QVERIFY(!QFileInfo::exists(playFile));

    // Bass clef, the drum set and P 80 typed into the box.
    QVERIFY(click(kClefButton));
    QVERIFY(click(kInstrumentButton));
    QVERIFY(click(kPBox));
    QVERIFY(m_desktop->Focus(score));
    QVERIFY(m_desktop->Key("ctrl+a BackSpace"));
    QVERIFY(m_desktop->Type(QStringLiteral("80")));
    QVERIFY(click(PreviousNotePoint(4)));
    QVERIFY(click(kConvertButton));
    const QByteArray expectedPlayFile =
        CrLfLines({"@Z P80 #Z0", ">>" + Cp932(QStringLiteral("┃m4   ┃   ┃   ┃   ┃"))});
    QVERIFY2(WaitFor([&] { return ReadBytes(playFile) == expectedPlayFile; }, kStepTimeoutMs),
             ReadBytes(playFile).toHex(' ').constData());
    qint64 player = 0;
    QVERIFY2(WaitForPlayer(&player), "no player window appeared");

    // メニュー, then its last item 終了.
    QVERIFY(m_desktop->Raise(score));
    const std::optional<QRect> rect = m_desktop->geometry(score);
    QVERIFY(rect);
    const int menuBarHeight = rect->height() - kScoreClientHeight;
    QVERIFY(menuBarHeight > 0);
    QVERIFY(m_desktop->Click(rect->topLeft() + QPoint(20, menuBarHeight / 2)));
    QVERIFY2(WaitForOtherWindow({score}, QSize(20, 20)), "the menu did not open");
    QVERIFY(m_desktop->Key("Up"));
    QVERIFY(m_desktop->Key("Return"));
    // The grid was never saved: the stop asks about it first, and いいえ lets it go.
    QVERIFY2(AnswerNo(*m_desktop, *m_app, kStepTimeoutMs), "the unsaved grid was not asked about");
    QVERIFY2(m_app->waitForFinished(kStepTimeoutMs), "the application did not end");
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(WaitForNoPlayer(), "the player outlived the application");
    QCOMPARE(ReadBytes(m_appFolder + QStringLiteral("/begin.ini")),
             SettingsBytes(m_appFolder + QStringLiteral("/ORFA.EXE"), "80", ""));
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::EndToEndTest)
#include "tst_end_to_end.moc"
