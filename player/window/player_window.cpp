/*
 * Builds the player window around one document and keeps its text, piano roll, time and status in
 * step with one play position. The constructor starts a worker thread that opens the sound;
 * OutputOpened receives the result on the window's thread and ends the Loading state. While the
 * piece plays, the position comes from the output, or from the clock if there is no output;
 * otherwise it is m_frozenPosition. Timer_Tick refreshes the views from that position and stops
 * the timer once nothing plays. Exports read the same score and report through the status line.
 */
#include "player/window/player_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "assets/app_icon.h"
#include "kit/accessibility.h"
#include "player/exporting/midi_file.h"
#include "player/exporting/render_wav.h"
#include "player/window/mml_text_view.h"
#include "player/window/piano_roll.h"
#include "player/window/problem_list_model.h"

namespace ob::player::window {

namespace {

// What a screen reader says for the views, which draw what they show.
constexpr AccessibleText kAccessibleTexts[] = {
    {u"Text", u"MMLテキスト", u"演奏中の音符に印が付く。停止中のクリックで再生の始めを選ぶ"},
    {u"PianoRoll", u"ピアノロール", u"音符を時間と音の高さで表示。クリックで音符のMMLを選ぶ"},
    {u"Problems", u"読めなかったところ"},
};

// While it plays, the window follows the sound once a frame of the screen.
int FrameMilliseconds(const QScreen* screen) {
    // Whole milliseconds, cut down: 60 Hz gives 16 and 144 Hz gives 6. A reported rate below 1 is
    // raised to 1 before the division, and a screen slower than 25 Hz gets the 40 ms limit.
    const qreal rate = screen != nullptr ? screen->refreshRate() : 60.0;
    return std::clamp(int(1000.0 / std::max<qreal>(1.0, rate)), 1, 40);
}

}  // namespace

// Cuts to whole tenths instead of rounding: 65.37 s is 653 tenths, which is 1 minute and 53
// tenths, shown as 1:05.3. Negative input shows 0:00.0, and minutes are not folded into hours, so
// an hour reads 60:00.0.
QString FormatPlayTime(double seconds) {
    const auto tenths = std::int64_t(std::floor(std::max(0.0, seconds) * 10.0));
    const std::int64_t minutes = tenths / 600;
    const std::int64_t rest = tenths % 600;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes)
        .arg(rest / 10, 2, 10, QChar(u'0'))
        .arg(rest % 10);
}

// Members are initialised in the order the class declares them, so m_document has to stay declared
// ahead of m_timeline, which is built from its score. The dialogs are held by reference and must
// outlive the window.
PlayerWindow::PlayerWindow(mml::PlayerDocument document, FileDialogs& dialogs, OutputOpener opener,
                           SteadyClock clock, QWidget* parent)
    : QWidget(parent),
      m_document(std::move(document)),
      m_timeline(m_document.score),
      m_dialogs(dialogs),
      m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("PlayerWindow"));
    // A top-level window of its own, announced as one; the same icon as the
    // application's windows, whose player it is.
    SetAccessibleRole(*this, QAccessible::Window);
    setWindowIcon(AppIcon());
    const QString name = m_document.path.isEmpty() ? QStringLiteral("（ファイルなし）")
                                                   : QFileInfo(m_document.path).fileName();
    setWindowTitle(QStringLiteral("Orfa プレーヤー - %1").arg(name));
    resize(760, 560);

    m_fileLabel = new QLabel(m_document.path, this);
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_text = new MmlTextView(this);
    m_text->setObjectName(QStringLiteral("Text"));
    m_text->SetText(m_document.text);
    m_text->setMaximumHeight(110);

    m_roll = new PianoRoll(this);
    m_roll->setObjectName(QStringLiteral("PianoRoll"));
    m_roll->SetScore(m_document.score);
    SetAccessibleRole(*m_roll, QAccessible::Canvas);
    SetAccessibleRole(*m_text, QAccessible::StaticText);

    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("TimeLabel"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    m_statusLabel->setWordWrap(true);

    m_replayButton = new QPushButton(QStringLiteral("もう一度再生"), this);
    m_replayButton->setObjectName(QStringLiteral("ReplayButton"));
    m_stopButton = new QPushButton(QStringLiteral("停止"), this);
    m_stopButton->setObjectName(QStringLiteral("StopButton"));
    m_wavButton = new QPushButton(QStringLiteral("WAVで保存…"), this);
    m_wavButton->setObjectName(QStringLiteral("WavButton"));
    m_midiButton = new QPushButton(QStringLiteral("MIDIで保存…"), this);
    m_midiButton->setObjectName(QStringLiteral("MidiButton"));

    m_problemsLabel = new QLabel(this);
    m_problemModel = new ProblemListModel(m_document.readError, m_document.score.problems, this);
    m_problems = new QListView(this);
    m_problems->setObjectName(QStringLiteral("Problems"));
    m_problems->setMaximumHeight(120);
    m_problems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text, so the view need not measure each one.
    m_problems->setUniformItemSizes(true);
    m_problems->setModel(m_problemModel);
    // The read error is a row like the problems, so a read error and three problems count as 4.
    const int problemRows = m_problemModel->rowCount();
    m_problemsLabel->setText(problemRows == 0
                                 ? QStringLiteral("読めなかったところはありません")
                                 : QStringLiteral("読めなかったところ（%1件）").arg(problemRows));

    SetAccessibleTexts(*this, kAccessibleTexts);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_replayButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch();
    buttons->addWidget(m_wavButton);
    buttons->addWidget(m_midiButton);

    auto* times = new QHBoxLayout;
    times->addWidget(m_timeLabel);
    times->addWidget(m_statusLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fileLabel);
    layout->addWidget(m_text);
    layout->addWidget(m_roll, 1);
    layout->addLayout(times);
    layout->addLayout(buttons);
    layout->addWidget(m_problemsLabel);
    layout->addWidget(m_problems);

    connect(m_replayButton, &QPushButton::clicked, this, &PlayerWindow::ReplayButton_Click);
    connect(m_stopButton, &QPushButton::clicked, this, &PlayerWindow::StopButton_Click);
    connect(m_wavButton, &QPushButton::clicked, this, &PlayerWindow::WavButton_Click);
    connect(m_midiButton, &QPushButton::clicked, this, &PlayerWindow::MidiButton_Click);
    connect(m_problems, &QListView::activated, this, &PlayerWindow::Problems_Activated);
    connect(m_problems, &QListView::clicked, this, &PlayerWindow::Problems_Activated);
    connect(m_text, &MmlTextView::clicked, this, &PlayerWindow::Text_Clicked);
    connect(m_roll, &PianoRoll::noteClicked, this, &PlayerWindow::PianoRoll_NoteClicked);
    connect(&m_timer, &QTimer::timeout, this, &PlayerWindow::Timer_Tick);
    m_timer.setTimerType(Qt::PreciseTimer);

    // An empty opener is replaced by one that reports no output and says why, so this case also
    // passes through OutputOpened, the one place that leaves Loading.
    if (!opener) {
        opener = [](const mml::Score&) {
            return audio::LiveOutputResult{nullptr,
                                           QStringLiteral("音を出さずに再生位置だけ進めます")};
        };
    }
    // The SoundFont loads while the window appears; the piece starts once it is in.
    m_loader = std::thread([this, opener = std::move(opener), score = m_document.score] {
        // Runs on the worker thread with its own copy of the score. The queued call brings
        // OutputOpened to the window's thread, so no member is touched here.
        auto result = std::make_shared<audio::LiveOutputResult>(opener(score));
        QMetaObject::invokeMethod(
            this, [this, result] { OutputOpened(result); }, Qt::QueuedConnection);
    });
    Timer_Tick();
}

// The worker's lambda holds this, and a std::thread destroyed while joinable ends the program, so
// the loader is joined before the members go. That wait lasts as long as the opener takes.
PlayerWindow::~PlayerWindow() {
    m_output.reset();
    if (m_loader.joinable()) {
        m_loader.join();
    }
}

// Before the close, or after a close with no output, the future is not valid and the answer is
// true at once. Otherwise the wait ends when the device has closed or the time is up.
bool PlayerWindow::soundEndsWithin(std::chrono::milliseconds wait) const {
    return !m_outputEnd.valid() || m_outputEnd.wait_for(wait) == std::future_status::ready;
}

void PlayerWindow::OutputOpened(std::shared_ptr<audio::LiveOutputResult> result) {
    if (m_closed) {
        return;  // the sound arrived after the window closed: it is dropped with result
    }
    m_output = std::move(result->output);
    m_soundError = result->error;
    if (m_state == State::Loading) {
        m_state = State::Stopped;
        // An output that is already playing is only followed: StartPlayback would call PlayFrom
        // and begin the piece again.
        if (m_output && result->playing) {
            // The piece began before the window could show it: the window follows
            // the sound, whose own clock gives the position, or stops it when told to.
            if (m_playWhenReady) {
                SetPlaying();
                Timer_Tick();
            } else {
                m_output->Stop();
            }
        } else if (m_playWhenReady) {
            StartPlayback();
        }
    }
    ShowStatus();
    emit outputOpened();
}

// The state is set before the final Timer_Tick, which would otherwise stop the timer just started.
// The piece begins at m_startSeconds, not where it was stopped. Without an output, that start and
// the clock's present time become the base from which runningPosition counts.
void PlayerWindow::StartPlayback() {
    SetPlaying();
    m_exportMessage.clear();
    if (m_output) {
        m_output->PlayFrom(m_startSeconds);
    } else {
        m_clockStart = m_startSeconds;
        m_clockStartedAt = m_clock();
    }
    Timer_Tick();
}

void PlayerWindow::SetPlaying() {
    m_state = State::Playing;
    m_timer.start(FrameMilliseconds(screen()));
}

// The clock runs on past the end, so the result is capped at the score's length: a run begun at 4
// s, 7 s ago, in a piece of 10 s gives 11 and is returned as 10.
double PlayerWindow::runningPosition() const {
    const double position =
        m_output
            ? m_output->positionSeconds()
            : m_clockStart + std::chrono::duration<double>(m_clock() - m_clockStartedAt).count();
    return std::min(position, m_document.score.totalSeconds);
}

double PlayerWindow::positionSeconds() const {
    switch (m_state) {
        case State::Loading:
            return 0.0;
        case State::Playing:
            return runningPosition();
        case State::Stopped:
        case State::Finished:
            return m_frozenPosition;
    }
    return 0.0;
}

void PlayerWindow::ReplayButton_Click() {
    if (m_state == State::Loading) {
        m_playWhenReady = true;
        return;
    }
    // Pressed while the piece plays, this starts it over from m_startSeconds.
    StartPlayback();
}

void PlayerWindow::StopButton_Click() {
    if (m_state == State::Loading) {
        // There is no output to stop yet, so only the wish to play is withdrawn; OutputOpened
        // reads it and stops an output that has already begun.
        m_playWhenReady = false;
        ShowStatus();
        return;
    }
    if (m_state == State::Playing) {
        // Read before the output is stopped, so it is the place the sound had reached.
        m_frozenPosition = runningPosition();
        if (m_output) {
            m_output->Stop();
        }
        m_state = State::Stopped;
    }
    Timer_Tick();
}

void PlayerWindow::Timer_Tick() {
    // Since runningPosition never exceeds the total, the end shows as equality, and a score of
    // length 0 ends at the first tick. Only the state changes here: the output is not told to
    // stop. The check comes before positionSeconds below, which then answers with the frozen end.
    if (m_state == State::Playing && runningPosition() >= m_document.score.totalSeconds) {
        m_frozenPosition = m_document.score.totalSeconds;
        m_state = State::Finished;
    }
    if (m_state != State::Playing) {
        m_timer.stop();
    }
    const double position = positionSeconds();
    m_roll->SetPosition(position);
    ShowPlayedToken(position);
    m_timeLabel->setText(QStringLiteral("%1 / %2").arg(
        FormatPlayTime(position), FormatPlayTime(m_document.score.totalSeconds)));
    ShowStatus();
}

QString PlayerWindow::statusText() const {
    QString text;
    switch (m_state) {
        case State::Loading:
            text = m_playWhenReady ? QStringLiteral("音を準備しています…") : QStringLiteral("停止");
            break;
        case State::Playing:
            text = QStringLiteral("再生中");
            break;
        case State::Stopped:
            text = QStringLiteral("停止");
            break;
        case State::Finished:
            text = QStringLiteral("終わりました");
            break;
    }
    if (m_state != State::Loading && !m_output && !m_soundError.isEmpty()) {
        text += QStringLiteral("　（%1）").arg(m_soundError);
    }
    if (!m_exportMessage.isEmpty()) {
        text += QStringLiteral("　") + m_exportMessage;
    }
    return text;
}

void PlayerWindow::ShowStatus() {
    const QString text = statusText();
    // Timer_Tick comes here on every frame, so the label is touched only when its text differs.
    if (m_statusLabel->text() != text) {
        m_statusLabel->setText(text);
    }
}

std::optional<QString> PlayerWindow::AskExportPath(const QString& suffix, const QString& filter) {
    FileDialogOptions options;
    // completeBaseName drops only the last extension, so song.v2.mml suggests song.v2.wav.
    const QFileInfo source(m_document.path.isEmpty() ? QStringLiteral("orfa") : m_document.path);
    options.initialFileName =
        QDir(exportStartFolder()).filePath(source.completeBaseName() + suffix);
    options.filter = filter;
    options.confirmOverwrite = true;
    return m_dialogs.GetSaveFileName(options);
}

QString PlayerWindow::exportStartFolder() const {
    // The play file lies in the application's folder or a runtime folder, neither
    // of them a place the user keeps music in.
    if (!m_lastExportFolder.isEmpty() && QFileInfo(m_lastExportFolder).isDir()) {
        return m_lastExportFolder;
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir()) {
        return music;
    }
    return QDir::homePath();
}

void PlayerWindow::ExportWritten(const QString& path, const FileResult& written) {
    // A failed export leaves the remembered folder as it was. Either message stays on the status
    // line until the next export or StartPlayback.
    if (written.ok()) {
        m_lastExportFolder = QFileInfo(path).absolutePath();
    }
    m_exportMessage =
        written.ok() ? QStringLiteral("「%1」に保存しました").arg(path) : written.error;
    ShowStatus();
}

void PlayerWindow::WavButton_Click() {
    const std::optional<QString> path =
        AskExportPath(QStringLiteral(".wav"), QStringLiteral("WAV ファイル|*.wav"));
    if (!path) {
        return;
    }
    // The render runs on this thread, so the window does not respond until it returns. Override
    // cursors form a stack, so the set needs its restore or the wait cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FileResult written = exporting::RenderToWav(m_document.score, *path);
    QApplication::restoreOverrideCursor();
    ExportWritten(*path, written);
}

void PlayerWindow::MidiButton_Click() {
    const std::optional<QString> path =
        AskExportPath(QStringLiteral(".mid"), QStringLiteral("MIDI ファイル|*.mid"));
    if (!path) {
        return;
    }
    ExportWritten(*path, exporting::WriteMidiFile(m_document.score, *path));
}

void PlayerWindow::Problems_Activated(const QModelIndex& index) {
    const std::optional<mml::Problem> problem = m_problemModel->problemAt(index.row());
    if (!problem) {
        return;
    }
    const TextLines& lines = m_text->lines();
    // position() clamps a line outside the text to the nearest one, so without this check such a
    // problem would select an unrelated place.
    if (problem->line < 1 || problem->line > lines.count()) {
        return;
    }
    const qsizetype from = lines.position(problem->line, problem->column);
    // The problem's length counts characters while Select takes text positions, so a surrogate
    // pair widens the selection by two.
    m_text->Select(from, lines.charactersAfter(from, problem->length));
}

void PlayerWindow::ShowPlayedToken(double position) {
    const std::optional<mml::SourceSpan> token = m_timeline.tokenAt(position);
    if (token == m_shownToken) {
        return;
    }
    m_shownToken = token;
    m_text->SetPlayMark(token ? token->from : 0, token ? token->end() : 0);
    // Scrolling is for playback only: a click while stopped also comes here, and the text then
    // stays where the reader has it.
    if (token && m_state == State::Playing) {
        m_text->ShowPosition(token->from);
    }
}

// While it plays, a click only places the cursor: the sound goes on undisturbed.
void PlayerWindow::Text_Clicked(qsizetype position) {
    // Loading is turned away too, so m_startSeconds is still 0 when OutputOpened starts the piece.
    if (m_state != State::Stopped && m_state != State::Finished) {
        return;
    }
    const std::optional<double> start = m_timeline.startAt(position);
    if (!start) {
        return;
    }
    m_startSeconds = *start;
    m_frozenPosition = *start;
    m_state = State::Stopped;
    Timer_Tick();
}

void PlayerWindow::PianoRoll_NoteClicked(qsizetype index) {
    // The roll was given the same event list, so its index fits here. The click only selects the
    // note's text and leaves the start and the playback as they are.
    if (index < 0 || index >= m_document.score.events.size()) {
        return;
    }
    const mml::SourceSpan source = m_document.score.events.at(index).source;
    m_text->Select(source.from, source.end());
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
    // The sound stops with the window, not when the process gets round to ending.
    // Closing the device waits for its audio thread, which a sound server that has
    // stopped answering holds inside its write for as long as it likes: the window
    // does not wait for that.
    if (m_output) {
        m_output->Stop();
        // With launch::async the reset gets a thread of its own; a deferred task would never be
        // reported ready by wait_for. Moving the output leaves m_output empty, so a second close
        // event skips this part.
        m_outputEnd = std::async(std::launch::async,
                                 [output = std::move(m_output)]() mutable { output.reset(); });
    }
    m_timer.stop();
    m_closed = true;
    event->accept();
}

}  // namespace ob::player::window
