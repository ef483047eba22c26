#pragma once

#include <QAbstractScrollArea>
#include <vector>

#include "player/window/text_lines.h"

class QTextLayout;

namespace ob::player::window {

// A read-only view of a text that never wraps and lays out only what is in
// sight: a line of four million characters or four million lines cost no more
// to show than a short file. Text can be selected with the mouse and copied.
class MmlTextView final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit MmlTextView(QWidget* parent = nullptr);

    void SetText(QString text);
    const TextLines& lines() const { return m_lines; }

    // Selects [from, to) and scrolls so that the start of it is in sight.
    void Select(qsizetype from, qsizetype to);
    void SelectAll();
    // Marks [from, to) apart from the selection, as the place being played;
    // from == to marks nothing. The view scrolls only when told to show it.
    void SetPlayMark(qsizetype from, qsizetype to);
    qsizetype playMarkStart() const { return m_markFrom; }
    qsizetype playMarkEnd() const { return m_markTo; }
    // Scrolls as little as needed to bring a text position into sight.
    void ShowPosition(qsizetype position) { EnsureVisible(position); }
    qsizetype selectionStart() const { return std::min(m_anchor, m_cursor); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_cursor); }
    QString selectedText() const;
    void Copy() const;

    int firstVisibleLine() const;
    int visibleLineCount() const;
    // Pixels from the start of its line to a text position, as the view places it.
    qreal xOf(qsizetype position) const;

  signals:
    // A click that selected nothing, at the text position it put the cursor on.
    void clicked(qsizetype position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // The part of a line between two distances from its start, widened to whole
    // characters: the only part that is laid out.
    struct Slice {
        qsizetype start = 0;
        qsizetype end = 0;
        qreal x = 0.0;      // from the start of the line to `start`
        qreal width = 0.0;  // from `start` to `end`
    };
    Slice sliceOf(int line, qreal from, qreal to) const;
    void LayOut(QTextLayout& layout, const Slice& slice) const;
    qreal advanceAt(QStringView line, qsizetype i, qreal x, int* units) const;
    qreal lineHeight() const;
    qsizetype positionAt(QPoint point) const;
    void MeasureText();
    void UpdateScrollBars();
    void EnsureVisible(qsizetype position);

    TextLines m_lines;
    qreal m_widest = 0.0;
    mutable std::vector<float> m_advances;  // by UTF-16 unit; negative until measured
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    qsizetype m_markFrom = 0;
    qsizetype m_markTo = 0;
    bool m_pressed = false;  // a left press whose release may be a click
};

}  // namespace ob::player::window
