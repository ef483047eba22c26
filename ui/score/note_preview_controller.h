#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <optional>

#include "score/score_grid.h"

namespace ob {

class NotePreview;
class ScoreEditor;

// The note a placed cell sounds: what the player plays for it after a convert,
// for a quarter note at the P box's tempo, but never longer than kLongest.
struct PreviewNote {
    static constexpr double kLongest = 0.6;
    int channel = 0;
    int program = 0;
    int pitch = 60;
    double seconds = 0.5;
};
PreviewNote PreviewNoteOf(const ScoreGrid& grid, int cellIndex, QStringView pBoxText);
// The tempo the player takes from the header the play file writes for this P text.
double PreviewTempo(QStringView pBoxText);

// Sounds each note as the user places it, while the choice 「音符を置いたときに音を
// 出す」 is on. The choice is kept in the user's configuration folder, apart from
// the settings file of the application folder.
class NotePreviewController final : public QObject {
    Q_OBJECT
  public:
    // `preview` may be null: then nothing sounds, and the choice is still kept.
    NotePreviewController(ScoreEditor& editor, NotePreview* preview, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    // The choice holds for this run whatever happens; when it cannot be kept for
    // the next (the folder is a file, a lock is held, the file is not one we
    // read), the first such call returns why, in Japanese, and later calls
    // return nullopt.
    [[nodiscard]] std::optional<QString> SetEnabled(bool enabled);

    // The INI file the choice is kept in.
    static QString SettingsFilePath();

  private:
    void NotePlaced(int index);

    ScoreEditor& m_editor;
    NotePreview* m_preview;
    bool m_enabled = true;
    bool m_problemReported = false;
};

}  // namespace ob
