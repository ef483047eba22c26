/*
 * Runs the build's own cmake install step into a prefix, then follows the installed bin entry to
 * the real executable and its folder.
 */
#include "tests/e2e/installed_build.h"

#include <QFileInfo>
#include <QProcess>

namespace ob::e2e {

std::optional<InstalledBuild> InstallBuild(const QString& prefix, QString* error) {
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(OB_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(OB_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
    // Also false when cmake could not start; on this return the QProcess destructor kills a cmake
    // still running after two minutes.
    if (!install.waitForFinished(120000)) {
        *error = QStringLiteral("cmake --install did not finish");
        return std::nullopt;
    }
    if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
        *error = QString::fromLocal8Bit(install.readAll());
        return std::nullopt;
    }
    const QFileInfo program(prefix + QStringLiteral("/bin/orfa-beginner"));
    if (!program.isExecutable()) {
        *error = QStringLiteral("%1 is not a program").arg(program.filePath());
        return std::nullopt;
    }
    // Symbolic links are resolved first, so the folder is the one holding the real file, not
    // necessarily prefix/bin.
    const QFileInfo target(program.canonicalFilePath());
    return InstalledBuild{prefix, target.filePath(), target.path()};
}

}  // namespace ob::e2e
