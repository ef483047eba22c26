/*
 * Records what one handler changed in the score and replays it for undo and redo. A StepRecorder
 * snapshots the listed cells, the staff and the P box when built, compares them with the editor
 * when destroyed, and pushes a ScoreStep holding just the parts that differ. The step writes
 * either side back through Apply, emitting the editor's signals so that the views follow. Pictures
 * and lengths are stored as small codes, which keeps a long undo history compact.
 */
#include "ui/score/score_steps.h"

#include <QUndoStack>

#include "ui/score/score_editor.h"
#include "ui/score/score_pictures.h"

namespace ob {
namespace {

// The pictures the key-signature and previous-note columns can show; code 0 is none.
constexpr std::array<QStringView, 5> kColumnPictures{QStringView(), kSharpPicture, kFlatPicture,
                                                     kStartNotePicture, kStartNoteHintPicture};

// The code is the picture's index in kColumnPictures, so Apply can turn it back by plain indexing.
// An empty string equals the null view at index 0 and gives 0.
qint8 PictureCode(const QString& picture) {
    for (std::size_t code = 0; code < kColumnPictures.size(); ++code) {
        if (picture == kColumnPictures[code]) {
            return qint8(code);
        }
    }
    Q_ASSERT_X(false, "PictureCode", "a column shows a picture of its own");
    return 0;
}

// A length becomes its row in the note length table, and an empty one, as in cells with a mark or
// nothing, becomes -1. LengthText reverses this.
qint8 LengthCode(const QString& length) {
    if (length.isEmpty()) {
        return -1;
    }
    const auto& table = NoteLengthTable();
    for (int row = 0; row < kNoteLengthCount; ++row) {
        if (table[row].text == length) {
            return qint8(row);
        }
    }
    // Every writer of a cell takes its length from the table.
    Q_ASSERT_X(false, "LengthCode", "a cell holds a length of the table");
    return -1;
}

QString LengthText(qint8 code) {
    return code < 0 ? QString() : NoteLengthTable()[code].text;
}

}  // namespace

ScoreStep::ScoreStep(ScoreEditor& editor, QStringView name, std::vector<CellChange> cells,
                     std::optional<std::pair<StaffState, StaffState>> staff,
                     std::optional<std::pair<QString, QString>> pBox,
                     std::optional<std::pair<QString, QString>> mmlText)
    : QUndoCommand(name.toString()), m_editor(editor), m_cells(std::move(cells)) {
    // The optional parts live on the heap, so a step that changed only a cell carries three null
    // pointers instead of two full staff states.
    if (staff) {
        m_staff = std::make_unique<const std::pair<StaffState, StaffState>>(std::move(*staff));
    }
    if (pBox) {
        m_pBox = std::make_unique<const std::pair<QString, QString>>(std::move(*pBox));
    }
    if (mmlText) {
        m_mmlText = std::make_unique<const std::pair<QString, QString>>(std::move(*mmlText));
    }
}

void ScoreStep::undo() {
    Apply(false);
}

void ScoreStep::redo() {
    // QUndoStack calls redo as soon as a step is pushed, but by then the handler has already made
    // the change. While m_done is set the call only clears it; later calls apply the step.
    if (m_done) {
        m_done = false;
        return;
    }
    Apply(true);
}

// Only what the step itself changed is put back: a field the step left alone
// keeps what happened to it since (the hint pictures of a failed convert, say).
void ScoreStep::Apply(bool after) {
    ScoreEditor& e = m_editor;
    ScoreGrid& grid = e.m_grid;
    for (const CellChange& cell : m_cells) {
        grid.CellState[cell.index] = after ? cell.stateAfter : cell.stateBefore;
        grid.CellLength[cell.index] = LengthText(after ? cell.lengthAfter : cell.lengthBefore);
        emit e.cellChanged(cell.index);
    }
    if (m_staff) {
        const StaffState& from = after ? m_staff->first : m_staff->second;
        const StaffState& to = after ? m_staff->second : m_staff->first;
        // Compares the step's two sides, not the grid: a field that was equal before and after the
        // step is left alone even if the grid holds something else by now.
        auto take = [](int& field, qint8 was, qint8 value) {
            if (was != value) {
                field = value;
            }
        };
        for (int line = 0; line < ScoreGrid::kRows; ++line) {
            take(grid.KeySignature[line], from.keySignature[line], to.keySignature[line]);
        }
        take(grid.StartNoteSet, from.startNoteSet, to.startNoteSet);
        take(grid.StartOctaveGroup, from.startOctaveGroup, to.startOctaveGroup);
        take(grid.RestInput, from.restInput, to.restInput);
        if (from.clef != to.clef) {
            grid.Clef = to.clef;
            emit e.clefChanged();
        }
        for (int line = 0; line < ScoreGrid::kRows; ++line) {
            if (from.keySignaturePicture[line] != to.keySignaturePicture[line]) {
                e.SetKeySignaturePicture(line, kColumnPictures[to.keySignaturePicture[line]]);
            }
            if (from.previousNotePicture[line] != to.previousNotePicture[line]) {
                e.SetPreviousNotePicture(line, kColumnPictures[to.previousNotePicture[line]]);
            }
        }
        if (from.noteIndicator != to.noteIndicator) {
            e.ShowNoteIndicator(to.noteIndicator);
        }
        if (from.monitorInstrument != to.monitorInstrument) {
            grid.MonitorInstrument = to.monitorInstrument;
            emit e.instrumentChanged(ScoreEditor::InstrumentLabel(to.monitorInstrument));
        }
    }
    // The box takes the other side's text only while it shows what this side
    // left there: a text typed over since is the user's and stays.
    if (m_mmlText && e.m_mmlText == (after ? m_mmlText->first : m_mmlText->second)) {
        e.ShowMmlText(after ? m_mmlText->second : m_mmlText->first);
    }
    if (m_pBox) {
        // As SetContent does: the box's change comes back through its handler.
        e.m_pBoxText = after ? m_pBox->second : m_pBox->first;
        emit e.pBoxTextSet(e.m_pBoxText);
    }
}

// Captures what a step may restore outside the cells and the text boxes. The selected length, the
// mark and the scroll value are not part of it, so undo leaves the entry tools as they are.
StaffState ScoreStep::StaffOf(const ScoreEditor& editor) {
    const ScoreGrid& grid = editor.m_grid;
    StaffState staff;
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        staff.keySignature[line] = qint8(grid.KeySignature[line]);
        staff.keySignaturePicture[line] = PictureCode(editor.m_keySignature[line]);
        staff.previousNotePicture[line] = PictureCode(editor.m_previousNote[line]);
    }
    staff.clef = qint8(grid.Clef);
    staff.startNoteSet = qint8(grid.StartNoteSet);
    staff.startOctaveGroup = qint8(grid.StartOctaveGroup);
    staff.restInput = qint8(grid.RestInput);
    staff.monitorInstrument = qint8(grid.MonitorInstrument);
    staff.noteIndicator = editor.m_noteIndicator;
    return staff;
}

// Must be built before the first change. Cells have to be named by the caller, and a change to a
// cell not in the list is not recorded; the staff and the P box are compared as a whole.
StepRecorder::StepRecorder(ScoreEditor& editor, QStringView name, std::vector<int> cells)
    : m_editor(editor),
      m_name(name),
      m_staff(ScoreStep::StaffOf(editor)),
      m_pBox(editor.m_pBoxText) {
    const ScoreGrid& grid = editor.m_grid;
    m_cells.reserve(cells.size());
    for (const int index : cells) {
        m_cells.push_back(CellChange{quint16(index), qint8(grid.CellState[index]),
                                     LengthCode(grid.CellLength[index])});
    }
}

// The caller passes both texts, because the recorder does not read the MML box itself. Handlers
// that never call this leave the box out of their step.
void StepRecorder::SetMmlText(QString before, QString after) {
    m_mmlText.emplace(std::move(before), std::move(after));
}

// Runs on each way out of the handler. Listed cells that ended as they began are left out, and
// each other part is kept only if it differs.
StepRecorder::~StepRecorder() {
    const ScoreGrid& grid = m_editor.m_grid;
    std::vector<CellChange> changed;
    for (CellChange cell : m_cells) {
        cell.stateAfter = qint8(grid.CellState[cell.index]);
        cell.lengthAfter = LengthCode(grid.CellLength[cell.index]);
        if (cell.stateAfter != cell.stateBefore || cell.lengthAfter != cell.lengthBefore) {
            changed.push_back(cell);
        }
    }
    changed.shrink_to_fit();
    const StaffState staffAfter = ScoreStep::StaffOf(m_editor);
    std::optional<std::pair<StaffState, StaffState>> staff;
    if (!(staffAfter == m_staff)) {
        staff.emplace(m_staff, staffAfter);
    }
    std::optional<std::pair<QString, QString>> pBox;
    if (m_editor.m_pBoxText != m_pBox) {
        pBox.emplace(m_pBox, m_editor.m_pBoxText);
    }
    if (m_mmlText && m_mmlText->first == m_mmlText->second) {
        m_mmlText.reset();
    }
    // A handler that changed nothing adds no step: clicking the line that already carries the
    // start mark clears and sets the same picture, and both snapshots are equal.
    if (changed.empty() && !staff && !pBox && !m_mmlText) {
        return;
    }
    // The stack takes ownership of the step and, as part of the push, discards any undone steps
    // that could still have been redone.
    m_editor.m_steps.push(new ScoreStep(m_editor, m_name, std::move(changed), std::move(staff),
                                        std::move(pBox), std::move(m_mmlText)));
}

}  // namespace ob
