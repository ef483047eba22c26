#pragma once

#include <QWidget>
#include <optional>

#include "player/mml/mml_parser.h"

namespace ob::player::window {

// The score's notes as bars over time (left to right) and pitch (low to high),
// with the play position as a line that moves across them.
class PianoRoll final : public QWidget {
    Q_OBJECT
  public:
    explicit PianoRoll(QWidget* parent = nullptr);

    // The score's events, sorted by start as the parser gives them.
    void SetScore(const mml::Score& score);
    void SetPosition(double seconds);
    double position() const { return m_position; }

    QSize sizeHint() const override { return {640, 220}; }

    // The events [first, last) that the view paints at the current position:
    // every event outside them lies wholly left or right of the view.
    struct Range {
        qsizetype first = 0;
        qsizetype last = 0;
    };
    Range visibleEvents() const;

    // Where the view shows a moment and an event, and which event is under a
    // point (the one painted on top); for the clicks and for checking them.
    double xOf(double seconds) const;
    QRectF noteRect(qsizetype index) const;
    std::optional<qsizetype> eventAt(QPointF point) const;

  signals:
    // The event clicked, by its index in the score's events.
    void noteClicked(qsizetype index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    double pixelsPerSecond() const;
    double viewStart() const;

    QList<mml::Event> m_events;
    double m_totalSeconds = 0.0;
    double m_longestSeconds = 0.0;  // how far left of the view a visible event can start
    int m_lowPitch = 48;
    int m_highPitch = 84;
    double m_position = 0.0;
};

}  // namespace ob::player::window
