/*
 * Paints small pictures on a widget and passes mouse releases that don't belong to them to a
 * callback. A changed path repaints only its own rectangle, where painting draws the pixmap from
 * the shared cache. The first button pressed records whether it began on a picture, and releases
 * follow that record until the last button is up.
 */
#include "ui/score/form_surface.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <utility>

#include "kit/paper_colours.h"
#include "kit/twips.h"
#include "ui/score/mouse_buttons.h"
#include "ui/score/picture_cache.h"

namespace ob {

FormSurface::FormSurface(PictureCache& pictures, std::function<void(int)> backgroundReleased,
                         QWidget* parent)
    : QWidget(parent), m_pictures(pictures), m_backgroundReleased(std::move(backgroundReleased)) {}

QRect FormSurface::LengthPictureRect(int j) {
    return TwipsRect(1890 + 600 * j, 30, 165, 105);
}

void FormSurface::SetLengthPicture(int j, QStringView relativePath) {
    // at() throws for j outside 0..6.
    QString& picture = m_lengthPictures.at(j);
    if (picture != relativePath) {
        picture = relativePath.toString();
        update(LengthPictureRect(j));
    }
}

void FormSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    for (int j = 0; j < kLengthPictures; ++j) {
        const QRect rect = LengthPictureRect(j);
        if (m_lengthPictures[j].isEmpty() || !rect.intersects(event->rect())) {
            continue;
        }
        // The size is in device pixels: a rect 10 wide at ratio 1.5 asks for 15, which drawPixmap
        // fits back into 10.
        const QPixmap pixmap =
            m_pictures.scaled(m_lengthPictures[j],
                              QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)));
        if (!pixmap.isNull()) {
            // Black drawings keyed out of white: on the paper, not on a dark theme.
            painter.fillRect(rect, kPaperColour);
            painter.drawPixmap(rect, pixmap);
        }
    }
}

bool FormSurface::onLengthPicture(QPoint point) const {
    for (int j = 0; j < kLengthPictures; ++j) {
        if (LengthPictureRect(j).contains(point)) {
            return true;
        }
    }
    return false;
}

void FormSurface::mousePressEvent(QMouseEvent* event) {
    // Holds only when no other button is down, so a second press elsewhere leaves the capture
    // unchanged.
    if (event->buttons() == event->button()) {
        m_captured = true;
        m_captureOnPicture = onLengthPicture(event->position().toPoint());
    }
    event->accept();
}

void FormSurface::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool onPicture =
        m_captured ? m_captureOnPicture : onLengthPicture(event->position().toPoint());
    // buttons() already excludes the released button. Clearing must follow the onPicture test,
    // which reads the capture.
    if (event->buttons() == Qt::NoButton) {
        m_captured = false;
    }
    const int button = ButtonCode(event->button());
    if (button != 0 && !onPicture) {
        m_backgroundReleased(button);
    }
}

}  // namespace ob
