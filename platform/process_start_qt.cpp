#include <QFileInfo>
#include <QProcess>

#include "platform/process_start.h"

namespace ob {
namespace {

// The common reasons in words a user can act on; QProcess's own text is only the
// fallback, since for a detached start it rarely says more than that it failed.
QString ReasonNotRunnable(const QString& program) {
    const QFileInfo info(program);
    if (!info.exists()) {
        return QStringLiteral("ファイルが見つかりません。");
    }
    if (info.isDir()) {
        return QStringLiteral("ファイルではなくフォルダーです。");
    }
    if (!info.isExecutable()) {
        return QStringLiteral("実行が許可されていないファイルです。");
    }
    return {};
}

class QtProcessStarter final : public ProcessStarter {
  public:
    bool StartDetached(const QString& program, const QString& argument, QString* error) override {
        // QProcess searches PATH for a name without a folder, so only a path is checked here.
        const bool hasFolder = program.contains(u'/');
        const QString reason = hasFolder ? ReasonNotRunnable(program) : QString();
        if (!reason.isEmpty()) {
            if (error) {
                *error = reason;
            }
            return false;
        }
        // No shell and an argument list: blanks and quotes in either path stay inside it.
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
