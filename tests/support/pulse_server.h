#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

namespace ob::test {

// The sound servers a desktop runs that speak PulseAudio's protocol.
enum class SoundServerKind { PulseAudio, PipeWire };

// The kind the environment names: OB_SOUND_SERVER=pipewire, else PulseAudio. CTest
// runs each sound test once for each.
SoundServerKind SoundServerKindHere();

// A sound server of one test: a null sink as its only output, a native socket in
// the test's folder, and its home, runtime folder and cookie there too, so that it
// never meets the machine's own sound server or another test's. PulseAudio is one
// daemon; PipeWire is pipewire with its session manager and pipewire-pulse, on a
// session bus of their own.
class PrivatePulseServer {
  public:
    static constexpr int kSampleRate = 44100;

    explicit PrivatePulseServer(SoundServerKind kind = SoundServerKindHere()) : m_kind(kind) {}
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the daemon and waits until it answers on its socket.
    bool Start(const QString& workFolder, QString* error);
    void Stop();

    // The process that answers the clients (pulseaudio, pipewire-pulse), for tests
    // that stop and continue it; 0 when not running.
    qint64 processId() const;
    SoundServerKind kind() const { return m_kind; }

    QString serverAddress() const { return QStringLiteral("unix:") + m_socket; }
    QString sinkName() const { return QStringLiteral("ob_null"); }
    QString monitorName() const { return sinkName() + QStringLiteral(".monitor"); }

    // `base` with what makes a PulseAudio client (libpulse, pactl, parec, the ALSA
    // pulse plugin) use this server and nothing of the machine's.
    QProcessEnvironment clientEnvironment(
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // The same settings put into this process's environment, for a client in it.
    void ApplyToThisProcess() const;

    // Runs pactl with `arguments` against this server; its output, or empty on failure.
    QByteArray Pactl(const QStringList& arguments, bool* ok = nullptr) const;

    // A client's stream as the server lists it.
    struct SinkInput {
        bool corked = false;
        QString applicationName;
        QString iconName;
        QString role;
    };
    // Every stream the server plays or holds corked now.
    QList<SinkInput> sinkInputs() const;

  private:
    QProcessEnvironment serverEnvironment() const;
    bool StartPulseAudio(QString* error);
    bool StartPipeWire(QString* error);
    // Starts `program` as one of the server's processes, its errors into a log.
    QProcess* Launch(const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& env);
    QString logs() const;

    SoundServerKind m_kind;
    // In the order of their start; the last answers the clients.
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QString m_folder;
    QString m_socket;
};

// Records the null sink's monitor as raw 16-bit stereo at the server's rate. Each
// arrival of data is stamped on the steady clock, so that a frame of the recording
// can be placed in time (to within the recorder's fragment, a few milliseconds).
class MonitorRecorder {
  public:
    using Clock = std::chrono::steady_clock;

    explicit MonitorRecorder(const PrivatePulseServer& server) : m_server(server) {}
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Starts parec and waits until the first data arrives from the monitor.
    bool Start(QString* error);
    // Stops parec; the recording stays readable.
    void Stop();

    const QByteArray& raw() const { return m_raw; }
    qsizetype frames() const { return m_raw.size() / 4; }
    // When `frame` was played by the sink, on the steady clock: the earliest
    // arrival, less the frames that followed it in that arrival.
    Clock::time_point timeOfFrame(qsizetype frame) const;

  private:
    void ReadAvailable();

    const PrivatePulseServer& m_server;
    std::unique_ptr<QProcess> m_parec;
    QByteArray m_raw;
    struct Arrival {
        qsizetype endFrame;
        Clock::time_point at;
    };
    QList<Arrival> m_arrivals;
};

}  // namespace ob::test
