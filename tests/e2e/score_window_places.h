#pragma once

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

}  // namespace ob::e2e
