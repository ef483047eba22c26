#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "common/safe_file_writer.h"
#include "common/steady_clock.h"
#include "kit/message_boxes.h"
#include "player/audio/synth.h"
#include "player/mml/play_file_reader.h"
#include "player/mml/play_timeline.h"

class QLabel;
class QListView;
class QModelIndex;
class QPushButton;

namespace ob::player::window {

class MmlTextView;
class PianoRoll;
class ProblemListModel;

// Opens the sound output for a score; runs on a worker thread.
using OutputOpener = std::function<audio::LiveOutputResult(const mml::Score&)>;

// The player's window: the file's MML, a piano roll with the play position,
// the time, replay, stop and export, and what could not be read.
class PlayerWindow final : public QWidget {
    Q_OBJECT
  public:
    enum class State { Loading, Playing, Stopped, Finished };

    // With no sound the position follows `clock`, read on this window's thread.
    PlayerWindow(mml::PlayerDocument document, FileDialogs& dialogs, OutputOpener opener,
                 SteadyClock clock = std::chrono::steady_clock::now, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    State state() const { return m_state; }
    double positionSeconds() const;
    // Where もう一度再生 starts: the beginning, or the token last clicked in the text.
    double startSeconds() const { return m_startSeconds; }
    bool hasSound() const { return m_output != nullptr; }
    QString statusText() const;
    const mml::PlayerDocument& document() const { return m_document; }
    // Whether the sound device, let go at the close, is closed, waiting for it at most
    // `wait`. True when there was none.
    bool soundEndsWithin(std::chrono::milliseconds wait) const;

  signals:
    void outputOpened();  // the sound is ready, or known to be missing

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ReplayButton_Click();
    void StopButton_Click();
    void WavButton_Click();
    void MidiButton_Click();
    void Problems_Activated(const QModelIndex& index);
    void Text_Clicked(qsizetype position);
    void PianoRoll_NoteClicked(qsizetype index);
    void Timer_Tick();

    void OutputOpened(std::shared_ptr<audio::LiveOutputResult> result);
    void StartPlayback();
    void SetPlaying();
    void ShowPlayedToken(double position);
    double runningPosition() const;
    std::optional<QString> AskExportPath(const QString& suffix, const QString& filter);
    // The last folder exported to in this run, else the user's music folder, else home.
    QString exportStartFolder() const;
    void ExportWritten(const QString& path, const FileResult& written);
    void ShowStatus();

    mml::PlayerDocument m_document;
    mml::PlayTimeline m_timeline;
    FileDialogs& m_dialogs;
    std::thread m_loader;
    std::unique_ptr<audio::LiveOutput> m_output;
    // The output's end after the close, on a thread of its own.
    std::future<void> m_outputEnd;
    QString m_soundError;
    QString m_exportMessage;
    QString m_lastExportFolder;

    State m_state = State::Loading;
    bool m_playWhenReady = true;
    bool m_closed = false;
    double m_frozenPosition = 0.0;
    double m_startSeconds = 0.0;
    double m_clockStart = 0.0;  // where the clock's run began, with no sound
    SteadyTime m_clockStartedAt;
    std::optional<mml::SourceSpan> m_shownToken;
    SteadyClock m_clock;
    QTimer m_timer;

    QLabel* m_fileLabel = nullptr;
    MmlTextView* m_text = nullptr;
    PianoRoll* m_roll = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_replayButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_wavButton = nullptr;
    QPushButton* m_midiButton = nullptr;
    QLabel* m_problemsLabel = nullptr;
    QListView* m_problems = nullptr;
    ProblemListModel* m_problemModel = nullptr;
};

// "1:05.3"
QString FormatPlayTime(double seconds);

}  // namespace ob::player::window
