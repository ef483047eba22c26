#pragma once

#include <QObject>
#include <functional>

namespace ob {

// Counts the loaded windows; the application ends when the last one unloads.
class WindowRegistry final : public QObject {
    Q_OBJECT
  public:
    explicit WindowRegistry(QObject* parent = nullptr);

    void WindowLoaded();
    void WindowUnloaded();
    int loadedCount() const { return m_loaded; }

  signals:
    // Emitted when the count falls to zero; main() connects it to quit().
    void lastWindowUnloaded();

  private:
    int m_loaded = 0;
};

// The load / unload state of one window. Unloading a window that is already
// unloading, or not loaded, does nothing; the windows' handlers rely on that
// when the closing of one window unloads the other.
class FormLifecycle final {
  public:
    explicit FormLifecycle(WindowRegistry& registry);
    ~FormLifecycle();
    FormLifecycle(const FormLifecycle&) = delete;
    FormLifecycle& operator=(const FormLifecycle&) = delete;

    void MarkLoaded();
    bool isLoaded() const { return m_loaded; }
    bool isUnloading() const { return m_unloading; }

    // Runs `handler(cancel)`; when it leaves cancel false the window counts as
    // unloaded afterwards. Returns true when the window was unloaded by this call.
    bool Unload(const std::function<void(bool& cancel)>& handler);

  private:
    WindowRegistry& m_registry;
    bool m_loaded = false;
    bool m_unloading = false;
};

}  // namespace ob
