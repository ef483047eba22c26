#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/process_start.h"

namespace ob::test {

// A process table that exists only here: records each start and, with `failWith`
// set, fails it with that error; a linked start always fails. Each start is also put as "start
// PROGRAM | ARGUMENT" in a log shared with other fakes, when one is given.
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

    // Nothing here could speak for a linked program, so none starts: a launcher that
    // wants one falls back to StartDetached.
    qint64 StartLinked(const QString& program, const QStringList& arguments, int,
                       QString* error) override {
        if (m_log) {
            m_log->append(QStringLiteral("start linked ") + program + QStringLiteral(" | ") +
                          arguments.join(u' '));
        }
        *error = QStringLiteral("no linked programs in a scripted process table");
        return 0;
    }

    std::vector<Started> started;
    QString failWith;

  private:
    QStringList* m_log;
};

}  // namespace ob::test
