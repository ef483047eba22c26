#include <QProcess>

#include "platform/process_start.h"

namespace ob {
namespace {
class QtProcessStarter final : public ProcessStarter {
public:
    bool StartDetached(const QString& program, const QString& argument, QString* error) override {
        QProcess process;
        process.setProgram(program);
        process.setArguments({argument});
        if (!process.startDetached()) {
            if (error) {
                *error = process.errorString();
            }
            return false;
        }
        return true;
    }
};
}  // namespace
std::unique_ptr<ProcessStarter> CreatePlatformProcessStarter() {
    return std::make_unique<QtProcessStarter>();
}
}  // namespace ob
