#include "kit/accessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ob {

namespace {

constexpr char kRoleProperty[] = "ob_accessibleRole";

// Asked for every class of an object, the most derived first: a widget that
// carries a role gets a plain widget interface with that role, any other
// object the interface Qt gives its class.
QAccessibleInterface* RoleFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void SetAccessibleTexts(QWidget& window, std::span<const AccessibleText> texts) {
    for (const AccessibleText& text : texts) {
        auto* control = window.findChild<QWidget*>(text.objectName.toString());
        Q_ASSERT_X(control != nullptr, "SetAccessibleTexts", "a row names no control");
        if (control == nullptr) {
            continue;
        }
        control->setAccessibleName(text.name.toString());
        if (!text.description.isEmpty()) {
            control->setAccessibleDescription(text.description.toString());
        }
    }
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(&RoleFactory);
        return true;
    }();
    Q_UNUSED(installed)
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace ob
