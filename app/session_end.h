#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>

#include "common/safe_file_writer.h"
#include "ui/text/recovery_file.h"

namespace ob {

struct AppServices;
class Form1;
class TerminationSignals;

// The run's end when the session ends it from outside: a signal (SIGTERM at a
// logout, SIGHUP, SIGINT), the session manager's request to save, or the display
// going away. Each saves what 終了 saves; a changed editor text and a grid no
// score file keeps, which nobody can be asked about, go to this run's own kept
// files, which the next start offers back.
class SessionEnd final : public QObject {
    Q_OBJECT
  public:
    explicit SessionEnd(Form1& form1, AppServices& services, RecoveryFolders folders,
                        QObject* parent = nullptr);
    ~SessionEnd() override;

    // Watches the signals, the session manager and the process's exit, and makes
    // the offer once the event loop runs, after the score window's first show.
    void Install();

    // The session manager asks the run to save its work, the run may go on. With
    // interaction the save questions are asked; without them the changed text
    // and grid are kept. The settings are saved either way. False when the user
    // keeps the work on the screen: the logout is then to be cancelled.
    bool CommitData(bool allowsInteraction);
    // The stop of a signal: as 終了, with no question; the run then ends, with a
    // status other than 0 when something could not be kept in the data folder.
    void Stop();
    // The process exits on its own (the display connection broke): what needs no
    // display is saved, and nothing else is touched.
    void SaveAtExit();
    // At the start: each grid and text kept by an earlier run is offered back,
    // one question each. A kept file goes only at an explicit はい or いいえ;
    // a restored one stays until its text or grid is saved, let go at a
    // question, or kept anew. A damaged file is reported and moved aside.
    void OfferRecovery();

  private:
    // Keeps the changed text and grid in this run's files and lets go of the
    // restored files they replace, or that were saved since; false when
    // something could be kept only in the fallback folder, or nowhere.
    bool KeepChanges();
    using Writer = std::function<FileResult(const QString& path)>;
    // Keeps one kind of this run's work in its file `name` through `write`, in
    // the data folder, else in the fallback one; with no `write` (nothing to
    // keep) lets go of that file. `restored`, the file of an earlier run whose
    // work is on the screen, goes once the work is kept anew or settled. False
    // when it could be kept only in the fallback folder, or nowhere.
    bool Keep(const QString& name, const Writer& write, QString& restored);
    // Removes this run's earlier file `name` from the folders, but for `except`.
    void ForgetOwn(const QString& name, const QString& except = QString());
    // Asks `question` about the kept file at `path`: true for はい; いいえ
    // deletes the file, and no answer leaves it.
    bool AskToRestore(QStringView question, const QString& path);
    void OfferScore(const QString& path);
    void OfferText(const QString& path);
    void SaveSettingsQuietly();

    Form1& m_form1;
    AppServices& m_services;
    RecoveryFolders m_folders;
    KeptRunHold m_hold{NewRunName()};
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_stopped = false;
    // This run's files, written while the run went on; they go when the run ends
    // the ordinary way, with its own questions.
    QStringList m_keptForNow;
    // The files of an earlier run whose text and grid are on the screen now,
    // taken over under this run's names.
    QString m_restoredText;
    QString m_restoredScore;
};

}  // namespace ob
