#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/process_start.h"

namespace ob::test {

// A process table that exists only here: records each start and, with `failWith`
// set, fails it with that error. Each start is also put as "start PROGRAM | ARGUMENT"
// in a log shared with other fakes, when one is given.
class ScriptedProcessStarter final : public ProcessStarter {
  public:
    struct Started {
        QString program;
        QString argument;
    };

    explicit ScriptedProcessStarter(QStringList* log = nullptr) : m_log(log) {}

    bool StartDetached(const QString& program, const QString& argument, QString* error) override {
        started.push_back({program, argument});
        if (m_log) {
            m_log->append(QStringLiteral("start ") + program + QStringLiteral(" | ") + argument);
        }
        if (!failWith.isEmpty()) {
            *error = failWith;
            return false;
        }
        return true;
    }

    std::vector<Started> started;
    QString failWith;

  private:
    QStringList* m_log;
};

}  // namespace ob::test
