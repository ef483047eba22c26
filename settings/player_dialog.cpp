// Placeholder until the dialog is built.
#include "settings/player_dialog.h"

#include <QCloseEvent>

namespace ob {

Form2::Form2(Module1& settings, WindowRegistry& windows, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_lifecycle(windows) {
    m_lifecycle.MarkLoaded();
}

Form2::~Form2() = default;

void Form2::ShowDialog() {
    show();
    raise();
    activateWindow();
}

bool Form2::Unload() {
    return m_lifecycle.Unload([this](bool&) { hide(); });
}

void Form2::closeEvent(QCloseEvent* event) {
    event->ignore();
    Unload();
}

}  // namespace ob
