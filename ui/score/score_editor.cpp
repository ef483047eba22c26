/*
 * Turns the score window's events into changes of one grid and announces what changed by signal. A
 * handler that edits cells or staff first creates a StepRecorder, which snapshots the old state
 * and pushes an undo step when it goes out of scope, early returns included. Length choices travel
 * in a circle: the editor emits lengthOptionSelected and stores the length when Option1_Click
 * comes back. content and SetContent carry the whole score out and in as one value, which also
 * serves to detect unsaved changes. Converting and playing only reads the score's notes and leaves
 * no step.
 */
#include "ui/score/score_editor.h"

#include "common/app_folder.h"
#include "kit/message_boxes.h"
#include "playback/play_file.h"
#include "playback/player.h"
#include "score/mml_converter.h"
#include "settings/module1.h"
#include "ui/score/score_pictures.h"
#include "ui/score/score_steps.h"

namespace ob {
namespace {

constexpr QStringView kNoStartNoteMessage = u"前の小節の最後の音符の位置を指定してください。";
constexpr QStringView kDrumSet = u"ﾄﾞﾗﾑｾｯﾄ";
constexpr QStringView kNoteIndicator = u"♪";
constexpr QStringView kRestIndicator = u"休";

constexpr int kLengthOptions = kNoteLengthCount;
constexpr int kStartScrollValue = 100;
// The "P" box keeps at most three characters typed one by one.
constexpr int kPBoxRejectedLength = 4;
// Far more steps than a melody of 1344 cells needs; the largest step, a clear
// or an open of a full grid, holds 8 KB.
constexpr int kUndoLimit = 1000;

constexpr std::array<QStringView, ScoreEditor::kLengthPictures> kLengthPictureFiles{
    u"\\onpu\\1.bmp",  u"\\onpu\\2.bmp",  u"\\onpu\\4.bmp", u"\\onpu\\8.bmp",
    u"\\onpu\\16.bmp", u"\\onpu\\32.bmp", u"\\onpu\\64.bmp"};

// The picture name of a length text; empty for a text the table does not hold.
QString LengthPictureName(const QString& lengthText) {
    for (const NoteLength& length : NoteLengthTable()) {
        if (length.text == lengthText) {
            return length.pictureName;
        }
    }
    return {};
}

}  // namespace

ScoreEditor::ScoreEditor(MessageBoxes& messages, Player& player, const Module1& settings,
                         QString playFolder, QObject* parent)
    : QObject(parent),
      m_messages(messages),
      m_player(player),
      m_settings(settings),
      m_playFolder(std::move(playFolder)) {
    // Qt accepts a limit only while the stack is empty, so it is set before any step exists.
    m_steps.setUndoLimit(kUndoLimit);
}

// State 1 is a note, 2 a rest, 3 a sharp, 4 a flat, 5 a natural; any other value shows nothing.
// Notes and rests of one length share a picture name and differ only in the folder.
QString ScoreEditor::cellPicture(int index) const {
    switch (m_grid.CellState.at(index)) {
        case 1:
        case 2: {
            const QString name = LengthPictureName(m_grid.CellLength.at(index));
            if (name.isEmpty()) {
                return {};
            }
            return (m_grid.CellState[index] == 1 ? kNoteFolder : kRestFolder).toString() + name;
        }
        case 3:
            return kSharpPicture.toString();
        case 4:
            return kFlatPicture.toString();
        case 5:
            return kNaturalPicture.toString();
        default:
            return {};
    }
}

QString ScoreEditor::InstrumentLabel(int monitorInstrument) {
    return (monitorInstrument == 2 ? kDrumSet : kNormalInstrument).toString();
}

QString ScoreEditor::clefPicture() const {
    return (m_grid.Clef == 0 ? kTrebleClefPicture : kBassClefPicture).toString();
}

QStringView ScoreEditor::LengthPicture(int j) {
    return kLengthPictureFiles.at(j);
}

void ScoreEditor::Reset() {
    // The old steps hold differences against the grid about to be replaced and could not be
    // applied to the new one.
    m_steps.clear();
    const ScoreGrid before = m_grid;
    // Replaced before any signal goes out, so a view that repaints on one already reads the new
    // grid.
    m_grid = ScoreGrid{};
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        if (before.CellState[i] != 0) {
            emit cellChanged(i);
        }
    }
    if (before.Clef != m_grid.Clef) {
        emit clefChanged();
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        SetKeySignaturePicture(line, {});
    }
    SetPreviousNotePictures({});
    ShowNoteIndicator(QString());
    emit instrumentChanged(kNormalInstrument.toString());
}

ScoreContent ScoreEditor::content() const {
    ScoreContent content;
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        content.cellState[i] = m_grid.CellState[i];
        content.cellLength[i] = m_grid.CellLength[i];
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        const QString& picture = m_keySignature[line];
        content.keySignatureSign[line] =
            picture == kSharpPicture ? 1 : (picture == kFlatPicture ? 2 : 0);
        // The hint picture does not match here, so a column full of hints reports no start line.
        if (m_grid.StartNoteSet != 0 && m_previousNote[line] == kStartNotePicture) {
            content.previousNoteLine = line;
        }
    }
    content.clef = m_grid.Clef;
    content.pBox = m_pBoxText;
    content.monitorInstrument = m_grid.MonitorInstrument;
    return content;
}

// Records no step itself; LoadContent wraps it for that. The clef must be set before the start
// note, because OctaveGroup depends on it.
void ScoreEditor::SetContent(const ScoreContent& content) {
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        if (m_grid.CellState[i] != content.cellState[i] ||
            m_grid.CellLength[i] != content.cellLength[i]) {
            m_grid.CellState[i] = content.cellState[i];
            m_grid.CellLength[i] = content.cellLength[i];
            emit cellChanged(i);
        }
    }
    if (m_grid.Clef != content.clef) {
        m_grid.Clef = content.clef;
        emit clefChanged();
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        m_grid.KeySignature[line] = 0;
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        const int sign = content.keySignatureSign[line];
        SetKeySignaturePicture(line, sign == 1   ? kSharpPicture
                                     : sign == 2 ? kFlatPicture
                                                 : QStringView());
        if (sign != 0) {
            for (int classLine = line % 7; classLine < ScoreGrid::kRows; classLine += 7) {
                m_grid.KeySignature[classLine] = sign;
            }
        }
    }
    SetPreviousNotePictures({});
    if (content.previousNoteLine >= 0) {
        m_grid.StartNoteSet = 1;
        SetPreviousNotePicture(content.previousNoteLine, kStartNotePicture);
        m_grid.StartOctaveGroup = OctaveGroup(m_grid.Clef, content.previousNoteLine + 1);
    } else {
        m_grid.StartNoteSet = 0;
    }
    m_grid.MonitorInstrument = content.monitorInstrument;
    emit instrumentChanged(
        (content.monitorInstrument == 2 ? kDrumSet : kNormalInstrument).toString());
    if (m_pBoxText != content.pBox) {
        // Without a window nothing answers the signal; the text is the model's either way.
        m_pBoxText = content.pBox;
        emit pBoxTextSet(content.pBox);
    }
}

void ScoreEditor::LoadContent(const ScoreContent& content) {
    // The recorder reads the old cell values when it is built, so the differing cells are listed
    // before SetContent overwrites them.
    std::vector<int> cells;
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        if (m_grid.CellState[i] != content.cellState[i] ||
            m_grid.CellLength[i] != content.cellLength[i]) {
            cells.push_back(i);
        }
    }
    StepRecorder step(*this, kLoadContentStep, std::move(cells));
    step.SetMmlText(m_mmlText, QString());
    SetContent(content);
    ShowMmlText(QString());
}

bool ScoreEditor::isContentChanged() const {
    ScoreContent now = content();
    // Taking over the kept text makes the P box compare equal whatever it holds.
    now.pBox = m_keptContent.pBox;
    return !(now == m_keptContent);
}

void ScoreEditor::MarkContentKept() {
    m_keptContent = content();
}

void ScoreEditor::ShowMmlText(const QString& text) {
    m_mmlText = text;
    emit mmlTextChanged(text);
}

// Follows the user's typing, so that an undo step can tell whether the box still shows the text
// the step left there.
void ScoreEditor::Text1_Change(const QString& text) {
    m_mmlText = text;
}

void ScoreEditor::Form1_Load() {
    m_grid.MonitorInstrument = 1;
    SelectLengthOption(4);
    // Before the bar moves, so that its change finds no difference.
    m_grid.LastScrollValue = kStartScrollValue;
    emit scrollValueSet(kStartScrollValue);
    m_grid.RestInput = 0;
    for (int j = 0; j < kLengthPictures; ++j) {
        emit lengthPictureShown(j, kLengthPictureFiles[j]);
    }
    // A fresh grid has the treble clef.
    emit clefChanged();
}

// LengthIndex is not written here; it changes when the window's click comes back through
// Option1_Click, which also drops a selected mark.
void ScoreEditor::SelectLengthOption(int k) {
    emit lengthOptionSelected(k);
}

// State and length go together, so no length outlives its note. An already empty cell emits
// nothing, which keeps clearing the whole grid to the repaints it needs.
void ScoreEditor::EmptyCell(int index) {
    const bool shown = m_grid.CellState[index] != 0;
    m_grid.CellState[index] = 0;
    m_grid.CellLength[index].clear();
    if (shown) {
        emit cellChanged(index);
    }
}

void ScoreEditor::ShowNoteIndicator(const QString& text) {
    m_noteIndicator = text;
    emit noteIndicatorChanged(text);
}

// Changes the picture only; callers keep m_grid.KeySignature in line with it for the whole pitch
// class.
void ScoreEditor::SetKeySignaturePicture(int line, QStringView picture) {
    QString& shown = m_keySignature.at(line);
    if (shown != picture) {
        shown = picture.toString();
        emit keySignatureChanged(line);
    }
}

void ScoreEditor::SetPreviousNotePicture(int line, QStringView picture) {
    QString& shown = m_previousNote.at(line);
    if (shown != picture) {
        shown = picture.toString();
        emit previousNoteChanged(line);
    }
}

void ScoreEditor::SetPreviousNotePictures(QStringView picture) {
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        SetPreviousNotePicture(line, picture);
    }
}

// A release on a filled cell empties it, whatever the button or mark, so replacing a note takes
// two releases. On an empty cell a selected mark wins over the length; otherwise button 2 enters a
// rest and any other button a note.
void ScoreEditor::Image1_MouseUp(int index, int button) {
    // Created before any change, since the step's name and old values come from the cell as it
    // stands now.
    StepRecorder step(*this, m_grid.CellState[index] != 0 ? kEmptyCellStep : kPlaceStep, {index});
    if (m_grid.CellState[index] != 0) {
        EmptyCell(index);
        return;
    }
    switch (m_mark) {
        case Mark::Sharp:
            m_grid.CellState[index] = 3;
            emit cellChanged(index);
            return;
        case Mark::Flat:
            m_grid.CellState[index] = 4;
            emit cellChanged(index);
            return;
        case Mark::Natural:
            m_grid.CellState[index] = 5;
            emit cellChanged(index);
            return;
        case Mark::None:
            break;
    }

    m_grid.RestInput = 0;
    QStringView indicator = kNoteIndicator;
    if (button == 2) {
        m_grid.RestInput = 1;
        indicator = kRestIndicator;
    }
    ShowNoteIndicator(indicator.toString());
    m_grid.CellLength[index] = NoteLengthTable()[m_grid.LengthIndex].text;
    m_grid.CellState[index] = m_grid.RestInput == 0 ? 1 : 2;
    emit cellChanged(index);
    if (m_grid.CellState[index] == 1) {
        emit notePlaced(index);
    }
}

void ScoreEditor::Option1_Click(int index) {
    m_mark = Mark::None;
    m_grid.LengthIndex = index;
}

void ScoreEditor::Option2_Click() {
    m_mark = Mark::Sharp;
}
void ScoreEditor::Option3_Click() {
    m_mark = Mark::Flat;
}
void ScoreEditor::Option4_Click() {
    m_mark = Mark::Natural;
}

// Only the direction of the move counts: 100 to 130 goes one option up, just as 100 to 101 does.
// At either end the selection stays, but the value is still remembered for the next comparison.
void ScoreEditor::HScroll1_Change(int value) {
    if (value > m_grid.LastScrollValue) {
        if (m_grid.LengthIndex < kLengthOptions - 1) {
            SelectLengthOption(m_grid.LengthIndex + 1);
        }
    } else if (value < m_grid.LastScrollValue && m_grid.LengthIndex > 0) {
        SelectLengthOption(m_grid.LengthIndex - 1);
    }
    m_grid.LastScrollValue = value;
}

void ScoreEditor::Form1_MouseUp(int button) {
    // From a dotted length one step reaches its plain neighbour.
    const int step = m_grid.LengthIndex % 2 == 1 ? 1 : 2;
    // Button 1 lowers the index, button 2 raises it. From 4 a step of 2 reaches 2 or 6; from 5 a
    // step of 1 reaches 4 or 6. The steps end exactly on 0 and 12: 1 and 2 both go down to 0, 10
    // and 11 both go up to 12.
    if (m_grid.LengthIndex > 0 && button == 1) {
        m_grid.LengthIndex -= step;
        SelectLengthOption(m_grid.LengthIndex);
    }
    if (m_grid.LengthIndex < 12 && button == 2) {
        m_grid.LengthIndex += step;
        SelectLengthOption(m_grid.LengthIndex);
    }
}

void ScoreEditor::Image9_Click(int index) {
    StepRecorder step(*this, kKeySignatureStep);
    const int current = m_grid.KeySignature.at(index);
    QStringView picture;
    int value = 0;
    if (current == 0) {
        picture = kSharpPicture;
        value = 1;
    } else if (current == 1) {
        picture = kFlatPicture;
        value = 2;
    }
    SetKeySignaturePicture(index, picture);
    // The value goes to the whole pitch class; the class's other lines lose
    // their pictures so that no line shows a sign it no longer has.
    for (int line = index % 7; line < ScoreGrid::kRows; line += 7) {
        m_grid.KeySignature[line] = value;
        if (line != index) {
            SetKeySignaturePicture(line, {});
        }
    }
}

void ScoreEditor::Image10_Click(int index) {
    StepRecorder step(*this, kPreviousNoteStep);
    m_grid.StartNoteSet = 1;
    // Clearing the column first leaves one marked line and also removes the hints of a failed
    // convert.
    SetPreviousNotePictures({});
    SetPreviousNotePicture(index, kStartNotePicture);
    m_grid.StartOctaveGroup = OctaveGroup(m_grid.Clef, index + 1);
}

void ScoreEditor::Command1_Click() {
    QString mml;
    if (Convert(m_grid, mml) == ConvertResult::NoStartNote) {
        m_messages.Show(kNoStartNoteMessage.toString(), MsgButtons::Ok, MsgIcon::None);
        SetPreviousNotePictures(kStartNoteHintPicture);
        return;
    }
    // Shown before the file is written, so the MML stays visible even when writing fails.
    ShowMmlText(mml);
    const FileResult written = WritePlayFile(m_grid, m_pBoxText, mml, m_playFolder);
    if (!written.ok()) {
        // A player started on a stale or half-written file would play the wrong tune.
        m_messages.Show(
            QStringLiteral("演奏ファイル（tyoi.txt）を書き込めませんでした。\n") + written.error,
            MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    m_player.LaunchPlayer(m_settings.PlayerPath, AppFile(m_playFolder, kPlayFileName));
}

// Empties the cells and the start note but keeps the clef, key signature, instrument and P box.
void ScoreEditor::Command2_Click() {
    std::vector<int> filled;
    for (int index = 0; index < ScoreGrid::kCells; ++index) {
        if (m_grid.CellState[index] != 0) {
            filled.push_back(index);
        }
    }
    {
        // The enclosing block ends the recorder, so the step is on the stack before the cleared
        // score is marked as kept.
        StepRecorder step(*this, kClearStep, std::move(filled));
        step.SetMmlText(m_mmlText, QString());
        ShowMmlText(QString());
        for (int index = 0; index < ScoreGrid::kCells; ++index) {
            EmptyCell(index);
        }
        SetPreviousNotePictures({});
        m_grid.StartNoteSet = 0;
    }
    MarkContentKept();
    m_player.ClosePlayerOnce();
}

// The start note's octave group was worked out for the old clef, so the start note is dropped and
// has to be chosen again; the key signature goes with it.
void ScoreEditor::Command3_Click() {
    StepRecorder step(*this, kClefStep);
    SetPreviousNotePictures({});
    m_grid.StartNoteSet = 0;
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        SetKeySignaturePicture(line, {});
        m_grid.KeySignature[line] = 0;
    }
    m_grid.Clef = m_grid.Clef == 0 ? 1 : 0;
    emit clefChanged();
}

void ScoreEditor::Command4_Click() {
    StepRecorder step(*this, kInstrumentStep);
    if (m_grid.MonitorInstrument == 1) {
        m_grid.MonitorInstrument = 2;
        emit instrumentChanged(kDrumSet.toString());
    } else {
        m_grid.MonitorInstrument = 1;
        emit instrumentChanged(kNormalInstrument.toString());
    }
}

// Typing is not recorded as a step. The text is stored before the box is emptied, so the empty
// text stored by the nested call is the one that remains.
void ScoreEditor::Text2_Change(const QString& text) {
    m_pBoxText = text;
    // Emptying the box raises this handler once more; it then finds nothing to do.
    if (text.length() == kPBoxRejectedLength) {
        emit pBoxTextSet(QString());
    }
}

}  // namespace ob
