#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>

namespace ob::test {

// A dark desktop theme as the platform hands it to the application: light text
// on dark windows, boxes and buttons.
inline QPalette DarkDesktopPalette() {
    QPalette dark;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(235, 235, 235);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Highlight, QColor(53, 132, 228));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::ToolTipBase, base);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::Light, QColor(70, 70, 74));
        dark.setColor(group, QPalette::Mid, QColor(35, 35, 38));
        dark.setColor(group, QPalette::Dark, QColor(20, 20, 22));
    }
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    return dark;
}

// The style's own light palette, which the tests' platform gives by default.
inline QPalette LightDesktopPalette() {
    return QApplication::style()->standardPalette();
}

}  // namespace ob::test
