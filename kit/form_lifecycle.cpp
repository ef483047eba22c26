/*
 * Keeps a shared count of loaded windows in step with each window's own flag, so that one load is
 * counted once and taken back once, and signals when the count falls to zero.
 */
#include "kit/form_lifecycle.h"

namespace ob {

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

void WindowRegistry::WindowLoaded() {
    ++m_loaded;
}

void WindowRegistry::WindowUnloaded() {
    if (m_loaded > 0 && --m_loaded == 0) {
        emit lastWindowUnloaded();
    }
}

FormLifecycle::FormLifecycle(WindowRegistry& registry) : m_registry(registry) {}

FormLifecycle::~FormLifecycle() {
    if (m_loaded) {
        m_registry.WindowUnloaded();
    }
}

void FormLifecycle::MarkLoaded() {
    if (!m_loaded) {
        m_loaded = true;
        m_registry.WindowLoaded();
    }
}

bool FormLifecycle::Unload(const std::function<void(bool& cancel)>& handler) {
    if (!m_loaded || m_unloading) {
        return false;
    }
    // Set while the handler runs, so that an Unload it triggers on this same window returns false
    // at once.
    m_unloading = true;
    bool cancel = false;
    handler(cancel);
    m_unloading = false;
    if (cancel) {
        return false;
    }
    m_loaded = false;
    m_registry.WindowUnloaded();
    return true;
}

}  // namespace ob
