#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace ob::test {

// Variables of this process's environment, and its current folder, changed for one
// test and put back as they were when the object goes, however the test ends.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            Put(it->first, it->second);
        }
        if (m_current) {
            QDir::setCurrent(*m_current);
        }
    }

    // nullopt unsets the variable.
    void Set(const char* name, const std::optional<QByteArray>& value) {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<QByteArray>(qgetenv(name))
                                       : std::nullopt);
        Put(name, value);
    }

    bool SetCurrentFolder(const QString& folder) {
        if (!m_current) {
            m_current = QDir::currentPath();
        }
        return QDir::setCurrent(folder);
    }

  private:
    static void Put(const QByteArray& name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }

    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
    std::optional<QString> m_current;
};

}  // namespace ob::test
