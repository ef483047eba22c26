/*
 * Installs this build into a prefix with CMake, starts it as a fresh user and tells which file a
 * player plays. InstallAndStartApplication is the full path: install, prepare the user's
 * environment and sound, start the program, then wait for its score window. Each step needs the
 * one before, so the first failure ends the path and returns what exists so far.
 * DesktopEntryCommand and PlayerPlaysFile stand apart from that path, and nothing here keeps state
 * between calls. Failures are written through the error pointer without testing it, so it must not
 * be null.
 */
#include "tests/e2e/installed_build.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/standby_link.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/score_window_places.h"
#include "tests/support/sound_devices.h"

namespace ob::e2e {

std::optional<InstalledBuild> InstallBuild(const QString& prefix, QString* error) {
    QProcess install;
    // Both output streams become one, so the readAll below also carries what cmake wrote to
    // standard error.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(OB_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(OB_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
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
    // canonicalFilePath follows symbolic links, so the result names the real program and the
    // folder it lies in, not prefix/bin.
    const QFileInfo target(program.canonicalFilePath());
    return InstalledBuild{prefix, target.filePath(), target.path()};
}

QStringList DesktopEntryCommand(const QString& entryPath, QString* error) {
    QFile entry(entryPath);
    if (!entry.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(entryPath);
        return {};
    }
    QString exec;
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("Exec=")) {
            exec = QString::fromUtf8(line.mid(5)).trimmed();
        }
    }
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    // Quotes only switch the state and are dropped; a space ends a word only outside them. With
    // "/p a/x" %F the first space is kept, the second ends /p a/x, and %F is left for the check
    // after the loop. inWord is separate from the text so that "" counts as an empty word while
    // repeated spaces add none.
    for (const QChar c : exec) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == u' ' && !quoted) {
            if (inWord) {
                words.append(word);
            }
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord) {
        words.append(word);
    }
    // A quote left open is refused like a missing or empty command.
    if (words.isEmpty() || quoted) {
        *error = QStringLiteral("%1 has no Exec command: '%2'").arg(entryPath, exec);
        return {};
    }
    return words;
}

StartedApplication InstallAndStartApplication(const Desktop& desktop, const QString& work,
                                              int timeoutMs, QString* error) {
    StartedApplication started;
    const std::optional<InstalledBuild> installed =
        InstallBuild(work + QStringLiteral("/prefix"), error);
    if (!installed) {
        return started;
    }
    started.installed = *installed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!SetUpFreshUser(&environment, work, desktop.display(), error)) {
        return started;
    }
    if (!ob::test::UseAlsaOnlySound(&environment, work, "type null")) {
        *error = QStringLiteral("cannot set up the null sound device in %1").arg(work);
        return started;
    }
    started.process = StartInHome(installed->program, environment, work, error);
    if (!started.process) {
        return started;
    }
    started.scoreWindow =
        WaitForOneWindow(desktop, *started.process, kScoreCaption.toString(), timeoutMs);
    // The process is handed back running even without a window, so the caller still has to end it.
    if (started.scoreWindow == 0) {
        *error = QStringLiteral("the score window did not appear");
    }
    return started;
}

bool PlayerPlaysFile(const Desktop& desktop, qint64 pid, const QString& playFile) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Each argument ends with a NUL: piece 0 is the program, piece 1 its first argument. An empty
    // cmdline splits into one piece and is refused.
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    if (arguments.size() < 2) {
        return false;
    }
    const QString first = QString::fromLocal8Bit(arguments[1]);
    if (first == playFile) {
        return true;
    }
    if (first != QLatin1String(kStandbyArgument)) {
        qWarning("the player plays %s", arguments[1].constData());
        return false;
    }
    // A standby's command line still shows the standby argument after it was handed a file, so its
    // window title has to tell. The title carries the file's name without its folder.
    const QString title = QStringLiteral("Orfa プレーヤー - ") + QFileInfo(playFile).fileName();
    if (desktop.visibleWindowsNamed(pid, title).isEmpty()) {
        qWarning("the standby's window does not show %s", qPrintable(title));
        return false;
    }
    return true;
}

}  // namespace ob::e2e
