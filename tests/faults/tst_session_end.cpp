// The end of a session without the window's own stop, run on the real windows
// with scripted dialogs: the stop of a signal, the session manager's request to
// save with and without interaction, and the offer at the next start.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "app/session_end.h"
#include "common/ansi_text_file.h"
#include "score/score_file.h"
#include "tests/support/processes.h"
#include "tests/support/services_harness.h"
#include "tests/support/strange_places.h"
#include "tests/support/test_files.h"
#include "ui/score/score_window.h"
#include "ui/text/recovery_file.h"
#include "ui/text/text_window.h"

namespace ob {

using namespace Qt::StringLiterals;
using test::EditorHarness;
using test::FreeForAnotherProcess;
using test::HoldLockElsewhere;
using test::ReadBytes;
using test::ServicesHarness;
using test::WriteBytes;

class TestSessionEnd : public QObject {
    Q_OBJECT

  private slots:
    // Makes the folder and the services but no window. Start() does that, so a test can put a
    // recovery file in place first.
    void init();
    void cleanup();

    void stopKeepsChangedTextAndSavesSettings_data();
    void stopKeepsChangedTextAndSavesSettings();
    void stopOfTheEditorAlone();
    void commitWithInteractionAsks_data();
    void commitWithInteractionAsks();
    void commitWithoutInteractionKeepsTextWhileTheRunGoesOn();
    void offerAtTheNextStart_data();
    void offerAtTheNextStart();
    void restoredTextStaysKeptUntilSettled_data();
    void restoredTextStaysKeptUntilSettled();
    void unansweredQuestionKeepsTheFile_data();
    void unansweredQuestionKeepsTheFile();
    void everyKeptTextIsOfferedInTurn();
    void twoRunsEndedTogetherKeepBoth();
    void unwritableDataFolderKeepsInTheFallback();
    void unsavedGridIsKeptAndOfferedBack_data();
    void unsavedGridIsKeptAndOfferedBack();
    void damagedRecoveryFileIsReportedOnce_data();
    void damagedRecoveryFileIsReportedOnce();
    void keptFilesOfALiveRunAreNotOffered_data();
    void keptFilesOfALiveRunAreNotOffered();
    void lockFilesOfEndedRunsAreCleaned_data();
    void lockFilesOfEndedRunsAreCleaned();
    void restoreTakesTheFileOverAndHoldsIt_data();
    void restoreTakesTheFileOverAndHoldsIt();

  private:
    void Start();
    Form3& editor() { return m_form1->textWindow(); }
    void ChangeEditorText(const QString& text);
    QList<QByteArray> settingsLines() const {
        return SplitAnsiLines(ReadBytes(m_h->file("begin.ini")));
    }
    RecoveryFolders folders() const { return {m_h->file("data"), m_h->file("fallback")}; }
    // The text file of the one run kept in the folders; empty when there is none.
    QString keptTextPath() const {
        const QList<KeptRun> runs = FindKeptRuns(folders());
        return runs.size() == 1 ? runs[0].textPath : QString();
    }
    // A text kept by an earlier run, as it left it.
    QString WriteKeptText(const UnsavedText& unsaved, const QString& run = QStringLiteral("-1-1")) {
        const QString path = folders().data + u'/' + KeptTextName(run);
        [&] {
            const FileResult written = WriteRecoveryFile(path, unsaved);
            QVERIFY2(written.ok(), qPrintable(written.error));
        }();
        return path;
    }

    // A grid with one note placed, kept at `path` as an earlier run left it.
    ScoreContent WriteKeptScore(const QString& path) {
        Form1 form1(m_h->services);
        form1.Image1_MouseUp(4, 1);
        const ScoreContent content = form1.editor().content();
        const FileResult written = WriteScoreFile(path, content);
        [&] { QVERIFY2(written.ok(), qPrintable(written.error)); }();
        return content;
    }

    // Whether `path` is a kept file under a run name of this process.
    static bool OfThisProcess(const QString& path) {
        const QRegularExpression own(
            QStringLiteral("^unsaved-(text|score)-%1-\\d+-\\d+\\.(json|obscore)$")
                .arg(QCoreApplication::applicationPid()));
        return own.match(QFileInfo(path).fileName()).hasMatch();
    }

    static bool SetModified(const QString& path, const QDateTime& time) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(time, QFileDevice::FileModificationTime);
    }

    // The harness must outlive the other two: Form1 is built on its services, and SessionEnd on
    // Form1 and the services.
    std::unique_ptr<ServicesHarness> m_h;
    std::unique_ptr<Form1> m_form1;
    std::unique_ptr<SessionEnd> m_session;
};

void TestSessionEnd::init() {
    m_h = std::make_unique<ServicesHarness>(EditorHarness());
    QVERIFY(m_h->dir.isValid());
}

void TestSessionEnd::cleanup() {
    // The reverse of the order in which they were made, so nothing is destroyed while something
    // built on it is still there.
    m_session.reset();
    m_form1.reset();
    m_h.reset();
}

void TestSessionEnd::Start() {
    m_form1 = std::make_unique<Form1>(m_h->services);
    m_form1->show();
    m_session = std::make_unique<SessionEnd>(*m_form1, m_h->services, folders());
}

void TestSessionEnd::ChangeEditorText(const QString& text) {
    editor().editorText()->setPlainText(text);
    QCOMPARE(editor().textChanged(), 1);
}

void TestSessionEnd::stopKeepsChangedTextAndSavesSettings_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("changed");
    QTest::newRow("changed, untitled") << false << true;
    QTest::newRow("changed, named") << true << true;
    QTest::newRow("unchanged") << true << false;
}

void TestSessionEnd::stopKeepsChangedTextAndSavesSettings() {
    QFETCH(bool, named);
    QFETCH(bool, changed);
    Start();
    editor().phraseBox(0)->setText(QStringLiteral("cde"));
    const QString document = m_h->file("kaeru.mus");
    if (named) {
        ChangeEditorText(QStringLiteral("old"));
        m_h->files.saveAnswers.push_back(document);
        editor().Toolbar1_ButtonClick(QStringLiteral("上書き保存"));
        QCOMPARE(editor().textChanged(), 0);
    }
    if (changed) {
        ChangeEditorText(QStringLiteral("t120\ncdefg"));
    }
    const QString caption = editor().windowTitle();

    m_session->Stop();

    QVERIFY(!m_form1->isLoaded());
    QCOMPARE(m_h->registry.loadedCount(), 0);
    QVERIFY(m_h->messages.shown.empty());
    QCOMPARE(settingsLines().value(3), QByteArray("cde"));
    if (!changed) {
        QVERIFY(FindKeptRuns(folders()).isEmpty());
        return;
    }
    const RecoveryReadResult kept = ReadRecoveryFile(keptTextPath());
    QCOMPARE(kept.status, RecoveryReadStatus::Read);
    QCOMPARE(kept.unsaved.text, QStringLiteral("t120\ncdefg"));
    QCOMPARE(kept.unsaved.documentPath, named ? document : QString());
    QCOMPARE(kept.unsaved.caption, caption);
    // The document itself is never written without the user.
    if (named) {
        QCOMPARE(ReadBytes(document), QByteArray("old\r\n"));
    }
    // The ordinary end afterwards leaves the kept text for the next start.
    m_session.reset();
    QCOMPARE(FindKeptRuns(folders()).size(), 1);
}

// After a Cancel in the stop's question only the editor is left; the signal ends it too.
void TestSessionEnd::stopOfTheEditorAlone() {
    Start();
    ChangeEditorText(QStringLiteral("abc"));
    m_h->messages.answers.push_back(MsgAnswer::Cancel);
    m_form1->Unload();
    QVERIFY(!m_form1->isLoaded());
    QVERIFY(editor().isLoaded());
    m_session->Stop();
    QCOMPARE(m_h->registry.loadedCount(), 0);
    QCOMPARE(ReadRecoveryFile(keptTextPath()).unsaved.text, QStringLiteral("abc"));
}

// goesOn is what CommitData() must return: true lets the logout proceed. Yes with a cancelled save
// dialog counts like Cancel, since the text is then neither saved nor given up.
void TestSessionEnd::commitWithInteractionAsks_data() {
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("saveDialogAnswered");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("Cancel") << MsgAnswer::Cancel << false << false;
    QTest::newRow("No") << MsgAnswer::No << false << true;
    QTest::newRow("Yes, saved") << MsgAnswer::Yes << true << true;
    QTest::newRow("Yes, save dialog cancelled") << MsgAnswer::Yes << false << false;
}

void TestSessionEnd::commitWithInteractionAsks() {
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, saveDialogAnswered);
    QFETCH(bool, goesOn);
    Start();
    editor().phraseBox(2)->setText(QStringLiteral("efg"));
    ChangeEditorText(QStringLiteral("abc"));
    m_h->messages.answers.push_back(answer);
    const QString document = m_h->file("saved.mus");
    m_h->files.saveAnswers.push_back(saveDialogAnswered ? std::optional<QString>(document)
                                                        : std::nullopt);

    QCOMPARE(m_session->CommitData(true), goesOn);

    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].text, kSaveChangesQuestion.toString());
    // The run goes on either way: the session manager ends it, or the logout is cancelled.
    QVERIFY(m_form1->isLoaded());
    QVERIFY(editor().isLoaded());
    QCOMPARE(editor().textChanged(), goesOn ? 0 : 1);
    QCOMPARE(QFileInfo::exists(document), saveDialogAnswered);
    QVERIFY(FindKeptRuns(folders()).isEmpty());
    QCOMPARE(settingsLines().value(5), goesOn ? QByteArray("efg") : QByteArray());
}

void TestSessionEnd::commitWithoutInteractionKeepsTextWhileTheRunGoesOn() {
    Start();
    editor().phraseBox(0)->setText(QStringLiteral("cde"));
    ChangeEditorText(QStringLiteral("abc"));
    QVERIFY(m_session->CommitData(false));
    QVERIFY(m_h->messages.shown.empty());
    QVERIFY(m_form1->isLoaded());
    QCOMPARE(editor().textChanged(), 1);
    QCOMPARE(settingsLines().value(3), QByteArray("cde"));
    QCOMPARE(ReadRecoveryFile(keptTextPath()).unsaved.text, QStringLiteral("abc"));

    // The logout did not happen: the user ends the run, answers the question, and
    // nothing is offered at the next start.
    m_h->messages.answers.push_back(MsgAnswer::No);
    QVERIFY(m_form1->Unload());
    m_session.reset();
    QVERIFY(FindKeptRuns(folders()).isEmpty());
}

void TestSessionEnd::offerAtTheNextStart_data() {
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("fileStays");
    // A restored text stays kept until it is saved, let go or kept anew.
    QTest::newRow("Yes") << MsgAnswer::Yes << true;
    QTest::newRow("No") << MsgAnswer::No << false;
    // Escape or the box's close button: no answer, nothing lost.
    QTest::newRow("closed") << MsgAnswer::Cancel << true;
}

void TestSessionEnd::offerAtTheNextStart() {
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, fileStays);
    const UnsavedText kept{QStringLiteral("t120\n♪\U0001F3B5 c4\n"), m_h->file("曲/かえる.mus"),
                           QStringLiteral("曲名　■ かえる ■")};
    const QString path = WriteKeptText(kept);
    Start();
    m_h->messages.answers.push_back(answer);
    m_session->OfferRecovery();

    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].text,
             QStringLiteral("前回保存されなかったテキストがあります。復元しますか？"));
    QCOMPARE(m_h->messages.shown[0].buttons, MsgButtons::YesNoCancel);
    // はい takes the file over under this run's name.
    QCOMPARE(QFileInfo::exists(path), answer == MsgAnswer::Cancel);
    QCOMPARE(ReadRecoveryFile(keptTextPath()).unsaved == kept, fileStays);
    Form3& editor = this->editor();
    if (answer == MsgAnswer::Yes) {
        QCOMPARE(editor.editorText()->toPlainText(), kept.text);
        QCOMPARE(editor.documentPath(), kept.documentPath);
        QCOMPARE(editor.windowTitle(), kept.caption);
        QCOMPARE(editor.textChanged(), 1);
        QVERIFY(editor.isVisible());
        QVERIFY(!m_form1->isVisible());
        // Nothing to undo back to an empty editor.
        QVERIFY(!editor.editorText()->document()->isUndoAvailable());
    } else {
        QCOMPARE(editor.editorText()->toPlainText(), QString());
        QCOMPARE(editor.documentPath(), QString());
        QCOMPARE(editor.windowTitle(), QStringLiteral("新規作成"));
        QCOMPARE(editor.textChanged(), 0);
        QVERIFY(m_form1->isVisible());
    }
}

void TestSessionEnd::restoredTextStaysKeptUntilSettled_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("fileStays");
    QTest::addColumn<QString>("keptText");  // offered at the start after, empty for nothing
    QTest::newRow("killed") << "kill" << true << "abc";
    QTest::newRow("saved, then killed") << "save" << false << "";
    // Kept anew in the file it was taken over into.
    QTest::newRow("signal: kept anew") << "signal" << true << "abc typed";
    QTest::newRow("end, save question No") << "end" << false << "";
}

// Yes restores the text and leaves its file: a run killed afterwards still has it
// offered. The file goes once the text is saved, let go, or kept anew.
void TestSessionEnd::restoredTextStaysKeptUntilSettled() {
    QFETCH(QString, then);
    QFETCH(bool, fileStays);
    QFETCH(QString, keptText);
    const QString path =
        WriteKeptText({QStringLiteral("abc"), QString(), QStringLiteral("新規作成")});
    Start();
    m_h->messages.answers.push_back(MsgAnswer::Yes);
    m_session->OfferRecovery();
    QCOMPARE(editor().editorText()->toPlainText(), QStringLiteral("abc"));
    const QString taken = keptTextPath();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY2(OfThisProcess(taken), qPrintable(taken));

    if (then == QStringLiteral("save")) {
        m_h->files.saveAnswers.push_back(m_h->file("abc.mus"));
        editor().Toolbar1_ButtonClick(QStringLiteral("上書き保存"));
        QCOMPARE(editor().textChanged(), 0);
        QVERIFY(QFileInfo::exists(taken));  // until the run's end finds it saved
        m_session->Stop();
    } else if (then == QStringLiteral("signal")) {
        ChangeEditorText(QStringLiteral("abc typed"));
        m_session->Stop();
    } else if (then == QStringLiteral("end")) {
        m_h->messages.answers.push_back(MsgAnswer::No);
        QVERIFY(m_form1->Unload());
        QVERIFY(!editor().isLoaded());
        m_session.reset();
    }
    // A kill runs nothing more: the files are as they are now.
    QCOMPARE(QFileInfo::exists(taken), fileStays);
    const QList<KeptRun> runs = FindKeptRuns(folders());
    if (keptText.isEmpty()) {
        QVERIFY(runs.isEmpty());
        return;
    }
    QCOMPARE(runs.size(), 1);
    QCOMPARE(ReadRecoveryFile(runs[0].textPath).unsaved.text, keptText);
}

void TestSessionEnd::unansweredQuestionKeepsTheFile_data() {
    QTest::addColumn<bool>("signal");  // a signal while the question is open, else a close
    QTest::newRow("closed") << false;
    QTest::newRow("signal while asking") << true;
}

void TestSessionEnd::unansweredQuestionKeepsTheFile() {
    QFETCH(bool, signal);
    const QString first = WriteKeptText({QStringLiteral("one"), QString(), QString()}, "-1-1");
    const QString second = WriteKeptText({QStringLiteral("two"), QString(), QString()}, "-2-2");
    QVERIFY(SetModified(second, QDateTime::currentDateTime().addSecs(5)));
    Start();
    if (signal) {
        // The stop of a signal runs while the box waits for its answer.
        m_h->messages.onShow = [this](const QString&) { m_session->Stop(); };
    }
    m_h->messages.answers = {MsgAnswer::Cancel, MsgAnswer::Cancel};
    m_session->OfferRecovery();
    // One question for each kept text, but none after the signal.
    QCOMPARE(m_h->messages.shown.size(), signal ? 1 : 2);
    QVERIFY(QFileInfo::exists(first));
    QVERIFY(QFileInfo::exists(second));
    QCOMPARE(FindKeptRuns(folders()).size(), 2);
}

void TestSessionEnd::everyKeptTextIsOfferedInTurn() {
    const QString older = WriteKeptText({QStringLiteral("older"), QString(), QString()}, "-7-1");
    const QString newer = WriteKeptText({QStringLiteral("newer"), QString(), QString()}, "-3-9");
    QVERIFY(SetModified(older, QDateTime::currentDateTime().addSecs(-60)));
    Start();
    // Yes to both: the second asks first about the first, which is let go.
    m_h->messages.answers = {MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::No};
    m_session->OfferRecovery();
    QCOMPARE(m_h->messages.texts(),
             (QStringList{kRecoveryQuestion.toString(), kRecoveryQuestion.toString(),
                          kSaveChangesQuestion.toString()}));
    QCOMPARE(editor().editorText()->toPlainText(), QStringLiteral("newer"));
    QVERIFY(!QFileInfo::exists(older));
    QVERIFY(!QFileInfo::exists(newer));
    QCOMPARE(ReadRecoveryFile(keptTextPath()).unsaved.text, QStringLiteral("newer"));
}

void TestSessionEnd::twoRunsEndedTogetherKeepBoth() {
    Start();
    ChangeEditorText(QStringLiteral("first run"));
    auto otherForm = std::make_unique<Form1>(m_h->services);
    auto other = std::make_unique<SessionEnd>(*otherForm, m_h->services, folders());
    otherForm->textWindow().editorText()->setPlainText(QStringLiteral("second run"));
    m_session->Stop();
    other->Stop();
    QStringList texts;
    for (const KeptRun& run : FindKeptRuns(folders())) {
        texts << ReadRecoveryFile(run.textPath).unsaved.text;
    }
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("first run"), QStringLiteral("second run")}));
    other.reset();
    otherForm.reset();
}

void TestSessionEnd::unwritableDataFolderKeepsInTheFallback() {
    // A file where the data folder should be.
    QVERIFY(WriteBytes(folders().data, "x"));
    Start();
    ChangeEditorText(QStringLiteral("abc"));
    m_form1->Image1_MouseUp(4, 1);
    m_session->Stop();
    const QList<KeptRun> runs = FindKeptRuns(folders());
    QCOMPARE(runs.size(), 1);
    QVERIFY2(runs[0].textPath.startsWith(folders().fallback), qPrintable(runs[0].textPath));
    QVERIFY2(runs[0].scorePath.startsWith(folders().fallback), qPrintable(runs[0].scorePath));
    QCOMPARE(ReadRecoveryFile(runs[0].textPath).unsaved.text, QStringLiteral("abc"));
    QCOMPARE(ReadBytes(folders().data), QByteArray("x"));
}

void TestSessionEnd::unsavedGridIsKeptAndOfferedBack_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<bool>("kept");
    QTest::newRow("notes placed") << "placed" << true;
    QTest::newRow("saved") << "saved" << false;
    QTest::newRow("cleared") << "cleared" << false;
    QTest::newRow("cleared, then undone") << "undone" << true;
    QTest::newRow("untouched") << "untouched" << false;
}

// A grid no score file keeps is kept at a signal beside the text, and the next
// start offers it back with a question of its own.
void TestSessionEnd::unsavedGridIsKeptAndOfferedBack() {
    QFETCH(QString, grid);
    QFETCH(bool, kept);
    Start();
    if (grid != QStringLiteral("untouched")) {
        m_form1->Image1_MouseUp(4, 1);
        m_form1->Image9_Click(3);
    }
    if (grid == QStringLiteral("saved")) {
        m_h->files.saveAnswers.push_back(m_h->file("song.obscore"));
        m_form1->Msave_Click();
    } else if (grid == QStringLiteral("cleared") || grid == QStringLiteral("undone")) {
        m_form1->Command2_Click();
    }
    if (grid == QStringLiteral("undone")) {
        m_form1->Mundo_Click();
    }
    const ScoreContent content = m_form1->editor().content();
    m_session->Stop();
    QVERIFY(m_h->messages.shown.isEmpty());
    const QList<KeptRun> runs = FindKeptRuns(folders());
    QCOMPARE(runs.size(), kept ? 1 : 0);
    if (!kept) {
        return;
    }
    QVERIFY(runs[0].textPath.isEmpty());
    const ScoreFileReadResult read = ReadScoreFile(runs[0].scorePath);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.content, content);

    // The next start.
    m_session.reset();
    m_form1.reset();
    Start();
    m_h->messages.answers.push_back(MsgAnswer::Yes);
    m_session->OfferRecovery();
    QCOMPARE(m_h->messages.texts(), QStringList{kKeptScoreQuestion.toString()});
    QCOMPARE(m_h->messages.shown[0].buttons, MsgButtons::YesNoCancel);
    QCOMPARE(m_form1->editor().content(), content);
    // Still saved nowhere: 終了 asks about it, and No lets the kept file go.
    QVERIFY(m_form1->editor().isContentChanged());
    QVERIFY(!QFileInfo::exists(runs[0].scorePath));
    const QList<KeptRun> taken = FindKeptRuns(folders());
    QCOMPARE(taken.size(), 1);
    QVERIFY2(OfThisProcess(taken[0].scorePath), qPrintable(taken[0].scorePath));
    QCOMPARE(ReadScoreFile(taken[0].scorePath).content, content);
    m_h->messages.answers.push_back(MsgAnswer::No);
    m_form1->Mend_Click();
    QVERIFY(!m_form1->isLoaded());
    QCOMPARE(m_h->messages.shown.last().text, kUnsavedScoreQuestion.toString());
    m_session.reset();
    QVERIFY(FindKeptRuns(folders()).isEmpty());
}

void TestSessionEnd::damagedRecoveryFileIsReportedOnce_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("score");
    QTest::newRow("cut short") << QByteArray(R"({"format":"orfa-beginner unsaved text 1","te)")
                               << false;
    QTest::newRow("binary") << QByteArray("\0\xff\x80\x01", 4) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("score, not one") << QByteArray("OBSCORE 9\n") << true;
}

// Reported, and moved to a name of its own: an earlier damaged file stays as it was.
void TestSessionEnd::damagedRecoveryFileIsReportedOnce() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, score);
    QVERIFY(QDir().mkpath(folders().data));
    const QString path =
        folders().data + u'/' + (score ? KeptScoreName(u"-5-5"_s) : KeptTextName(u"-5-5"_s));
    QVERIFY(WriteBytes(path, bytes));
    const QString earlier = path + QStringLiteral(".damaged");
    QVERIFY(WriteBytes(earlier, "an earlier one"));
    Start();
    m_session->OfferRecovery();
    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].buttons, MsgButtons::Ok);
    const QString aside = path + QStringLiteral(".damaged-2");
    QVERIFY2(m_h->messages.shown[0].text.contains(QFileInfo(aside).fileName()),
             qPrintable(m_h->messages.shown[0].text));
    QCOMPARE(editor().textChanged(), 0);
    QCOMPARE(ReadBytes(aside), bytes);
    QCOMPARE(ReadBytes(earlier), QByteArray("an earlier one"));
    QVERIFY(!QFileInfo::exists(path));

    // The next start has nothing to say.
    m_session->OfferRecovery();
    QCOMPARE(m_h->messages.shown.size(), 1);
}

void TestSessionEnd::keptFilesOfALiveRunAreNotOffered_data() {
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("score");
    QTest::addColumn<bool>("inFallback");
    QTest::newRow("text") << true << false << false;
    QTest::newRow("grid") << false << true << false;
    QTest::newRow("text and grid") << true << true << false;
    QTest::newRow("text in the fallback folder") << true << false << true;
}

// Another process still holds the lock of a run: this start neither asks about
// its files nor touches them. Once that process is killed, they are offered.
void TestSessionEnd::keptFilesOfALiveRunAreNotOffered() {
    QFETCH(bool, text);
    QFETCH(bool, score);
    QFETCH(bool, inFallback);
    const QString run = QStringLiteral("-4242-1-1");
    const QString folder = inFallback ? folders().fallback : folders().data;
    QVERIFY(QDir().mkpath(folder));
    const QString textPath = folder + u'/' + KeptTextName(run);
    const QString scorePath = folder + u'/' + KeptScoreName(run);
    if (text) {
        const FileResult written =
            WriteRecoveryFile(textPath, {QStringLiteral("live"), QString(), QString()});
        QVERIFY2(written.ok(), qPrintable(written.error));
    }
    const ScoreContent content = score ? WriteKeptScore(scorePath) : ScoreContent{};
    const QByteArray keptText = ReadBytes(textPath);
    const QByteArray keptScore = ReadBytes(scorePath);
    std::unique_ptr<QProcess> holder = HoldLockElsewhere(folder + u'/' + KeptLockName(run));
    QVERIFY2(holder, "no process holds the lock");

    QVERIFY(FindKeptRuns(folders()).isEmpty());
    Start();
    m_h->messages.answers = {MsgAnswer::No, MsgAnswer::No};
    m_session->OfferRecovery();
    QVERIFY(m_h->messages.shown.isEmpty());
    QCOMPARE(ReadBytes(textPath), keptText);
    QCOMPARE(ReadBytes(scorePath), keptScore);
    QCOMPARE(editor().textChanged(), 0);

    holder->kill();
    QVERIFY(holder->waitForFinished(30000));
    m_session.reset();
    m_form1.reset();
    Start();
    m_h->messages.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    m_session->OfferRecovery();
    QStringList asked;
    if (score) {
        asked << kKeptScoreQuestion.toString();
    }
    if (text) {
        asked << kRecoveryQuestion.toString();
    }
    QCOMPARE(m_h->messages.texts(), asked);
    if (text) {
        QCOMPARE(editor().editorText()->toPlainText(), QStringLiteral("live"));
    }
    if (score) {
        QCOMPARE(m_form1->editor().content(), content);
    }
}

void TestSessionEnd::lockFilesOfEndedRunsAreCleaned_data() {
    QTest::addColumn<bool>("keptText");  // a kept text of the same run beside it
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<bool>("lockStays");
    QTest::addColumn<int>("offered");
    QTest::newRow("ended, nothing kept") << false << false << false << 0;
    // An ended run's text is still to be offered; its lock file goes with it.
    QTest::newRow("ended, text kept") << true << false << true << 1;
    QTest::newRow("alive, nothing kept yet") << false << true << true << 0;
    QTest::newRow("alive, text kept") << true << true << true << 0;
}

void TestSessionEnd::lockFilesOfEndedRunsAreCleaned() {
    QFETCH(bool, keptText);
    QFETCH(bool, heldElsewhere);
    QFETCH(bool, lockStays);
    QFETCH(int, offered);
    const QString run = QStringLiteral("-4343-2-2");
    const QString lock = folders().data + u'/' + KeptLockName(run);
    QVERIFY(QDir().mkpath(folders().data));
    if (keptText) {
        WriteKeptText({QStringLiteral("ended"), QString(), QString()}, run);
    }
    std::unique_ptr<QProcess> holder;
    if (heldElsewhere) {
        holder = HoldLockElsewhere(lock);
        QVERIFY2(holder, "no process holds the lock");
    } else {
        QVERIFY(WriteBytes(lock, QByteArray()));
    }
    // Strange things of a lock file's name are passed by, never waited on.
    const QString pipe = folders().data + u'/' + KeptLockName(QStringLiteral("-pipe"));
    const test::NamedPipe named(pipe, false);
    QVERIFY(named.made());

    QCOMPARE(FindKeptRuns(folders()).size(), offered);
    QCOMPARE(QFileInfo::exists(lock), lockStays);
    QVERIFY(QFileInfo(pipe).exists());
    if (holder) {
        holder->kill();
        QVERIFY(holder->waitForFinished(30000));
        QCOMPARE(FindKeptRuns(folders()).size(), keptText ? 1 : 0);
        QCOMPARE(QFileInfo::exists(lock), keptText);
    }
}

void TestSessionEnd::restoreTakesTheFileOverAndHoldsIt_data() {
    QTest::addColumn<bool>("score");
    QTest::addColumn<bool>("inFallback");
    QTest::newRow("text") << false << false;
    QTest::newRow("text in the fallback folder") << false << true;
    QTest::newRow("grid") << true << false;
}

// はい renames the kept file into this run's own name, in its folder, under this
// run's lock: another process finds it held, and the run's ordinary end lets go.
void TestSessionEnd::restoreTakesTheFileOverAndHoldsIt() {
    QFETCH(bool, score);
    QFETCH(bool, inFallback);
    const QString folder = inFallback ? folders().fallback : folders().data;
    QVERIFY(QDir().mkpath(folder));
    const QString run = QStringLiteral("-4444-3-3");
    const QString path = folder + u'/' + (score ? KeptScoreName(run) : KeptTextName(run));
    if (score) {
        WriteKeptScore(path);
    } else {
        QVERIFY(WriteRecoveryFile(path, {QStringLiteral("taken"), QString(), QString()}).ok());
    }
    const QByteArray bytes = ReadBytes(path);
    Start();
    m_h->messages.answers = {MsgAnswer::Yes};
    m_session->OfferRecovery();
    QCOMPARE(m_h->messages.shown.size(), 1);
    QVERIFY(!QFileInfo::exists(path));
    const QList<KeptRun> runs = FindKeptRuns(folders());
    QCOMPARE(runs.size(), 1);
    const QString taken = score ? runs[0].scorePath : runs[0].textPath;
    QVERIFY2(OfThisProcess(taken), qPrintable(taken));
    QCOMPARE(QFileInfo(taken).path(), folder);
    QCOMPARE(ReadBytes(taken), bytes);
    // unsaved-text-<run without its first dash>.json
    const QString ownRun = u'-' + QFileInfo(taken).completeBaseName().section(u'-', 2);
    const QString lock = folder + u'/' + KeptLockName(ownRun);
    QVERIFY2(QFileInfo::exists(lock), qPrintable(lock));
    QVERIFY(!FreeForAnotherProcess(lock));

    // 終了 with いいえ to the question lets go of the work, its file and the lock.
    m_h->messages.answers = {MsgAnswer::No, MsgAnswer::No};
    m_form1->Mend_Click();
    QVERIFY(!m_form1->isLoaded());
    m_session.reset();
    QVERIFY(!QFileInfo::exists(taken));
    QVERIFY(!QFileInfo::exists(lock));
    QVERIFY(FindKeptRuns(folders()).isEmpty());
}

}  // namespace ob

// The tests show real widgets, so they need the main that sets up a GUI application.
QTEST_MAIN(ob::TestSessionEnd)
#include "tst_session_end.moc"
