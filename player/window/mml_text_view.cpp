/*
 * Shows one row of the viewport for each line of the text and shapes just the stretch of it that
 * is in sight. MeasureText walks the text with cached character widths to find the widest line,
 * which UpdateScrollBars turns into the horizontal range; it must run again whenever the text or
 * the font changes. The vertical bar counts lines, the horizontal one pixels. Painting and hit
 * testing both go through sliceOf and LayOut, so a click lands on the character drawn there.
 * Selection and play mark are offsets into the whole text, cut down to each slice when it is
 * drawn.
 */
#include "player/window/mml_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "kit/paper_colours.h"

namespace ob::player::window {

namespace {

constexpr qreal kMargin = 4.0;  // as a plain text box keeps round its text
constexpr int kHorizontalStep = 20;
constexpr qreal kUnlimitedWidth = 1e6;  // a slice is never near this wide
constexpr qreal kTabStop = 80.0;        // a plain text box's tab stops
// Warm and light, so that it reads apart from the selection's blue, text on it dark.
const QColor kPlayMarkColor(255, 205, 90);

// A high surrogate at the end of the text, or without a low one after it, is no pair and is
// measured as a single unit.
bool IsPair(QStringView text, qsizetype i) {
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

}  // namespace

MmlTextView::MmlTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // On the paper like the piano roll beside it, so the warm play mark and its
    // dark text read the same on any theme.
    setPalette(PaperPalette(palette()));
    viewport()->setBackgroundRole(QPalette::Base);
    // The viewport is filled before paintEvent runs, which therefore draws text and nothing under
    // it.
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
    MeasureText();
}

void MmlTextView::SetText(QString text) {
    m_lines = TextLines(std::move(text));
    // The old offsets mean nothing in the new text and could lie past its end.
    m_anchor = m_cursor = 0;
    MeasureText();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// The lower limit of one pixel keeps the divisions by the line height here and in positionAt from
// meeting zero.
qreal MmlTextView::lineHeight() const {
    return std::max<qreal>(1.0, QFontMetricsF(font()).lineSpacing());
}

int MmlTextView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

// Counts whole lines only: 208 pixels with lines of 20 give (208 - 8) / 20 = 10. A line cut off at
// the bottom is painted but not counted, so EnsureVisible scrolls it fully into sight.
int MmlTextView::visibleLineCount() const {
    return std::max(1, int(std::floor((viewport()->height() - 2 * kMargin) / lineHeight())));
}

// The advance of the character at i when it starts at x: a tab reaches the next
// tab stop of the line, as in a plain text box. Advances are cached by unit, so a
// long text costs one lookup a character; the pieces in sight are shaped for real
// when they are drawn.
qreal MmlTextView::advanceAt(QStringView line, qsizetype i, qreal x, int* units) const {
    const char16_t c = line[i].unicode();
    *units = 1;
    if (c == u'\t') {
        // At x = 100 the next stop is 160, an advance of 60; exactly on a stop, at 80, the tab
        // takes a full 80.
        return (std::floor(x / kTabStop) + 1.0) * kTabStop - x;
    }
    if (IsPair(line, i)) {
        *units = 2;
        // Pairs are measured anew each time, as the table has one entry for each single UTF-16
        // unit.
        return QFontMetricsF(font()).horizontalAdvance(line.sliced(i, 2).toString());
    }
    // The table is filled with -1 on first use after MeasureText emptied it; from then on each
    // unit is measured once for the current font.
    if (m_advances.empty()) {
        m_advances.assign(0x10000, -1.0F);
    }
    float& advance = m_advances[c];
    if (advance < 0.0F) {
        advance = float(QFontMetricsF(font()).horizontalAdvance(QChar(c)));
    }
    return advance;
}

// One walk over the whole text, not one a line: with millions of lines, finding
// each one's ends would cost more than measuring them.
void MmlTextView::MeasureText() {
    // Cached widths belong to the font they were measured with, so a font change must drop them.
    m_advances.clear();
    m_widest = 0.0;
    const QStringView text(m_lines.text());
    qreal x = 0.0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        // Either character ends a line here. The two of a CR LF pair just add an empty line, which
        // cannot change the maximum, and x restarts at 0 so that tabs count from the line's start.
        if (c == u'\n' || c == u'\r') {
            m_widest = std::max(m_widest, x);
            x = 0.0;
            ++i;
            continue;
        }
        int units = 1;
        x += advanceAt(text, i, x, &units);
        i += units;
    }
    // The last line may have no line end to record its width in the loop.
    m_widest = std::max(m_widest, x);
    UpdateScrollBars();
}

// The ranges stop where the last page is full: 100 lines with 10 visible scroll to 90, and a
// widest line of 1000 pixels in a viewport of 400 scrolls to 1008 - 400 = 608.
void MmlTextView::UpdateScrollBars() {
    const int visible = visibleLineCount();
    verticalScrollBar()->setRange(0, std::max(0, m_lines.count() - visible));
    verticalScrollBar()->setPageStep(visible);
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_widest + 2 * kMargin)) - width));
    horizontalScrollBar()->setPageStep(std::max(1, width));
}

// Walks from the start of the line, since tabs make each position depend on what comes before.
// With advances of 10, from 25 and to 42, the first loop stops at x = 20 because that character
// reaches 30, and the second runs on to 50: characters 2 to 4, x 20, width 30. If the line ends
// before `from`, the slice is empty and sits at the line's end.
MmlTextView::Slice MmlTextView::sliceOf(int line, qreal from, qreal to) const {
    const QStringView text = m_lines.line(line);
    qreal x = 0.0;
    qsizetype i = 0;
    int units = 1;
    while (i < text.size()) {
        const qreal advance = advanceAt(text, i, x, &units);
        if (x + advance > from) {
            break;
        }
        x += advance;
        i += units;
    }
    Slice slice;
    slice.start = m_lines.start(line) + i;
    slice.x = x;
    while (i < text.size() && x < to) {
        x += advanceAt(text, i, x, &units);
        i += units;
    }
    slice.end = m_lines.start(line) + i;
    slice.width = x - slice.x;
    return slice;
}

void MmlTextView::LayOut(QTextLayout& layout, const Slice& slice) const {
    const QString text = m_lines.text().mid(slice.start, slice.end - slice.start);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    if (text.contains(u'\t')) {
        // Tab stops count from the start of the line, not from that of the slice.
        QList<QTextOption::Tab> tabs;
        // For a slice that starts at x = 100, the line's stop at 160 becomes 60 within the layout,
        // the next one 140. Without this a tab would be drawn at another width than advanceAt gave
        // it.
        for (qreal at = (std::floor(slice.x / kTabStop) + 1.0) * kTabStop;
             at - slice.x <= slice.width; at += kTabStop) {
            tabs.append(QTextOption::Tab(at - slice.x, QTextOption::LeftTab));
        }
        option.setTabs(tabs);
    }
    layout.setText(text);
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        // Together with NoWrap this keeps the whole slice in one QTextLine, the only one that
        // positionAt asks for.
        line.setLineWidth(kUnlimitedWidth);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

void MmlTextView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const qreal height = lineHeight();
    const qreal left = horizontalScrollBar()->value();
    const qreal width = viewport()->width();
    const qsizetype selectionFrom = selectionStart();
    const qsizetype selectionTo = selectionEnd();
    for (int row = 0;; ++row) {
        const int line = firstVisibleLine() + row;
        const qreal y = kMargin + row * height;
        // Testing the top edge of the row lets a line that is partly in sight at the bottom be
        // drawn too.
        if (line >= m_lines.count() || y >= viewport()->height()) {
            break;
        }
        // The margin scrolls with the text: a character at x appears at kMargin + x - left, so the
        // left edge of the viewport shows x = left - kMargin.
        const Slice slice = sliceOf(line, left - kMargin, left + width);
        if (slice.start == slice.end) {
            continue;
        }
        QTextLayout layout;
        LayOut(layout, slice);
        QList<QTextLayout::FormatRange> selections;
        // The play mark first, so that a selection over it shows as a selection.
        const qsizetype markFrom = std::max(m_markFrom, slice.start);
        const qsizetype markTo = std::min(m_markTo, slice.end);
        // Format ranges count from the slice, not from the text: a slice of 1000 to 1100 with a
        // mark of 1050 to 1200 gives start 50 and length 50.
        if (markFrom < markTo) {
            QTextLayout::FormatRange range;
            range.start = int(markFrom - slice.start);
            range.length = int(markTo - markFrom);
            range.format.setBackground(kPlayMarkColor);
            range.format.setForeground(palette().brush(QPalette::Text));
            selections.append(range);
        }
        const qsizetype from = std::max(selectionFrom, slice.start);
        const qsizetype to = std::min(selectionTo, slice.end);
        if (from < to) {
            QTextLayout::FormatRange range;
            range.start = int(from - slice.start);
            range.length = int(to - from);
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections.append(range);
        }
        layout.draw(&p, QPointF(kMargin + slice.x - left, y), selections);
    }
}

// Finds the boundary between characters nearest to a viewport point. The slice is taken one pixel
// wide, so usually a single character is shaped, and xToCursor picks its nearer side.
qsizetype MmlTextView::positionAt(QPoint point) const {
    const int row = int(std::floor((point.y() - kMargin) / lineHeight()));
    // A drag above or below the viewport gives lines out of sight, up to the first or last of the
    // text. The clamp needs at least one line, even for an empty text.
    const int line = std::clamp(firstVisibleLine() + row, 0, m_lines.count() - 1);
    const qreal target = std::max<qreal>(0.0, point.x() - kMargin + horizontalScrollBar()->value());
    const Slice slice = sliceOf(line, target, target + 1.0);
    // Right of the last character the slice is empty, and its start is the end of the line.
    if (slice.start == slice.end) {
        return slice.start;
    }
    QTextLayout layout;
    LayOut(layout, slice);
    return slice.start + layout.lineAt(0).xToCursor(target - slice.x);
}

qreal MmlTextView::xOf(qsizetype position) const {
    const int line = m_lines.lineOf(position);
    const QStringView text = m_lines.line(line);
    // A position beyond the line's own characters, such as inside its line end, is placed at their
    // end.
    const qsizetype stop = std::min(position - m_lines.start(line), text.size());
    qreal x = 0.0;
    int units = 1;
    for (qsizetype i = 0; i < stop; i += units) {
        x += advanceAt(text, i, x, &units);
    }
    return x;
}

void MmlTextView::EnsureVisible(qsizetype position) {
    const int line = m_lines.lineOf(position);
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value()) {
        vertical->setValue(line);
    } else if (line >= vertical->value() + visibleLineCount()) {
        vertical->setValue(line - visibleLineCount() + 1);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    const qreal x = xOf(position);
    const qreal width = viewport()->width() - 2 * kMargin;
    if (x < horizontal->value() || x > horizontal->value() + width - kHorizontalStep) {
        horizontal->setValue(int(x - width / 3));
    }
}

void MmlTextView::Select(qsizetype from, qsizetype to) {
    const qsizetype size = m_lines.text().size();
    m_anchor = std::clamp<qsizetype>(from, 0, size);
    m_cursor = std::clamp<qsizetype>(to, 0, size);
    // The view follows `from`, not the cursor end, so a long selection shows its beginning.
    EnsureVisible(m_anchor);
    viewport()->update();
}

void MmlTextView::SetPlayMark(qsizetype from, qsizetype to) {
    const qsizetype size = m_lines.text().size();
    from = std::clamp<qsizetype>(from, 0, size);
    // The lower bound is the clamped `from`, so a reversed range becomes an empty mark.
    to = std::clamp<qsizetype>(to, from, size);
    // Repeated calls with the same range cost no repaint.
    if (from != m_markFrom || to != m_markTo) {
        m_markFrom = from;
        m_markTo = to;
        viewport()->update();
    }
}

void MmlTextView::SelectAll() {
    m_anchor = 0;
    m_cursor = m_lines.text().size();
    viewport()->update();
}

QString MmlTextView::selectedText() const {
    QString text = m_lines.text().mid(selectionStart(), selectionEnd() - selectionStart());
    // The pairs must go first, or each CR LF would become two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void MmlTextView::Copy() const {
    // An empty selection leaves the clipboard as it was.
    if (selectionStart() < selectionEnd()) {
        QApplication::clipboard()->setText(selectedText());
    }
}

void MmlTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Both ranges and page steps depend on the viewport's size.
    UpdateScrollBars();
}

void MmlTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureText();
        viewport()->update();
    }
}

// The distances are not needed, because paintEvent works out each frame from the scroll bars'
// values.
void MmlTextView::scrollContentsBy(int, int) {
    viewport()->update();
}

void MmlTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    // With Shift the anchor stays and the selection extends to the cursor; such a press never
    // leads to clicked.
    m_pressed = !(event->modifiers() & Qt::ShiftModifier);
    if (m_pressed) {
        m_anchor = m_cursor;
    }
    viewport()->update();
}

void MmlTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    // A drag that selected something ends silently, while one that returns to its starting
    // position still counts as a click.
    if (m_anchor == m_cursor) {
        emit clicked(m_cursor);
    }
}

void MmlTextView::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no button of its own, so the held ones are tested.
    if (event->buttons() & Qt::LeftButton) {
        m_cursor = positionAt(event->position().toPoint());
        viewport()->update();
    }
}

// A double click selects the word under it: the run of characters between blanks.
void MmlTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = false;  // its release ends a word's selection, not a click
    const qsizetype at = positionAt(event->position().toPoint());
    const int line = m_lines.lineOf(at);
    const QString& text = m_lines.text();
    qsizetype from = at;
    qsizetype to = at;
    // Both scans stay within the line. In "o4 cdef g" a position of 5 grows to 3 and 7, selecting
    // "cdef"; with blanks on both sides nothing is selected.
    while (from > m_lines.start(line) && !text[from - 1].isSpace()) {
        --from;
    }
    while (to < m_lines.end(line) && !text[to].isSpace()) {
        ++to;
    }
    m_anchor = from;
    m_cursor = to;
    viewport()->update();
}

void MmlTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    // Other keys go to the base class, which scrolls with the arrow and page keys.
    QAbstractScrollArea::keyPressEvent(event);
}

void MmlTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("コピー(&C)"));
    copy->setEnabled(selectionStart() < selectionEnd());
    connect(copy, &QAction::triggered, this, &MmlTextView::Copy);
    QAction* all = menu.addAction(QStringLiteral("すべてを選択"));
    connect(all, &QAction::triggered, this, &MmlTextView::SelectAll);
    // Blocks until the menu closes, so the menu and its actions can live on the stack of this
    // call.
    menu.exec(event->globalPos());
}

}  // namespace ob::player::window
