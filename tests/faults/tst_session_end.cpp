// The end of a session without the window's own stop, run on the real windows
// with scripted dialogs: the stop of a signal, the session manager's request to
// save with and without interaction, and the offer at the next start.
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

#include "app/session_end.h"
#include "common/ansi_text_file.h"
#include "tests/support/services_harness.h"
#include "tests/support/test_files.h"
#include "ui/score/score_window.h"
#include "ui/text/recovery_file.h"
#include "ui/text/text_window.h"

namespace ob {

using test::EditorHarness;
using test::ReadBytes;
using test::ServicesHarness;
using test::WriteBytes;

// The dialogs are scripted and wait for no user, so each test queues its answers before the call
// that asks. Afterwards it looks at the messages shown, the windows still loaded and the files
// left in the harness's folder.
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
    void damagedRecoveryFileIsReportedOnce_data();
    void damagedRecoveryFileIsReportedOnce();

  private:
    void Start();
    // Goes through m_form1, so it needs Start() first. It can still be used once Form1 is
    // unloaded, as stopOfTheEditorAlone() does.
    Form3& Editor() { return m_form1->TextWindow(); }
    void ChangeEditorText(const QString& text);
    // Reads the file afresh on each call. Callers index with value(), which gives an empty array
    // when the line or the whole file is missing.
    QList<QByteArray> SettingsLines() const {
        return SplitAnsiLines(ReadBytes(m_h->File("begin.ini")));
    }
    QString RecoveryPath() const { return m_h->File("data/unsaved-text.json"); }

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
    m_session = std::make_unique<SessionEnd>(*m_form1, m_h->services, RecoveryPath());
}

// A failed QCOMPARE here leaves this helper only: the test is marked as failed but runs on.
void TestSessionEnd::ChangeEditorText(const QString& text) {
    Editor().EditorText()->setPlainText(text);
    QCOMPARE(Editor().TextChanged(), 1);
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
    Editor().PhraseBox(0)->setText(QStringLiteral("cde"));
    const QString document = m_h->File("kaeru.mus");
    // The queued answer gives the untitled document its path, and the save clears the change flag.
    // The "unchanged" row goes into the stop in that state, with nothing to keep.
    if (named) {
        ChangeEditorText(QStringLiteral("old"));
        m_h->files.saveAnswers.push_back(document);
        Editor().Toolbar1_ButtonClick(QStringLiteral("上書き保存"));
        QCOMPARE(Editor().TextChanged(), 0);
    }
    if (changed) {
        ChangeEditorText(QStringLiteral("t120\ncdefg"));
    }
    // Taken before the stop, which unloads the windows; the recovery file must carry the caption
    // as it was then.
    const QString caption = Editor().windowTitle();

    m_session->Stop();

    QVERIFY(!m_form1->IsLoaded());
    QCOMPARE(m_h->registry.LoadedCount(), 0);
    QVERIFY(m_h->messages.shown.empty());
    QCOMPARE(SettingsLines().value(3), QByteArray("cde"));
    const RecoveryReadResult kept = ReadRecoveryFile(RecoveryPath());
    // With nothing changed there must be no recovery file at all, or the next start would offer a
    // text that is already saved.
    if (!changed) {
        QCOMPARE(kept.status, RecoveryReadStatus::None);
        return;
    }
    QCOMPARE(kept.status, RecoveryReadStatus::Read);
    QCOMPARE(kept.unsaved.text, QStringLiteral("t120\ncdefg"));
    QCOMPARE(kept.unsaved.documentPath, named ? document : QString());
    QCOMPARE(kept.unsaved.caption, caption);
    // The document itself is never written without the user.
    if (named) {
        // The editor held the new text by the time of the stop; the file still has what the save
        // wrote, with CR LF.
        QCOMPARE(ReadBytes(document), QByteArray("old\r\n"));
    }
    // The ordinary end afterwards leaves the kept text for the next start.
    m_session.reset();
    QVERIFY(QFileInfo::exists(RecoveryPath()));
}

// After a Cancel in the stop's question only the editor is left; the signal ends it too.
void TestSessionEnd::stopOfTheEditorAlone() {
    Start();
    ChangeEditorText(QStringLiteral("abc"));
    // Form1 unloads in spite of the Cancel and the editor stays with its text, so Stop() below
    // finds one window instead of two.
    m_h->messages.answers.push_back(MsgAnswer::Cancel);
    m_form1->Unload();
    QVERIFY(!m_form1->IsLoaded());
    QVERIFY(Editor().IsLoaded());
    m_session->Stop();
    QCOMPARE(m_h->registry.LoadedCount(), 0);
    QCOMPARE(ReadRecoveryFile(RecoveryPath()).unsaved.text, QStringLiteral("abc"));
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
    Editor().PhraseBox(2)->setText(QStringLiteral("efg"));
    ChangeEditorText(QStringLiteral("abc"));
    m_h->messages.answers.push_back(answer);
    const QString document = m_h->File("saved.mus");
    // nullopt is a dialog closed without a name. The conditional needs the explicit optional, as
    // QString and nullopt have no common type.
    m_h->files.saveAnswers.push_back(saveDialogAnswered ? std::optional<QString>(document)
                                                        : std::nullopt);

    QCOMPARE(m_session->CommitData(true), goesOn);

    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].text, kSaveChangesQuestion.toString());
    // The run goes on either way: the session manager ends it, or the logout is cancelled.
    QVERIFY(m_form1->IsLoaded());
    QVERIFY(Editor().IsLoaded());
    // After No the flag is clear too, though nothing was saved: the user gave the text up.
    QCOMPARE(Editor().TextChanged(), goesOn ? 0 : 1);
    QCOMPARE(QFileInfo::exists(document), saveDialogAnswered);
    // The user has been asked about the text, so no copy is kept for the next start.
    QVERIFY(!QFileInfo::exists(RecoveryPath()));
    QCOMPARE(SettingsLines().value(5), goesOn ? QByteArray("efg") : QByteArray());
}

void TestSessionEnd::commitWithoutInteractionKeepsTextWhileTheRunGoesOn() {
    Start();
    Editor().PhraseBox(0)->setText(QStringLiteral("cde"));
    ChangeEditorText(QStringLiteral("abc"));
    QVERIFY(m_session->CommitData(false));
    QVERIFY(m_h->messages.shown.empty());
    QVERIFY(m_form1->IsLoaded());
    // The kept copy does not count as a save, so the text is still a changed one and the ordinary
    // end asks about it.
    QCOMPARE(Editor().TextChanged(), 1);
    QCOMPARE(SettingsLines().value(3), QByteArray("cde"));
    QCOMPARE(ReadRecoveryFile(RecoveryPath()).unsaved.text, QStringLiteral("abc"));

    // The logout did not happen: the user ends the run, answers the question, and
    // nothing is offered at the next start.
    m_h->messages.answers.push_back(MsgAnswer::No);
    QVERIFY(m_form1->Unload());
    // After Stop() this same step leaves the recovery file where it is; after a question the user
    // has answered, the file must be gone.
    m_session.reset();
    QVERIFY(!QFileInfo::exists(RecoveryPath()));
}

void TestSessionEnd::offerAtTheNextStart_data() {
    QTest::addColumn<MsgAnswer>("answer");
    QTest::newRow("Yes") << MsgAnswer::Yes;
    QTest::newRow("No") << MsgAnswer::No;
}

void TestSessionEnd::offerAtTheNextStart() {
    QFETCH(MsgAnswer, answer);
    // The text has a character that takes two UTF-16 units and ends in a line end, and the path
    // has Japanese names; all of it must come back unchanged. The test writes no document at that
    // path.
    const UnsavedText kept{QStringLiteral("t120\n♪\U0001F3B5 c4\n"), m_h->File("曲/かえる.mus"),
                           QStringLiteral("曲名　■ かえる ■")};
    QString error;
    QVERIFY2(WriteRecoveryFile(RecoveryPath(), kept, &error), qPrintable(error));
    Start();
    m_h->messages.answers.push_back(answer);
    m_session->OfferRecovery();

    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].text,
             QStringLiteral("前回保存されなかったテキストがあります。復元しますか？"));
    QCOMPARE(m_h->messages.shown[0].buttons, MsgButtons::YesNo);
    // Gone with either answer, so the same text is not offered twice.
    QVERIFY(!QFileInfo::exists(RecoveryPath()));
    Form3& editor = Editor();
    if (answer == MsgAnswer::Yes) {
        QCOMPARE(editor.EditorText()->toPlainText(), kept.text);
        QCOMPARE(editor.DocumentPath(), kept.documentPath);
        QCOMPARE(editor.windowTitle(), kept.caption);
        // The restored text counts as changed, because it is not yet in any document.
        QCOMPARE(editor.TextChanged(), 1);
        QVERIFY(editor.isVisible());
        // The editor takes the place of the score window; after No the score window stays.
        QVERIFY(!m_form1->isVisible());
        // Nothing to undo back to an empty editor.
        QVERIFY(!editor.EditorText()->document()->isUndoAvailable());
    } else {
        QCOMPARE(editor.EditorText()->toPlainText(), QString());
        QCOMPARE(editor.DocumentPath(), QString());
        QCOMPARE(editor.windowTitle(), QStringLiteral("新規作成"));
        QCOMPARE(editor.TextChanged(), 0);
        QVERIFY(m_form1->isVisible());
    }
}

void TestSessionEnd::damagedRecoveryFileIsReportedOnce_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Ends inside a key, as a write that stopped halfway would.
    QTest::newRow("cut short") << QByteArray(R"({"format":"orfa-beginner unsaved text 1","te)");
    // The length is given because the first byte is NUL: without it the array would end there and
    // be the same as the "empty" row.
    QTest::newRow("binary") << QByteArray("\0\xff\x80\x01", 4);
    QTest::newRow("empty") << QByteArray();
}

void TestSessionEnd::damagedRecoveryFileIsReportedOnce() {
    QFETCH(QByteArray, bytes);
    QVERIFY(QDir().mkpath(QFileInfo(RecoveryPath()).absolutePath()));
    QVERIFY(WriteBytes(RecoveryPath(), bytes));
    Start();
    m_session->OfferRecovery();
    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].buttons, MsgButtons::Ok);
    QVERIFY2(m_h->messages.shown[0].text.contains(QStringLiteral("unsaved-text.json.damaged")),
             qPrintable(m_h->messages.shown[0].text));
    QCOMPARE(Editor().TextChanged(), 0);
    // The bytes are kept unchanged under the other name, so whatever can still be read of the
    // user's text is not lost.
    QCOMPARE(ReadBytes(RecoveryPath() + QStringLiteral(".damaged")), bytes);

    // The next start has nothing to say.
    m_session->OfferRecovery();
    // The damaged file no longer has the name that is looked for, so the count stays at one.
    QCOMPARE(m_h->messages.shown.size(), 1);
}

}  // namespace ob

// The tests show real widgets, so they need the main that sets up a GUI application.
QTEST_MAIN(ob::TestSessionEnd)
#include "tst_session_end.moc"
