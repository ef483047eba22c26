#pragma once

#include <QString>
#include <QStringView>
#include <QUndoCommand>
#include <QtGlobal>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "score/score_grid.h"

namespace ob {

class ScoreEditor;

// The names of the steps, as the undo stack shows them.
inline constexpr QStringView kPlaceStep = u"音符を置く";
inline constexpr QStringView kEmptyCellStep = u"音符を消す";
inline constexpr QStringView kKeySignatureStep = u"調号";
inline constexpr QStringView kClefStep = u"音部記号";
inline constexpr QStringView kClearStep = u"クリア";
inline constexpr QStringView kPreviousNoteStep = u"前の小節の音";
inline constexpr QStringView kInstrumentStep = u"モニタ楽器";
inline constexpr QStringView kLoadContentStep = u"楽譜を開く";

// Everything of the editor a step may change apart from the cells, small
// enough to keep whole on both sides of a step: the pictures are kept as codes
// of the few pictures the two columns can show.
struct StaffState {
    std::array<qint8, ScoreGrid::kRows> keySignature{};
    std::array<qint8, ScoreGrid::kRows> keySignaturePicture{};
    std::array<qint8, ScoreGrid::kRows> previousNotePicture{};
    qint8 clef = 0;
    qint8 startNoteSet = 0;
    qint8 startOctaveGroup = 0;
    qint8 restInput = 0;
    qint8 monitorInstrument = 1;
    QString noteIndicator;  // Label1

    friend bool operator==(const StaffState&, const StaffState&) = default;
};

// One cell before and after a step: its state and the row of its length in the
// note length table, -1 for none.
struct CellChange {
    quint16 index = 0;
    qint8 stateBefore = 0;
    qint8 lengthBefore = -1;
    qint8 stateAfter = 0;
    qint8 lengthAfter = -1;
};

// One change of the grid's content on the editor's undo stack: the cells that
// changed, the staff state when it changed, and the "P" box and MML texts when
// the step itself replaced them. Undo and redo put the editor into the state
// before or after the step and announce each element that changes through the
// editor's own signals, so the window follows; they never run a handler.
class ScoreStep final : public QUndoCommand {
  public:
    ScoreStep(ScoreEditor& editor, QStringView name, std::vector<CellChange> cells,
              std::optional<std::pair<StaffState, StaffState>> staff,
              std::optional<std::pair<QString, QString>> pBox,
              std::optional<std::pair<QString, QString>> mmlText);

    void undo() override;
    void redo() override;

    // The staff state the editor is in now.
    static StaffState StaffOf(const ScoreEditor& editor);

  private:
    void Apply(bool after);

    ScoreEditor& m_editor;
    std::vector<CellChange> m_cells;
    std::unique_ptr<const std::pair<StaffState, StaffState>> m_staff;
    std::unique_ptr<const std::pair<QString, QString>> m_pBox;
    std::unique_ptr<const std::pair<QString, QString>> m_mmlText;
    // The change is made by the handler before the step is pushed; the push's
    // own redo finds it done.
    bool m_done = true;
};

// Records what one handler changes as one step: made before the change with the
// cells the handler may touch, it pushes the step when it goes out of scope,
// unless nothing changed.
class StepRecorder {
  public:
    StepRecorder(ScoreEditor& editor, QStringView name, std::vector<int> cells = {});
    ~StepRecorder();
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    // The MML text box's text before and after the step, for a step that replaces it.
    void SetMmlText(QString before, QString after);

  private:
    ScoreEditor& m_editor;
    QStringView m_name;
    std::vector<CellChange> m_cells;
    StaffState m_staff;
    QString m_pBox;
    std::optional<std::pair<QString, QString>> m_mmlText;
};

}  // namespace ob
