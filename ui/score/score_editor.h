#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUndoStack>
#include <array>

#include "score/score_content.h"
#include "score/score_grid.h"

namespace ob {

class MessageBoxes;
class Player;
struct Module1;

// The monitor instrument the window names until a drum set is chosen.
inline constexpr QStringView kNormalInstrument = u"ﾓﾆﾀ楽器";

// The rules of the score window without its widgets: note entry, the staff
// controls and convert-and-play over the one ScoreGrid. The window forwards its
// handlers here and shows what the signals announce; the staff view paints
// straight from this object.
class ScoreEditor final : public QObject {
    Q_OBJECT
  public:
    // The mark option selected instead of a length option.
    enum class Mark { None, Sharp, Flat, Natural };
    static constexpr int kLengthPictures = 7;

    ScoreEditor(MessageBoxes& messages, Player& player, const Module1& settings, QString playFolder,
                QObject* parent = nullptr);

    ScoreGrid& grid() { return m_grid; }
    const ScoreGrid& grid() const { return m_grid; }
    Mark selectedMark() const { return m_mark; }
    // The "P" box text as last changed.
    const QString& pBoxText() const { return m_pBoxText; }
    // Label1's text as last shown.
    const QString& noteIndicator() const { return m_noteIndicator; }
    // Label4's text for a monitor instrument.
    static QString InstrumentLabel(int monitorInstrument);
    // The changes of the grid's content, one step per handler that changed it.
    QUndoStack& steps() { return m_steps; }

    // The pictures each element shows, relative to the application folder;
    // empty for none. A grid cell's follows from its state and length.
    QString cellPicture(int index) const;
    const QString& keySignaturePicture(int line) const { return m_keySignature.at(line); }
    const QString& previousNotePicture(int line) const { return m_previousNote.at(line); }
    QString clefPicture() const;
    // Length picture j (0..6) beside the length options.
    static QStringView LengthPicture(int j);

    // What the user has entered, as one value.
    ScoreContent content() const;
    // Shows a content as if the user had entered it: cells, signs, clef,
    // previous-note line, instrument and the "P" box, each element announcing
    // its change. The content must be valid (IsValidContent).
    void SetContent(const ScoreContent& content);
    // SetContent as one step that undo takes back whole. The MML text box, whose
    // text belonged to the score that was there, is emptied; undoing the step
    // puts its text back unless it was typed over since.
    void LoadContent(const ScoreContent& content);

    // The grid differs from what it was when it was last opened, saved or
    // cleared (or the window started); the "P" box, kept in the settings, is no
    // part of it.
    bool isContentChanged() const;
    // What the grid holds now counts as kept: it was opened or saved.
    void MarkContentKept();

    // The model as a freshly loaded window has it before its start, with no
    // steps to undo; the window's text boxes are the window's to empty.
    void Reset();
    // The start of the window up to its reading of the settings.
    void Form1_Load();

    // Note entry.
    void Image1_MouseUp(int index, int button);
    void Option1_Click(int index);
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void HScroll1_Change(int value);
    void Form1_MouseUp(int button);
    // Staff controls and commands.
    void Image9_Click(int index);
    void Image10_Click(int index);
    void Command1_Click();
    // Undoing the clear puts the MML text box's text back unless it was typed over since.
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Text2_Change(const QString& text);
    // The MML text box's text as the user left it.
    void Text1_Change(const QString& text);

  signals:
    // The picture of an element may have changed.
    void cellChanged(int index);
    void keySignatureChanged(int line);
    void previousNoteChanged(int line);
    void clefChanged();
    void lengthPictureShown(int j, QStringView picture);
    // Length option k is to be selected; its Click comes back at once.
    void lengthOptionSelected(int k);
    // The scroll bar is to be moved; its change comes back at once.
    void scrollValueSet(int value);
    void noteIndicatorChanged(const QString& text);  // Label1
    void instrumentChanged(const QString& text);     // Label4
    void mmlTextChanged(const QString& text);        // Text1; empty clears it
    // The "P" box is to show this text; its change comes back at once.
    void pBoxTextSet(const QString& text);
    // A release has just placed a note in this cell (not a rest, nor a mark).
    void notePlaced(int index);

  private:
    friend class ScoreStep;
    friend class StepRecorder;

    void EmptyCell(int index);
    void ShowNoteIndicator(const QString& text);
    void SetKeySignaturePicture(int line, QStringView picture);
    // The same picture (or none) on every line of the previous-note column.
    void SetPreviousNotePictures(QStringView picture);
    void SetPreviousNotePicture(int line, QStringView picture);
    void SelectLengthOption(int k);
    void ShowMmlText(const QString& text);

    MessageBoxes& m_messages;
    Player& m_player;
    const Module1& m_settings;
    QString m_playFolder;

    ScoreGrid m_grid;
    Mark m_mark = Mark::None;
    QString m_pBoxText;
    std::array<QString, ScoreGrid::kRows> m_keySignature;
    std::array<QString, ScoreGrid::kRows> m_previousNote;
    QString m_noteIndicator;
    QString m_mmlText;  // what the MML text box shows
    ScoreContent m_keptContent;
    QUndoStack m_steps;
};

}  // namespace ob
