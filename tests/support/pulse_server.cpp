/*
 * Runs a sound server for tests in a folder of its own, PulseAudio or PipeWire with a null sink as
 * the default, and records what plays into that sink. Start() writes the configuration, launches
 * the daemons in order of dependence and returns once pactl reports the sink; m_processes holds
 * them, the one that answers clients last. Clients reach the server through the variables of
 * clientEnvironment(), built from the folder Start() sets, so Start() comes first. The recorder
 * reads the sink's monitor with parec and keeps arrival times beside the bytes to place each frame
 * in time.
 */
#include "tests/support/pulse_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "tests/support/poll_until.h"
#include "tests/support/processes.h"
#include "tests/support/test_files.h"

namespace ob::test {

PrivatePulseServer::~PrivatePulseServer() {
    Stop();
}

// Works on its own copy of env: these six variables replace what the caller had under the same
// names, and the rest passes through.
QProcessEnvironment PrivatePulseServer::clientEnvironment(QProcessEnvironment env) const {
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

// Starts from an empty environment, so that only the six variables of clientEnvironment() are set
// here and the rest of the process's environment stays as it is.
void PrivatePulseServer::ApplyToThisProcess() const {
    const QProcessEnvironment env = clientEnvironment(QProcessEnvironment());
    for (const QString& key : env.keys()) {
        qputenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit());
    }
}

// Only the exact value "pipewire" chooses PipeWire; an unset variable or another spelling gives
// PulseAudio.
SoundServerKind SoundServerKindHere() {
    return qgetenv("OB_SOUND_SERVER") == "pipewire" ? SoundServerKind::PipeWire
                                                    : SoundServerKind::PulseAudio;
}

QProcessEnvironment PrivatePulseServer::serverEnvironment() const {
    QProcessEnvironment env = clientEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder + QStringLiteral("/home/.config"));
    // A session bus of its own: with none PulseAudio would start a dbus-daemon of
    // its own under a display, and WirePlumber does not start at all.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_folder + QStringLiteral("/bus"));
    // clientEnvironment() has just put in PULSE_SERVER and PULSE_SINK, which are for clients and
    // not for the daemons; the other names would point the daemons at a display or a PipeWire
    // instance outside this folder.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "PULSE_SINK",
                             "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

// Returns without waiting for the program to start. The process stays owned by m_processes, so the
// pointer is good until Stop(). The log is named after the program, which is how logs() finds it
// again; two launches of one program would share a file.
QProcess* PrivatePulseServer::Launch(const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& env) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(m_folder + QStringLiteral("/%1.log").arg(program));
    process->start(program, arguments);
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

// Walks m_processes to find the log files, so an error text has to be put together before Stop()
// empties that list.
QString PrivatePulseServer::logs() const {
    QString logs;
    for (const std::unique_ptr<QProcess>& p : m_processes) {
        QFile log(m_folder + QStringLiteral("/%1.log").arg(p->program()));
        log.open(QIODevice::ReadOnly);
        logs += QStringLiteral("\n%1: %2").arg(p->program(), QString::fromLocal8Bit(log.readAll()));
    }
    return logs;
}

// Ends an earlier run first, so it can be called again. The failure paths write to *error, which
// must not be null, and those after a launch also stop what was started.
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
    // XDG_RUNTIME_DIR of the daemons points here, and such a folder is meant to be open to its
    // owner alone.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // pipewire-pulse listens where a desktop's does, in the runtime folder.
    m_socket = runtime + (m_kind == SoundServerKind::PipeWire ? QStringLiteral("/pulse/native")
                                                              : QStringLiteral("/native"));
    // A unix socket path must stay under 108 bytes; the work folder may be deep.
    if (m_socket.toLocal8Bit().size() >= 100) {
        *error = QStringLiteral("socket path too long: %1").arg(m_socket);
        // For PulseAudio a work folder of 78 bytes still passes, as /pulse/runtime/native adds 21
        // and makes 99; for PipeWire, whose socket lies one folder deeper, 72 bytes is the most.
        return false;
    }
    if (!WriteBytes(m_folder + QStringLiteral("/client.conf"), "autospawn = no\n")) {
        *error = QStringLiteral("cannot write %1").arg(m_folder);
        return false;
    }
    // StartPipeWire() can fail with dbus-daemon or pipewire already launched, hence the Stop().
    if (!(m_kind == SoundServerKind::PipeWire ? StartPipeWire(error) : StartPulseAudio(error))) {
        Stop();
        return false;
    }
    // Both start methods launch the program that serves the clients last, pulseaudio or
    // pipewire-pulse. A new launch after it would break this line and processId().
    QProcess* answering = m_processes.back().get();
    if (!answering->waitForStarted(5000)) {
        *error = QStringLiteral("%1 does not start: %2")
                     .arg(answering->program(), answering->errorString());
        Stop();
        return false;
    }
    // Up when clients are answered and the null sink is the default (PipeWire's
    // session manager makes it so), so that a stream made now plays into it.
    bool ended = false;
    // The condition also holds when ended is set, so up alone does not mean that the server
    // answers; the test below looks at both. The time limit is checked only between tries, and one
    // try may block for seconds in Pactl().
    const bool up = WaitUntil(
        [&] {
            ended = std::any_of(m_processes.begin(), m_processes.end(),
                                [](const auto& p) { return p->state() == QProcess::NotRunning; });
            // ok needs no check: a failed pactl returns no bytes, which cannot contain the line
            // looked for. The newline after the sink's name keeps a longer name that begins the
            // same from matching.
            bool ok = false;
            return ended || (QFileInfo::exists(m_socket) &&
                             Pactl({QStringLiteral("info")}, &ok)
                                 .contains("Default Sink: " + sinkName().toLatin1() + '\n'));
        },
        10000);
    if (ended || !up) {
        *error = QStringLiteral("the sound server does not answer on %1:%2").arg(m_socket, logs());
        Stop();
        return false;
    }
    return true;
}

// With -n the default script is not loaded, so the daemon has just the null sink and the unix
// socket set up by the script here. It stays in the foreground, where StopProcess() can end it,
// and the idle time of -1 keeps it up while no client is connected.
bool PrivatePulseServer::StartPulseAudio(QString* error) {
    const QString script = m_folder + QStringLiteral("/server.pa");
    // The commands run from top to bottom: the sink has to be loaded before it can be made the
    // default.
    const QByteArray commands = "load-module module-null-sink sink_name=" + sinkName().toLatin1() +
                                " rate=44100 channels=2 format=s16le\n"
                                "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                                m_socket.toLocal8Bit() +
                                "\n"
                                "set-default-sink " +
                                sinkName().toLatin1() + "\n";
    if (!WriteBytes(script, commands)) {
        *error = QStringLiteral("cannot write %1").arg(script);
        return false;
    }
    // Real time for the daemon's threads where the system grants it, as a desktop
    // session's daemon has: on a busy machine a starved sink runs every client dry.
    Launch(QStringLiteral("pulseaudio"),
           {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
            QStringLiteral("--realtime=yes"), QStringLiteral("--high-priority=yes"),
            QStringLiteral("-F"), script},
           serverEnvironment());
    return true;
}

// Launches four programs, each needing those before it: the bus, pipewire, the session manager and
// last pipewire-pulse, which makes the socket clients use. Only the first two are waited for here;
// Start() waits for the whole to answer.
bool PrivatePulseServer::StartPipeWire(QString* error) {
    const QString config = m_folder + QStringLiteral("/home/.config");
    // The machine's own configuration, with the null sink added at the rate of the
    // recordings; the session manager watches no devices of the machine.
    const QByteArray sink =
        "context.properties = {\n"
        "  default.clock.rate = 44100\n"
        "  default.clock.allowed-rates = [ 44100 ]\n"
        "}\n"
        "context.objects = [\n"
        "  { factory = adapter\n"
        "    args = {\n"
        "      factory.name = support.null-audio-sink\n"
        "      node.name = " +
        sinkName().toLatin1() +
        "\n"
        "      media.class = Audio/Sink\n"
        "      audio.position = [ FL FR ]\n"
        "      audio.rate = 44100\n"
        "      monitor.channel-volumes = true\n"
        "      object.linger = true\n"
        "    }\n"
        "  }\n"
        "]\n";
    // Before the session manager's own 90-enable-all.lua, which reads them.
    const QByteArray noDevices =
        "alsa_monitor.enabled = false\n"
        "v4l2_monitor.enabled = false\n"
        "libcamera_monitor.enabled = false\n";
    // A file of its own, because WirePlumber reads its Bluetooth settings from a separate folder.
    const QByteArray noBluetooth = "bluez_monitor.enabled = false\n";
    for (const QString& dir :
         {QStringLiteral("/pipewire/pipewire.conf.d"), QStringLiteral("/wireplumber/main.lua.d"),
          QStringLiteral("/wireplumber/bluetooth.lua.d")}) {
        // The result is not looked at: if a folder cannot be made, writing the file into it fails
        // below and reports the error.
        QDir().mkpath(config + dir);
    }
    if (!WriteBytes(config + QStringLiteral("/pipewire/pipewire.conf.d/ob-null-sink.conf"), sink) ||
        !WriteBytes(config + QStringLiteral("/wireplumber/main.lua.d/80-ob-no-devices.lua"),
                    noDevices) ||
        !WriteBytes(config + QStringLiteral("/wireplumber/bluetooth.lua.d/80-ob-no-devices.lua"),
                    noBluetooth)) {
        *error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    QProcessEnvironment env = serverEnvironment();
    // pipewire-pulse would take the clients' runtime path for its socket's folder.
    env.remove(QStringLiteral("PULSE_RUNTIME_PATH"));
    const QString bus = m_folder + QStringLiteral("/bus");
    Launch(QStringLiteral("dbus-daemon"),
           {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=unix:path=") + bus},
           env);
    // Waits for the file that the program launched last is to make, so it belongs right after that
    // Launch(). The wait also ends when the process is no longer running; the second look at its
    // state turns that case into false.
    const auto appears = [this](const QString& path) {
        return WaitUntil(
                   [&] {
                       return QFileInfo::exists(path) ||
                              m_processes.back()->state() == QProcess::NotRunning;
                   },
                   10000) &&
               m_processes.back()->state() != QProcess::NotRunning;
    };
    if (!appears(bus)) {
        *error = QStringLiteral("dbus-daemon does not start:%1").arg(logs());
        return false;
    }
    // Its socket pipewire-0 must be there before the next two are launched, since both connect to
    // it as clients.
    Launch(QStringLiteral("pipewire"), {}, env);
    if (!appears(m_folder + QStringLiteral("/runtime/pipewire-0"))) {
        *error = QStringLiteral("pipewire does not start:%1").arg(logs());
        return false;
    }
    Launch(QStringLiteral("wireplumber"), {}, env);
    Launch(QStringLiteral("pipewire-pulse"), {}, env);
    return true;
}

// Goes from the last launched to the first, so that a program ends before the ones it depends on.
// Each is waited for before the next is asked. With nothing running it does nothing, so the
// destructor and the failure paths can call it freely.
void PrivatePulseServer::Stop() {
    while (!m_processes.empty()) {
        StopProcess(m_processes.back());
        m_processes.pop_back();
    }
}

// Blocks until pactl ends, for up to five seconds. A failed start, a timeout, a crash and a
// non-zero exit code all count as failure and give an empty result; ok may be null.
QByteArray PrivatePulseServer::Pactl(const QStringList& arguments, bool* ok) const {
    QProcess pactl;
    QProcessEnvironment env = clientEnvironment();
    // Its own words in English, whatever the machine's language, for the parsing.
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    // LC_ALL would override LC_MESSAGES, and LANGUAGE can choose a translation too, so setting
    // LC_MESSAGES alone would not be enough.
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_ALL"));
    pactl.setProcessEnvironment(env);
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

// Reads the listing line by line: a "Sink Input #" line opens an entry and the lines after it fill
// the newest one. The list is empty both when nothing plays and when pactl fails.
QList<PrivatePulseServer::SinkInput> PrivatePulseServer::sinkInputs() const {
    QList<SinkInput> inputs;
    const QByteArray listing = Pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    // Takes what follows the first equals sign, without blanks and enclosing quotes:
    // application.name = "a=b" gives a=b.
    const auto value = [](const QByteArray& line) {
        QByteArray v = line.mid(line.indexOf('=') + 1).trimmed();
        if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2) {
            v = v.mid(1, v.size() - 2);
        }
        return QString::fromUtf8(v);
    };
    for (const QByteArray& raw : listing.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("Sink Input #")) {
            inputs.append(SinkInput());
        } else if (inputs.isEmpty()) {
            // Lines ahead of the first header belong to no entry, and back() on an empty list
            // would be invalid.
            continue;
        } else if (line.startsWith("Corked:")) {
            inputs.back().corked = line.endsWith("yes");
        } else if (line.startsWith("application.name =")) {
            inputs.back().applicationName = value(line);
        } else if (line.startsWith("application.icon_name =")) {
            inputs.back().iconName = value(line);
        } else if (line.startsWith("media.role =")) {
            inputs.back().role = value(line);
        }
    }
    return inputs;
}

MonitorRecorder::~MonitorRecorder() {
    Stop();
}

// Drops the earlier recording. Stop() leaves the bytes and arrival times in place, so they can be
// read until the next Start().
bool MonitorRecorder::Start(QString* error) {
    m_raw.clear();
    m_arrivals.clear();
    m_parec = std::make_unique<QProcess>();
    m_parec->setProcessEnvironment(m_server.clientEnvironment());
    // The process is the context object too, so the connection ends with it.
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
    // ReadAvailable() fills m_raw from the signal that both calls in the pause can bring. The loop
    // also ends when parec is no longer running, so m_raw is what tells success from failure.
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
    // Taken before the read, so that copying the data does not make the arrival look later.
    const Clock::time_point now = Clock::now();
    const QByteArray data = m_parec->readAllStandardOutput();
    // Stop() calls this without a signal, when there may be nothing to read; an arrival without
    // new frames would say nothing.
    if (data.isEmpty()) {
        return;
    }
    m_raw += data;
    // Comes after the append, as frames() has to count the new data: the entry pairs the total so
    // far with its time.
    m_arrivals.append({frames(), now});
}

void MonitorRecorder::Stop() {
    if (!m_parec) {
        return;
    }
    if (m_parec->state() != QProcess::NotRunning) {
        // Fetches what is already waiting. The signal stays connected while parec ends, so its
        // last data can still be recorded.
        ReadAvailable();
    }
    StopProcess(m_parec);
    // Must come before reset(), which empties m_parec before it destroys the process: a late
    // signal would have ReadAvailable() use a null pointer.
    m_parec->disconnect();
    m_parec.reset();
}

// Delays only make arrivals later, so the earliest estimate of frame 0 is the best one. If 100 ms
// of sound are in at 105 ms and 200 ms at 210 ms, the estimates are 5 and 10 ms; 5 is kept, and
// the frame 50 ms in is placed at 55 ms.
MonitorRecorder::Clock::time_point MonitorRecorder::timeOfFrame(qsizetype frame) const {
    using namespace std::chrono;
    // Frame 0 played no later than any arrival less the frames it brought up to then.
    Clock::time_point zero = Clock::time_point::max();
    for (const Arrival& a : m_arrivals) {
        const auto before = duration_cast<Clock::duration>(
            duration<double>(double(a.endFrame) / PrivatePulseServer::kSampleRate));
        zero = std::min(zero, a.at - before);
    }
    // With no arrivals zero is still the largest time point, and adding to it would overflow; the
    // clock's epoch is returned instead.
    if (m_arrivals.isEmpty()) {
        return Clock::time_point();
    }
    return zero + duration_cast<Clock::duration>(
                      duration<double>(double(frame) / PrivatePulseServer::kSampleRate));
}

// The process that serves the clients, pulseaudio or pipewire-pulse, and 0 when there is none or
// it is not running.
qint64 PrivatePulseServer::processId() const {
    return !m_processes.empty() && m_processes.back()->state() == QProcess::Running
               ? m_processes.back()->processId()
               : 0;
}

}  // namespace ob::test
