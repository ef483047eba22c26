#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace ob {

// Starting a program detached, without a shell.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // With exactly one argument. Returns false and a reason when the program could
    // not be started.
    virtual bool StartDetached(const QString& program, const QString& argument, QString* error) = 0;
    // With `arguments`, and `link` as the program's descriptor 3, the one it inherits
    // besides its standard ones. Returns the process id, or 0 and a reason.
    virtual qint64 StartLinked(const QString& program, const QStringList& arguments, int link,
                               QString* error) = 0;
};

std::unique_ptr<ProcessStarter> CreatePlatformProcessStarter();

}  // namespace ob
