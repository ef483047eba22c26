#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <array>

#include "score/score_grid.h"

namespace ob {

class PictureCache;

// The staff area of the score window as one widget: the 1344 grid cells, the
// key-signature and previous-note columns, the staff, guide, bar and separator
// lines and the clef. It paints them in their stacking order and decides
// itself which element a click or release belongs to.
class StaffView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLines = ScoreGrid::kRows;
    static constexpr int kCells = ScoreGrid::kCells;

    explicit StaffView(PictureCache& pictures, QWidget* parent = nullptr);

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
    QRect ClefRect() const;

    // An empty relative path empties the element's picture.
    void SetCellPicture(int index, QStringView relativePath);
    void SetKeySignaturePicture(int line, QStringView relativePath);
    void SetPreviousNotePicture(int line, QStringView relativePath);
    void SetClefPicture(QStringView relativePath);

    const QString& CellPicture(int index) const { return m_cells.at(index); }
    const QString& KeySignaturePicture(int line) const { return m_keySignature.at(line); }
    const QString& PreviousNotePicture(int line) const { return m_previousNote.at(line); }
    const QString& ClefPicture() const { return m_clef; }

  signals:
    // A button was released on grid cell `index` (button code 1, 2 or 4).
    void cellReleased(int index, int button);
    void keySignatureClicked(int line);
    void previousNoteClicked(int line);
    // A release over a line or bare window: it belongs to the window's background.
    void backgroundReleased(int button);

  protected:
    void paintEvent(QPaintEvent* event) override;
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

    PictureCache& m_pictures;
    std::array<QString, kCells> m_cells;
    std::array<QString, kLines> m_keySignature;
    std::array<QString, kLines> m_previousNote;
    QString m_clef;

    // Like the window system's capture: a release belongs to the element that
    // took the press, wherever the pointer has moved since.
    bool m_captured = false;
    Hit m_capture;
    bool m_leftPressed = false;
    Hit m_leftPress;
    bool m_crossHair = false;
};

}  // namespace ob
