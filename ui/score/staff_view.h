#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <array>

#include "score/score_grid.h"
#include "ui/score/staff_cursor.h"

namespace ob {

class PictureCache;
class ScoreEditor;

// The staff area of the score window as one widget: the 1344 grid cells, the
// key-signature and previous-note columns, the staff, guide, bar and separator
// lines and the clef. It paints them in their stacking order, each element with
// the picture the score editor holds for it, and decides itself which element
// a click or release belongs to. With the focus it shows a cell cursor that
// the keys move and that Enter, Space and Delete click on.
class StaffView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLines = ScoreGrid::kRows;
    static constexpr int kCells = ScoreGrid::kCells;

    StaffView(const ScoreEditor& model, PictureCache& pictures, QWidget* parent = nullptr);

    // The view's place on the window, in pixels of the client area.
    static QRect DesignedGeometry();

    // Places in the view's own coordinates.
    static QRect CellRect(int index);
    static QRect KeySignatureRect(int line);
    static QRect PreviousNoteRect(int line);
    // A pixel that this element alone covers: no neighbour overlaps it and no
    // bar line crosses it.
    static QPoint CellPoint(int index);
    static QPoint KeySignaturePoint(int line);
    static QPoint PreviousNotePoint(int line);
    // Bar line b (0..4) and staff or guide line m (0..10), in view coordinates.
    static int BarLineX(int bar);
    static int StaffLineY(int line);
    // The clef at its picture's own size; the designed size while it shows none.
    QRect clefRect() const;
    // The place of a cursor column (StaffCursor) on a line.
    static QRect PlaceRect(int column, int line);

    const ScoreEditor& model() const { return m_model; }
    const StaffCursor& Cursor() const { return m_cursor; }

    // The element's picture changed in the model: its place is painted again.
    void CellChanged(int index);
    void KeySignatureChanged(int line);
    void PreviousNoteChanged(int line);
    void ClefChanged();

    // What each element shows, relative to the application folder; empty for none.
    QString cellPicture(int index) const;
    QString keySignaturePicture(int line) const;
    QString previousNotePicture(int line) const;
    QString clefPicture() const;

  signals:
    // A button was released on grid cell `index` (button code 1, 2 or 4).
    void cellReleased(int index, int button);
    void keySignatureClicked(int line);
    void previousNoteClicked(int line);
    // A release over a line or bare window: it belongs to the window's background.
    void backgroundReleased(int button);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    enum class Kind { Inert, Background, GridCell, KeySignature, PreviousNote };
    struct Hit {
        Kind kind = Kind::Background;
        int index = -1;
        bool operator==(const Hit&) const = default;
    };
    Hit HitTest(QPoint point) const;
    void PaintCell(QPainter& painter, const QRect& rect, const QString& picture);
    void UpdateCursor(QPoint point);
    // The place under the keyboard cursor is painted again and announced.
    void MoveCursorTo(int column, int line);
    void AnnounceCursor();
    // A key on the cursor's place does what a release of this button there does.
    void ClickAtCursor(int button);
    void ReturnFocus();

    const ScoreEditor& m_model;
    PictureCache& m_pictures;
    // Where the clef was last painted, so that a smaller one leaves no trace.
    QRect m_clefPainted;

    // Like the window system's capture: a release belongs to the element that
    // took the press, wherever the pointer has moved since.
    bool m_captured = false;
    Hit m_capture;
    bool m_leftPressed = false;
    Hit m_leftPress;
    bool m_crossHair = false;

    StaffCursor m_cursor;
    // The widget that had the focus before the staff took it.
    QPointer<QWidget> m_focusBefore;
};

}  // namespace ob
