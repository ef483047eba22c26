#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace ob {

struct AppServices;
class Form1;
class TerminationSignals;

// The run's end when the session ends it from outside: a signal (SIGTERM at a
// logout, SIGHUP, SIGINT), the session manager's request to save, or the display
// going away. Each saves what 終了 saves; a changed editor text that nobody can be
// asked about goes to the recovery file, which the next start offers back.
class SessionEnd final : public QObject {
    Q_OBJECT
  public:
    explicit SessionEnd(Form1& form1, AppServices& services, QString recoveryPath,
                        QObject* parent = nullptr);
    ~SessionEnd() override;

    // Watches the signals, the session manager and the process's exit, and makes
    // the offer once the event loop runs, after the score window's first show.
    void Install();

    // The session manager asks the run to save its work, the run may go on. With
    // interaction the save-changes question is asked; without it the changed text
    // is kept in the recovery file. The settings are saved either way. False when
    // the user keeps the text on the screen: the logout is then to be cancelled.
    bool CommitData(bool allowsInteraction);
    // The stop of a signal: as 終了, with no question; the run then quits.
    void Stop();
    // The process exits on its own (the display connection broke): what needs no
    // display is saved, and nothing else is touched.
    void SaveAtExit();
    // At the start: a text kept by an earlier run is offered back; a damaged
    // recovery file is reported and moved aside.
    void OfferRecovery();

  private:
    // Writes the recovery file when the editor's text is changed; true when
    // there was nothing to keep or it was kept.
    bool KeepChangedText();
    void SaveSettingsQuietly();

    Form1& m_form1;
    AppServices& m_services;
    QString m_recoveryPath;
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_stopped = false;
    // A recovery file written while the run went on; it goes when the run ends
    // the ordinary way, with its own question.
    bool m_keptForNow = false;
};

}  // namespace ob
