/*
 * Paints a push button with a wrapped caption by letting the style draw the button without text
 * and then drawing the text over it.
 */
#include "ui/score/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace ob {

WrappingButton::WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Only this local option is emptied; otherwise the style would also draw the caption
    // unwrapped.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    style()->drawItemText(&painter, contents, Qt::AlignCenter | Qt::TextWordWrap, palette(),
                          isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace ob
