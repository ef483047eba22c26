/*
 * Draws the notes of a score as bars, time running right and pitch running up, with a line at the
 * play position, and reports which note was clicked. SetScore copies the events and derives the
 * pitch range and the longest note from them; SetPosition then moves the line and, in a long
 * piece, the view. Scale and scroll offset are not stored but computed from the width, the total
 * length and the position. Painting and clicking share visibleEvents and noteRect, so a click hits
 * the bar that is seen.
 */
#include "player/window/piano_roll.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ob::player::window {

namespace {

constexpr double kMinPixelsPerSecond = 60.0;
constexpr int kMinSpan = 24;  // semitones shown at least

QColor ChannelColor(int channel, bool sounding) {
    QColor c = channel == mml::kDrumChannel        ? QColor(230, 140, 40)
               : channel == mml::kChordNameChannel ? QColor(90, 170, 100)
                                                   : QColor(60, 110, 200);
    return sounding ? c.lighter(150) : c;
}

}  // namespace

PianoRoll::PianoRoll(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(120);
    // Qt does not clear the widget before painting, so paintEvent has to fill all of it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PianoRoll::SetScore(const mml::Score& score) {
    m_events = score.events;
    m_totalSeconds = score.totalSeconds;
    m_longestSeconds = 0.0;
    // The limits start crossed, so they stay crossed only when there are no events, and the octave
    // from middle C stands in.
    int low = 127;
    int high = 0;
    for (const mml::Event& e : m_events) {
        low = std::min(low, e.pitch);
        high = std::max(high, e.pitch);
        m_longestSeconds = std::max(m_longestSeconds, e.lengthSeconds);
    }
    if (low > high) {
        low = 60;
        high = 72;
    }
    // Leaves two semitones free on either side and widens a narrow range evenly. Pitches 60 to 67
    // span 7, so 17 are missing: 60 - 2 - 8 = 50 and 67 + 2 + 9 = 78. At the ends of 0 to 127 the
    // range is cut, not shifted.
    const int missing = std::max(0, kMinSpan - (high - low));
    m_lowPitch = std::max(0, low - 2 - missing / 2);
    m_highPitch = std::min(127, high + 2 + (missing - missing / 2));
    m_position = 0.0;
    update();
}

void PianoRoll::SetPosition(double seconds) {
    if (seconds != m_position) {
        m_position = seconds;
        update();
    }
}

// A short piece is stretched to the width: 900 pixels for 10 seconds give 90. One of 60 seconds
// would get 15, so the minimum of 60 applies and the view scrolls.
double PianoRoll::pixelsPerSecond() const {
    if (m_totalSeconds <= 0.0) {
        return kMinPixelsPerSecond;
    }
    return std::max(kMinPixelsPerSecond, double(width()) / m_totalSeconds);
}

// A piece wider than the view scrolls, keeping the play position a third in.
double PianoRoll::viewStart() const {
    const double visible = double(width()) / pixelsPerSecond();
    if (m_totalSeconds <= visible) {
        return 0.0;
    }
    // With 15 of 60 seconds visible, position 30 starts the view at 25, position 3 at 0 and
    // position 58 at 45, where the end of the piece meets the right edge.
    return std::clamp(m_position - visible / 3.0, 0.0, m_totalSeconds - visible);
}

// The events come sorted by start, and none lasts longer than the longest, so a
// search finds the first that can reach into the view and the first that starts
// right of it: a frame costs the same at the end of a long piece as at its start.
PianoRoll::Range PianoRoll::visibleEvents() const {
    const double start = viewStart();
    const double end = start + double(width()) / pixelsPerSecond();
    // If the view starts at 25 and the longest note lasts 4 seconds, the search begins at 21, as
    // whatever starts earlier has ended by 25. Shorter notes that are already over can still be in
    // the range.
    const auto first = std::lower_bound(
        m_events.begin(), m_events.end(), start - m_longestSeconds,
        [](const mml::Event& e, double seconds) { return e.startSeconds < seconds; });
    const auto last = std::upper_bound(
        first, m_events.end(), end,
        [](double seconds, const mml::Event& e) { return seconds < e.startSeconds; });
    return {first - m_events.begin(), last - m_events.begin()};
}

double PianoRoll::xOf(double seconds) const {
    return (seconds - viewStart()) * pixelsPerSecond();
}

// The highest pitch is the top row. The pixels taken off keep neighbouring notes apart, and the
// minimum of 2 keeps very short ones visible. With rows of 10 pixels and a top pitch of 78, pitch
// 60 lies at 18 * 10 + 1 = 181 and is 8 high.
QRectF PianoRoll::noteRect(qsizetype index) const {
    const mml::Event& e = m_events.at(index);
    const double rowHeight = double(height()) / (m_highPitch - m_lowPitch + 1);
    const double x0 = xOf(e.startSeconds);
    const double x1 = xOf(e.endSeconds());
    return {x0, (m_highPitch - e.pitch) * rowHeight + 1, std::max(2.0, x1 - x0 - 1),
            std::max(2.0, rowHeight - 2)};
}

std::optional<qsizetype> PianoRoll::eventAt(QPointF point) const {
    const Range visible = visibleEvents();
    // Goes backwards because later events are painted over earlier ones, so the topmost bar wins
    // where they overlap.
    for (qsizetype i = visible.last; i > visible.first; --i) {
        if (noteRect(i - 1).contains(point)) {
            return i - 1;
        }
    }
    return std::nullopt;
}

void PianoRoll::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const std::optional<qsizetype> index = eventAt(event->position())) {
        emit noteClicked(*index);
    }
}

void PianoRoll::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(250, 250, 246));
    const int rows = m_highPitch - m_lowPitch + 1;
    const double rowHeight = double(height()) / rows;
    const double pps = pixelsPerSecond();
    const double start = viewStart();
    // These use the scale and start computed once for the frame and must agree with the member
    // functions behind noteRect, or grid and notes would drift apart.
    const auto yOf = [&](int pitch) { return (m_highPitch - pitch) * rowHeight; };
    const auto xOf = [&](double seconds) { return (seconds - start) * pps; };

    // The c of every octave, so that the eye finds middle C.
    for (int pitch = m_lowPitch; pitch <= m_highPitch; ++pitch) {
        if (pitch % 12 == 0) {
            p.fillRect(QRectF(0, yOf(pitch), width(), rowHeight),
                       pitch == 60 ? QColor(235, 228, 200) : QColor(238, 238, 232));
        }
    }
    p.setPen(QColor(220, 220, 214));
    // One line for each whole second, from the first one in view: a start of 25.3 begins at 26.
    for (double s = std::ceil(start); xOf(s) < width(); s += 1.0) {
        p.drawLine(QPointF(xOf(s), 0), QPointF(xOf(s), height()));
    }

    // Octave names at the left edge, under the notes; middle C is C4.
    p.setPen(QColor(120, 120, 110));
    QFont small = font();
    // A font sized in pixels reports a point size of -1, which the minimum also catches.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    for (int pitch = m_lowPitch; pitch <= m_highPitch; ++pitch) {
        // Names are left out when an octave is lower than the text, where they would overlap.
        if (pitch % 12 == 0 && rowHeight * 12 >= p.fontMetrics().height()) {
            p.drawText(QPointF(3, yOf(pitch) + rowHeight),
                       QStringLiteral("C%1").arg(pitch / 12 - 1));
        }
    }

    p.setPen(Qt::NoPen);
    const Range visible = visibleEvents();
    for (qsizetype i = visible.first; i < visible.last; ++i) {
        const mml::Event& e = m_events.at(i);
        if (xOf(e.endSeconds()) < 0) {
            continue;
        }
        // The end is exclusive, so where one note follows another directly, only the second lights
        // up.
        const bool sounding = m_position >= e.startSeconds && m_position < e.endSeconds();
        p.setBrush(ChannelColor(e.channel, sounding));
        p.drawRect(noteRect(i));
    }

    // Drawn last so that the notes do not cover it.
    const double x = xOf(m_position);
    p.setPen(QPen(QColor(210, 40, 40), 2));
    p.drawLine(QPointF(x, 0), QPointF(x, height()));
}

}  // namespace ob::player::window
