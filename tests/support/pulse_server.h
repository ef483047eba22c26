#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <memory>

namespace ob::test {

// A PulseAudio daemon of one test: a null sink as its only output, a native socket
// in the test's folder, and its home, runtime folder and cookie there too, so that
// it never meets the machine's own sound server or another test's.
class PrivatePulseServer {
  public:
    static constexpr int kSampleRate = 44100;

    PrivatePulseServer() = default;
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the daemon and waits until it answers on its socket.
    bool Start(const QString& workFolder, QString* error);
    void Stop();

    // The daemon's process, for tests that stop and continue it; 0 when not running.
    qint64 processId() const;

    QString serverAddress() const { return QStringLiteral("unix:") + m_socket; }
    QString sinkName() const { return QStringLiteral("ob_null"); }
    QString monitorName() const { return sinkName() + QStringLiteral(".monitor"); }

    // `base` with what makes a PulseAudio client (libpulse, pactl, parec, the ALSA
    // pulse plugin) use this server and nothing of the machine's.
    QProcessEnvironment ClientEnvironment(
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // The same settings put into this process's environment, for a client in it.
    void ApplyToThisProcess() const;

    // Runs pactl with `arguments` against this server; its output, or empty on failure.
    QByteArray Pactl(const QStringList& arguments, bool* ok = nullptr) const;

  private:
    std::unique_ptr<QProcess> m_daemon;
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
    Clock::time_point TimeOfFrame(qsizetype frame) const;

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
