#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringView>

// The score window as a user sees it on the screen: its caption and places in its
// client area, in pixels (designed in twips, 15 to a pixel). The client area lies
// at the bottom of the top-level window, under the menu bar.
namespace ob::e2e {

constexpr QStringView kScoreCaption = u"Orfaビギナー Ver.2.0";
constexpr int kScoreClientHeight = 297;
// The class of the player's window.
inline const QString kPlayerClass = QStringLiteral("CN_ORFA");

// The cell of the staff in `column`, on `line` (0 the lowest of 21).
inline QPoint CellPoint(int column, int line) {
    return {47 + 10 * column + 5, 59 + 6 * (20 - line) + 3};
}
inline QPoint KeySignaturePoint(int line) {
    return {27 + 5, 59 + 6 * (20 - line) + 3};
}
inline QPoint PreviousNotePoint(int line) {
    return {37 + 5, 59 + 6 * (20 - line) + 3};
}
// The options of the note and rest length above the staff, by their number.
inline QPoint LengthOptionPoint(int k) {
    return {123 + 40 * (k / 2) + 6, (k % 2 == 0 ? 14 : 29) + 6};
}
inline const QPoint kSharpOption{404 + 6, 28 + 7};
inline const QPoint kConvertButton{616 + 30, 23};
inline const QPoint kClearButton{483 + 20, 23};
inline const QPoint kCopyButton{525 + 20, 23};
inline const QPoint kEditButton{567 + 20, 23};
inline const QPoint kClefButton{9 + 8, 42 + 8};
inline const QPoint kInstrumentButton{28 + 7, 6 + 7};
inline const QPoint kPBox{54 + 12, 22 + 9};

// The editor that 編集 opens: its caption, the height of its client area, which
// lies at the bottom of its top-level window under the menu bar, and places in it.
constexpr QStringView kEditorCaption = u"新規作成";
constexpr int kEditorClientHeight = 486;
inline const QPoint kEditorText{370, 250};
inline const QPoint kMonitorButton{678 + 25, 3 + 20};

// The melody the end-to-end tests click in: F sharp in the key signature, a
// quarter note on middle C, F, a quarter rest, a sharp mark, an eighth note beside
// it, a chord of two eighths and an octave up, after a bar that ended on middle
// C. As its score file, and as the MML it converts to.
inline const QByteArray kMelodyScoreFile =
    "OBSCORE 1.0\n"
    "clef treble\n"
    "key 7 sharp\n"
    "previous 4\n"
    "instrument normal\n"
    "p \"120\"\n"
    "cell 1 4 note 4\n"
    "cell 2 7 note 4\n"
    "cell 3 10 rest 4\n"
    "cell 4 5 sharp\n"
    "cell 5 5 note 8\n"
    "cell 6 4 note 8\n"
    "cell 6 8 note 8\n"
    "cell 7 11 note 8\n"
    "end\n";
inline const QString kMelodyMml = QStringLiteral("┃d4f+4_4r+8[d8s8]8<d8   ┃   ┃   ┃   ┃");

}  // namespace ob::e2e
