#include "tests/support/pulse_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "tests/support/poll_until.h"
#include "tests/support/processes.h"

namespace ob::test {

PrivatePulseServer::~PrivatePulseServer() {
    Stop();
}

QProcessEnvironment PrivatePulseServer::ClientEnvironment(QProcessEnvironment env) const {
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    env.insert(QStringLiteral("PULSE_SINK"), sinkName());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_COOKIE"), m_folder + QStringLiteral("/cookie"));
    // A client that cannot reach the server must not start one of its own.
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), m_folder + QStringLiteral("/client.conf"));
    // PulseAudio keeps its settings and cookie under the home folder.
    env.insert(QStringLiteral("HOME"), m_folder + QStringLiteral("/home"));
    return env;
}

void PrivatePulseServer::ApplyToThisProcess() const {
    const QProcessEnvironment env = ClientEnvironment(QProcessEnvironment());
    for (const QString& key : env.keys()) {
        qputenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit());
    }
}

bool PrivatePulseServer::Start(const QString& workFolder, QString* error) {
    Stop();
    m_folder = QDir(workFolder).absoluteFilePath(QStringLiteral("pulse"));
    const QString runtime = m_folder + QStringLiteral("/runtime");
    const QString home = m_folder + QStringLiteral("/home");
    for (const QString& dir : {runtime, home}) {
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("cannot make %1").arg(dir);
            return false;
        }
    }
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A unix socket path must stay under 108 bytes; the work folder may be deep.
    m_socket = runtime + QStringLiteral("/native");
    if (m_socket.toLocal8Bit().size() >= 100) {
        *error = QStringLiteral("socket path too long: %1").arg(m_socket);
        return false;
    }

    const QString script = m_folder + QStringLiteral("/server.pa");
    QFile scriptFile(script);
    const QByteArray commands = "load-module module-null-sink sink_name=" + sinkName().toLatin1() +
                                " rate=44100 channels=2 format=s16le\n"
                                "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                                m_socket.toLocal8Bit() +
                                "\n"
                                "set-default-sink " +
                                sinkName().toLatin1() + "\n";
    QFile clientConf(m_folder + QStringLiteral("/client.conf"));
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(commands) != commands.size() ||
        !clientConf.open(QIODevice::WriteOnly) || clientConf.write("autospawn = no\n") < 0) {
        *error = QStringLiteral("cannot write %1").arg(m_folder);
        return false;
    }
    scriptFile.close();
    clientConf.close();

    QProcessEnvironment env = ClientEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // No session bus: with a display it would start a dbus-daemon of its own.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_folder + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("PULSE_SINK"));

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(env);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(m_folder + QStringLiteral("/daemon.log"));
    // Real time for the daemon's threads where the system grants it, as a desktop
    // session's daemon has: on a busy machine a starved sink runs every client dry.
    m_daemon->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                     QStringLiteral("--system=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("--realtime=yes"),
                     QStringLiteral("--high-priority=yes"), QStringLiteral("-F"), script});
    if (!m_daemon->waitForStarted(5000)) {
        *error = QStringLiteral("pulseaudio does not start: %1").arg(m_daemon->errorString());
        m_daemon.reset();
        return false;
    }
    bool ended = false;
    const bool up = WaitUntil(
        [&] {
            ended = m_daemon->state() == QProcess::NotRunning;
            bool ok = false;
            return ended ||
                   (QFileInfo::exists(m_socket) && (Pactl({QStringLiteral("info")}, &ok), ok));
        },
        10000);
    if (ended) {
        QFile log(m_folder + QStringLiteral("/daemon.log"));
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("pulseaudio ended: %1").arg(QString::fromLocal8Bit(log.readAll()));
        return false;
    }
    if (up) {
        return true;
    }
    *error = QStringLiteral("pulseaudio does not answer on %1").arg(m_socket);
    Stop();
    return false;
}

void PrivatePulseServer::Stop() {
    StopProcess(m_daemon);
    m_daemon.reset();
}

QByteArray PrivatePulseServer::Pactl(const QStringList& arguments, bool* ok) const {
    QProcess pactl;
    pactl.setProcessEnvironment(ClientEnvironment());
    pactl.start(QStringLiteral("pactl"), arguments);
    const bool done = pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit &&
                      pactl.exitCode() == 0;
    if (!done) {
        pactl.kill();
        pactl.waitForFinished(1000);
    }
    if (ok != nullptr) {
        *ok = done;
    }
    return done ? pactl.readAllStandardOutput() : QByteArray();
}

MonitorRecorder::~MonitorRecorder() {
    Stop();
}

bool MonitorRecorder::Start(QString* error) {
    m_raw.clear();
    m_arrivals.clear();
    m_parec = std::make_unique<QProcess>();
    m_parec->setProcessEnvironment(m_server.ClientEnvironment());
    QObject::connect(m_parec.get(), &QProcess::readyReadStandardOutput, m_parec.get(),
                     [this] { ReadAvailable(); });
    // A short fragment, so that data arrives every few milliseconds and its arrival
    // times place the frames in time.
    m_parec->start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + m_server.monitorName(), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=%1").arg(PrivatePulseServer::kSampleRate),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=5")});
    if (!m_parec->waitForStarted(5000)) {
        *error = QStringLiteral("parec does not start: %1").arg(m_parec->errorString());
        return false;
    }
    PollUntil([&] { return !m_raw.isEmpty() || m_parec->state() != QProcess::Running; }, 5000,
              [&] {
                  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                  m_parec->waitForReadyRead(10);
              });
    if (m_raw.isEmpty()) {
        *error = QStringLiteral("parec records nothing: %1")
                     .arg(QString::fromLocal8Bit(m_parec->readAllStandardError()));
        Stop();
        return false;
    }
    return true;
}

void MonitorRecorder::ReadAvailable() {
    const Clock::time_point now = Clock::now();
    const QByteArray data = m_parec->readAllStandardOutput();
    if (data.isEmpty()) {
        return;
    }
    m_raw += data;
    m_arrivals.append({frames(), now});
}

void MonitorRecorder::Stop() {
    if (!m_parec) {
        return;
    }
    if (m_parec->state() != QProcess::NotRunning) {
        ReadAvailable();
    }
    StopProcess(m_parec);
    m_parec->disconnect();
    m_parec.reset();
}

MonitorRecorder::Clock::time_point MonitorRecorder::TimeOfFrame(qsizetype frame) const {
    using namespace std::chrono;
    // Frame 0 played no later than any arrival less the frames it brought up to then.
    Clock::time_point zero = Clock::time_point::max();
    for (const Arrival& a : m_arrivals) {
        const auto before = duration_cast<Clock::duration>(
            duration<double>(double(a.endFrame) / PrivatePulseServer::kSampleRate));
        zero = std::min(zero, a.at - before);
    }
    if (m_arrivals.isEmpty()) {
        return Clock::time_point();
    }
    return zero + duration_cast<Clock::duration>(
                      duration<double>(double(frame) / PrivatePulseServer::kSampleRate));
}

qint64 PrivatePulseServer::processId() const {
    return m_daemon && m_daemon->state() == QProcess::Running ? m_daemon->processId() : 0;
}

}  // namespace ob::test
