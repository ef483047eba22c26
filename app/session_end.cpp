/*
 * Saves the unsaved text, score and settings when something outside ends the run, and offers kept
 * work back at the next start. Install connects the triggers (signal, session manager, process
 * exit) and queues the offer. Unless the user can be asked, a trigger goes through KeepChanges,
 * which builds one writer per kind of work and passes it to Keep, where the folder is picked and
 * older files are dropped. m_stopped is the shared latch: once Stop or SaveAtExit has set it,
 * later triggers, open offers and the destructor's clean-up stand back. m_restoredText and
 * m_restoredScore tie an accepted offer to the saves that later replace it.
 */
#include "app/session_end.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <QTimer>
#include <cstdlib>
#include <utility>

#include "kit/message_boxes.h"
#include "platform/termination_signals.h"
#include "score/score_file.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/score/score_window.h"
#include "ui/text/recovery_file.h"
#include "ui/text/text_window.h"

namespace ob {

namespace {

// The one SessionEnd the process's exit may still reach; none once it is gone.
SessionEnd* g_atExit = nullptr;

// std::atexit takes a plain function without arguments, so the object is reached through g_atExit.
void SaveAtProcessExit() {
    if (g_atExit != nullptr) {
        g_atExit->SaveAtExit();
    }
}

}  // namespace

SessionEnd::SessionEnd(Form1& form1, AppServices& services, RecoveryFolders folders,
                       QObject* parent)
    : QObject(parent), m_form1(form1), m_services(services), m_folders(std::move(folders)) {}

SessionEnd::~SessionEnd() {
    // Cleared first, so that the exit handler, which also runs after an ordinary return from main,
    // finds no destroyed object.
    if (g_atExit == this) {
        g_atExit = nullptr;
    }
    // After a stop the kept files may be the only copy of the work, so they stay for the next
    // start.
    if (m_stopped) {
        return;
    }
    // The ordinary end asked about every change: nothing kept is needed any more.
    for (const QString& path : std::as_const(m_keptForNow)) {
        QFile::remove(path);
    }
    for (const QString& path : {m_restoredText, m_restoredScore}) {
        if (!path.isEmpty()) {
            QFile::remove(path);
        }
    }
}

void SessionEnd::Install() {
    m_signals = std::make_unique<TerminationSignals>();
    // Only a warning: the session manager and the exit handler are still connected below.
    if (!m_signals->isWatching()) {
        qWarning("the end signals of a session cannot be watched");
    }
    connect(m_signals.get(), &TerminationSignals::received, this, [this] { Stop(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Asking for interaction claims the user for this application; release() hands that turn
        // back so that others in the session can ask too.
        const bool interactive = manager.allowsInteraction();
        const bool goOn = CommitData(interactive);
        if (interactive) {
            manager.release();
        }
        // Reached only after questions were asked, since CommitData returns true whenever it may
        // not interact.
        if (!goOn) {
            manager.cancel();
        }
    });
    // Qt's X11 platform calls exit() when the display connection breaks: no event
    // loop returns and no destructor runs, only the process's exit handlers.
    static const bool registered = std::atexit(SaveAtProcessExit) == 0;
    // The static registers the handler once per process, while g_atExit follows the object
    // installed last.
    if (registered) {
        g_atExit = this;
    }
    QTimer::singleShot(0, this, &SessionEnd::OfferRecovery);
}

// The new file is written before any older copy is deleted. If both folders fail, `restored` and
// this run's earlier files are left as they were, so the previous state can still be offered.
bool SessionEnd::Keep(const QString& name, const Writer& write, QString& restored) {
    // `kept`: the file that now holds the work, which may be the restored one.
    auto letGoOfRestored = [&restored](const QString& kept = QString()) {
        // A restored file already bears this run's name, so `kept` can be the same path; deleting
        // it then would destroy what was just written. The member is emptied even so, because
        // m_keptForNow tracks the file from there on.
        if (const QString path = std::exchange(restored, QString());
            !path.isEmpty() && path != kept) {
            QFile::remove(path);
        }
    };
    if (!write) {
        // Saved or let go at a question since it was restored or kept.
        ForgetOwn(name);
        letGoOfRestored();
        return true;
    }
    QString errors;
    for (const QString& folder : {m_folders.data, m_folders.fallback}) {
        // With an empty folder the path would become "/" plus the name, at the root of the file
        // system.
        if (folder.isEmpty()) {
            continue;
        }
        const QString path = folder + u'/' + name;
        FileResult written;
        if (!QDir().mkpath(folder)) {
            written.error = QStringLiteral("フォルダー「%1」を作れません。")
                                .arg(QDir::toNativeSeparators(folder));
        } else {
            m_hold.Cover(folder);
            written = write(path);
        }
        if (written.ok()) {
            // `path` itself stays listed if it was kept before, so the append below can list it
            // twice; removeAll and a repeated delete both cope with that.
            ForgetOwn(name, path);
            m_keptForNow.append(path);
            // What was restored lives on in the newer file.
            letGoOfRestored(path);
            if (folder == m_folders.data) {
                return true;
            }
            qWarning("the data folder cannot be written (%s); kept in %s instead",
                     qPrintable(errors), qPrintable(path));
            // The work is kept, yet false is returned: Stop turns it into exit status 1.
            return false;
        }
        errors += written.error;
    }
    qWarning("%s could not be kept: %s", qPrintable(name), qPrintable(errors));
    return false;
}

void SessionEnd::ForgetOwn(const QString& name, const QString& except) {
    for (const QString& folder : {m_folders.data, m_folders.fallback}) {
        const QString path = folder + u'/' + name;
        // removeAll changes the list, so it is tested last: an excepted path keeps its entry. Its
        // count also limits the deletion to files this object wrote, which leaves a restored file
        // of the same name alone.
        if (!folder.isEmpty() && path != except && m_keptForNow.removeAll(path) > 0) {
            QFile::remove(path);
        }
    }
}

bool SessionEnd::KeepChanges() {
    // A writer left empty tells Keep that there is nothing to save. A filled one holds its own
    // copy of the work, so the same content can go to the second folder when the first fails.
    Writer writeText;
    if (Form3* editor = m_form1.textWindowIfLoaded();
        editor != nullptr && editor->textChanged() != 0) {
        writeText = [unsaved = UnsavedText{editor->editorText()->toPlainText(),
                                           editor->documentPath(), editor->windowTitle()}](
                        const QString& path) { return WriteRecoveryFile(path, unsaved); };
    }
    Writer writeScore;
    if (m_form1.isLoaded() && m_form1.editor().isContentChanged()) {
        writeScore = [content = m_form1.editor().content()](const QString& path) {
            return WriteScoreFile(path, content);
        };
    }
    // Both calls are made before the results are combined; a `&&` between the calls would skip the
    // score when the text fails.
    const bool textKept = Keep(KeptTextName(m_hold.run()), writeText, m_restoredText);
    const bool scoreKept = Keep(KeptScoreName(m_hold.run()), writeScore, m_restoredScore);
    return textKept && scoreKept;
}

void SessionEnd::SaveSettingsQuietly() {
    if (!m_form1.isLoaded()) {
        return;
    }
    const FileResult saved = SaveSettings(m_services.settings, m_form1, m_services.settingsFolder);
    if (!saved.ok()) {
        qWarning("begin.ini: %s", qPrintable(saved.error));
    }
}

bool SessionEnd::CommitData(bool allowsInteraction) {
    if (m_stopped) {
        return true;
    }
    // The score is settled before the text, and a refusal at either returns before the settings
    // are written.
    if (allowsInteraction) {
        if (m_form1.isLoaded() && !m_form1.SettleScore()) {
            return false;
        }
        Form3* editor = m_form1.textWindowIfLoaded();
        if (editor != nullptr && editor->textChanged() != 0 && !editor->SettleChanges()) {
            return false;
        }
    } else {
        // The result is not used: work that reached only the fallback folder, or none, does not
        // hold up the logout.
        KeepChanges();
    }
    SaveSettingsQuietly();
    return true;
}

void SessionEnd::Stop() {
    if (m_stopped) {
        return;
    }
    // Set before anything is closed, so that an offer still waiting for its answer sees the stop
    // and leaves its file alone.
    m_stopped = true;
    const bool kept = KeepChanges();
    Form3* editor = m_form1.textWindowIfLoaded();
    if (editor != nullptr) {
        // Must follow KeepChanges, which looks at textChanged() to decide whether there is a text
        // to keep.
        editor->ForgetChanges();
    }
    if (m_form1.isLoaded()) {
        m_form1.EndSession();
    } else if (editor != nullptr) {
        editor->Unload();
    }
    // Every event loop ends, a question's too.
    QCoreApplication::exit(kept ? 0 : 1);
}

// Runs inside exit(), which does not unwind the stack, so this object and the windows it refers to
// still exist.
void SessionEnd::SaveAtExit() {
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    // Only data is read here and files written: the windows cannot be hidden
    // or repainted any more, and nothing may wait for an answer.
    KeepChanges();
    SaveSettingsQuietly();
}

void SessionEnd::OfferRecovery() {
    // A stop during one question makes the remaining offers return at once, with their files
    // untouched.
    for (const KeptRun& run : FindKeptRuns(m_folders)) {
        if (!run.scorePath.isEmpty()) {
            OfferScore(run.scorePath);
        }
        if (!run.textPath.isEmpty()) {
            OfferText(run.textPath);
        }
    }
}

namespace {

void ReportDamaged(MessageBoxes& messages, QStringView what, const QString& path,
                   const QString& error) {
    // Moved aside, so that it is reported once and still there to look at.
    const QString aside = MoveDamagedAside(path);
    QString text = QStringLiteral("前回保存されなかった%1を復元できません。\n").arg(what) + error;
    if (!aside.isEmpty()) {
        text += QStringLiteral("\nそのファイルは「%1」に移しました。")
                    .arg(QDir::toNativeSeparators(aside));
    }
    messages.Show(text, MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace

// m_stopped is tested before the answer, so a question closed by the end of the run cannot count
// as いいえ and delete the file.
bool SessionEnd::AskToRestore(QStringView question, const QString& path) {
    const MsgAnswer answer = m_services.messages.Show(question.toString(), MsgButtons::YesNoCancel,
                                                      MsgIcon::Exclamation);
    // A signal that ended the run meanwhile, or no answer: it stays for the next start.
    if (m_stopped || answer == MsgAnswer::Cancel) {
        return false;
    }
    if (answer == MsgAnswer::No) {
        QFile::remove(path);
        return false;
    }
    return true;
}

void SessionEnd::OfferScore(const QString& path) {
    if (m_stopped || !m_form1.isLoaded()) {
        return;
    }
    // Read before asking, so only a readable score is offered; the content stays in memory while
    // the file changes its name below.
    const ScoreFileReadResult read = ReadScoreFile(path);
    if (!read.ok()) {
        ReportDamaged(m_services.messages, u"楽譜", path,
                      QStringLiteral("「%1」: %2").arg(QDir::toNativeSeparators(path), read.error));
        return;
    }
    if (!AskToRestore(kKeptScoreQuestion, path)) {
        return;
    }
    // A grid restored a moment ago is not pushed aside unasked.
    if (!m_form1.SettleScore()) {
        return;
    }
    // Two earlier runs may both have left a score. The first one restored has just been settled,
    // so its file goes before the second takes over the name.
    if (!m_restoredScore.isEmpty()) {
        QFile::remove(m_restoredScore);
    }
    m_restoredScore = m_hold.TakeOver(path, KeptScoreName(m_hold.run()));
    // Without a file behind it the score is not put on the screen.
    if (m_restoredScore.isEmpty()) {
        return;
    }
    m_form1.RestoreUnsavedScore(read.content);
}

void SessionEnd::OfferText(const QString& path) {
    if (m_stopped) {
        return;
    }
    const RecoveryReadResult read = ReadRecoveryFile(path);
    switch (read.status) {
        case RecoveryReadStatus::None:
            return;
        case RecoveryReadStatus::Damaged:
            ReportDamaged(m_services.messages, u"テキスト", path, read.error);
            return;
        case RecoveryReadStatus::Read:
            break;
    }
    if (!AskToRestore(kRecoveryQuestion, path)) {
        return;
    }
    // The offer needs a window to fill, so it does not use the lookup that may return null.
    Form3& editor = m_form1.textWindow();
    if (editor.textChanged() != 0 && !editor.SettleChanges()) {
        return;
    }
    if (!m_restoredText.isEmpty()) {
        QFile::remove(m_restoredText);
    }
    m_restoredText = m_hold.TakeOver(path, KeptTextName(m_hold.run()));
    if (m_restoredText.isEmpty()) {
        return;
    }
    editor.RestoreUnsavedText(read.unsaved.text, read.unsaved.documentPath, read.unsaved.caption);
    if (m_form1.isLoaded()) {
        m_form1.Command5_Click();
    }
}

}  // namespace ob
