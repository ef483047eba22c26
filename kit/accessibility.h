#pragma once

#include <QAccessible>
#include <QStringView>
#include <span>

class QWidget;

namespace ob {

// What a screen reader announces for one control of a window, found by its
// object name: a control without visible text, or whose text says too little.
struct AccessibleText {
    QStringView objectName;
    QStringView name;
    QStringView description = {};
};

// Names the window's controls from its table. Every row names a control the
// window has; a row without one is a fault of the table.
void SetAccessibleTexts(QWidget& window, std::span<const AccessibleText> texts);

// Gives a widget of a class of our own the role a reader announces for it (a
// top-level window, a dialog, a drawing) instead of the generic container role
// such a widget has. Set before the widget is first shown.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

}  // namespace ob
