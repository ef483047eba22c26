#include "ui/score/note_preview_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

#include "common/numeric_text.h"
#include "common/regular_file.h"
#include "player/mml/mml_parser.h"
#include "preview/note_preview.h"
#include "score/note_pitch.h"
#include "ui/score/score_editor.h"

namespace ob {

namespace {

constexpr QStringView kSettingsFile = u"/orfa-beginner/orfa-beginner.ini";
constexpr QStringView kEnabledKey = u"NotePreview/Enabled";

// Named by its path: QSettings' own user scope would open and read the file as
// soon as it is asked where the file is.
QSettings UserSettings() {
    return QSettings(NotePreviewController::SettingsFilePath(), QSettings::IniFormat);
}

// The file holds one choice; anything near this size is not ours, and reading it
// would only cost the start its time and memory.
constexpr qint64 kMaxUserSettingsBytes = qint64{64} * 1024;
// QSettings waits for its lock file without end (a lock left by another machine
// on a shared home counts as stale only after half a minute); the window waits
// no longer than this before it gives the write up.
constexpr int kLockWaitMs = 250;

// Why QSettings may not open the file: it opens a named pipe blocking and reads
// any size whole. nullopt when it is a small regular file or there is none.
std::optional<QString> SettingsFileProblem(const QString& path) {
    QFile file;
    const RegularFileRead opened = OpenRegularFile(path, kMaxUserSettingsBytes, file);
    if (opened.status == RegularFileStatus::Read || opened.status == RegularFileStatus::Missing) {
        return std::nullopt;
    }
    return opened.error;
}

// Writes the choice, or says why it could not be kept.
std::optional<QString> KeepChoice(bool enabled) {
    const QString path = NotePreviewController::SettingsFilePath();
    if (std::optional<QString> problem = SettingsFileProblem(path)) {
        return problem;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral(
                   "フォルダー「%1」を作れません（同じ名前のファイルがあるか、"
                   "書き込みが許されていません）。")
            .arg(QDir::toNativeSeparators(folder));
    }
    {
        QLockFile lock(path + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockWaitMs)) {
            return lock.error() == QLockFile::LockFailedError
                       ? QStringLiteral(
                             "設定ファイル「%1」は他のプログラム（または別のコンピューター）"
                             "が使用中です。使い終わってから選び直してください。")
                             .arg(QDir::toNativeSeparators(path))
                       : QStringLiteral("設定ファイル「%1」の場所に書き込めません。")
                             .arg(QDir::toNativeSeparators(path));
        }
    }
    QSettings settings = UserSettings();
    settings.setValue(kEnabledKey.toString(), enabled);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return QStringLiteral("設定ファイル「%1」に書き込めません。")
            .arg(QDir::toNativeSeparators(path));
    }
    return std::nullopt;
}

}  // namespace

double PreviewTempo(QStringView pBoxText) {
    // The header's number read by the player itself: its default for 0 and its
    // clamping stay the player's.
    const QString header = u'P' + ShortestDecimalText(NumericValue(pBoxText));
    const player::mml::Score score = player::mml::Parse(header);
    return score.tempoChanges.isEmpty() ? player::mml::kDefaultTempo
                                        : score.tempoChanges.first().quarterNotesPerMinute;
}

PreviewNote PreviewNoteOf(const ScoreGrid& grid, int cellIndex, QStringView pBoxText) {
    PreviewNote note;
    // The header "P120" plays the melody channel with the first program; the drum
    // set's "@Z ... #Z0" the drum channel with kit 0.
    note.channel =
        grid.MonitorInstrument == 1 ? player::mml::kMelodyChannel : player::mml::kDrumChannel;
    note.program = 0;
    note.pitch = std::clamp(ConvertedPitch(grid, cellIndex), 0, 127);
    note.seconds = std::min(PreviewNote::kLongest, 60.0 / PreviewTempo(pBoxText));
    return note;
}

NotePreviewController::NotePreviewController(ScoreEditor& editor, NotePreview* preview,
                                             QObject* parent)
    : QObject(parent), m_editor(editor), m_preview(preview) {
    // A file that cannot be read safely is as good as none: the choice starts on.
    if (!SettingsFileProblem(SettingsFilePath())) {
        m_enabled = UserSettings().value(kEnabledKey.toString(), true).toBool();
    }
    connect(&editor, &ScoreEditor::notePlaced, this, &NotePreviewController::NotePlaced);
}

std::optional<QString> NotePreviewController::SetEnabled(bool enabled) {
    m_enabled = enabled;
    const std::optional<QString> problem = KeepChoice(enabled);
    if (!problem || m_problemReported) {
        return std::nullopt;
    }
    m_problemReported = true;
    return QStringLiteral(
               "「音符を置いたときに音を出す」の選択を保存できません。"
               "選択は終了するまで有効ですが、次の起動には残りません。\n") +
           *problem;
}

QString NotePreviewController::SettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           kSettingsFile.toString();
}

void NotePreviewController::NotePlaced(int index) {
    if (!m_enabled || m_preview == nullptr || m_editor.grid().CellState[index] != 1) {
        return;
    }
    const PreviewNote note = PreviewNoteOf(m_editor.grid(), index, m_editor.pBoxText());
    m_preview->Play(note.channel, note.program, note.pitch, note.seconds);
}

}  // namespace ob
