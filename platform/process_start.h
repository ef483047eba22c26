#pragma once

#include <QString>
#include <memory>

namespace ob {

// Starting a program detached with exactly one argument, without a shell.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // Returns false and a reason when the program could not be started.
    virtual bool StartDetached(const QString& program, const QString& argument, QString* error) = 0;
};

std::unique_ptr<ProcessStarter> CreatePlatformProcessStarter();

}  // namespace ob
