#include "ui/score/note_preview_controller.h"

#include <QSettings>
#include <algorithm>

#include "common/numeric_text.h"
#include "player/mml/mml_parser.h"
#include "preview/note_preview.h"
#include "score/note_pitch.h"
#include "ui/score/score_editor.h"

namespace ob {

namespace {

// QSettings' user scope puts this at $XDG_CONFIG_HOME/orfa-beginner/orfa-beginner.ini.
constexpr QStringView kSettingsOwner = u"orfa-beginner";
constexpr QStringView kEnabledKey = u"NotePreview/Enabled";

QSettings UserSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kSettingsOwner.toString(),
                     kSettingsOwner.toString());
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
    m_enabled = UserSettings().value(kEnabledKey.toString(), true).toBool();
    connect(&editor, &ScoreEditor::notePlaced, this, &NotePreviewController::NotePlaced);
}

void NotePreviewController::SetEnabled(bool enabled) {
    m_enabled = enabled;
    QSettings settings = UserSettings();
    settings.setValue(kEnabledKey.toString(), enabled);
}

QString NotePreviewController::SettingsFilePath() {
    return UserSettings().fileName();
}

void NotePreviewController::NotePlaced(int index) {
    if (!m_enabled || m_preview == nullptr || m_editor.Grid().CellState[index] != 1) {
        return;
    }
    const PreviewNote note = PreviewNoteOf(m_editor.Grid(), index, m_editor.PBoxText());
    m_preview->Play(note.channel, note.program, note.pitch, note.seconds);
}

}  // namespace ob
