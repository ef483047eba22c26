#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace ob {

// The application and a standby player it started speak over a socket pair of the
// application's making, which the player inherits as this descriptor. No name is
// anywhere: no one else can reach the standby, and the standby learns of the
// application's end, a SIGKILL included, by the end of its connection.
inline constexpr int kStandbyLinkDescriptor = 3;
// The player's argument for a standby run.
inline constexpr char kStandbyArgument[] = "--standby";
// The process name of a standby that is ready and waiting, as ps and top show it;
// from the hand-over on it is a player named as any other.
inline constexpr char kStandbyProcessName[] = "orfa-standby";
inline constexpr char kPlayerProcessName[] = "ORFA.EXE";

// The lines they exchange, in this order. The standby, once everything is loaded:
// "ready BUILD". The application: "play HEX", the play file's path in the file
// system's bytes, hex-encoded so that no byte of it can end the line. The
// standby, once the file is its and its close channel is open: "playing".
QByteArray StandbyReadyLine();
QByteArray StandbyPlayLine(const QString& playFile);
inline constexpr char kStandbyPlayingLine[] = "playing";

// Whether a ready line is of this very build: another build may speak otherwise.
bool IsStandbyReadyOfThisBuild(const QByteArray& line);
// The play file of a play line; nullopt for any other line.
std::optional<QString> StandbyPlayFile(const QByteArray& line);

// One end of the link; closes it with the object.
class StandbyLink {
  public:
    explicit StandbyLink(int descriptor) : m_descriptor(descriptor) {}
    ~StandbyLink();
    StandbyLink(const StandbyLink&) = delete;
    StandbyLink& operator=(const StandbyLink&) = delete;

    // A fresh pair, both ends closed on exec; false and a reason when none could be had.
    static bool OpenPair(int (&descriptors)[2], QString* error);

    int descriptor() const { return m_descriptor; }
    // The line and its end, whole; false when the other end has gone.
    bool Send(const QByteArray& line);
    // The next line, waiting for it at most `wait`; nullopt when none came in that
    // time or the other end has gone (then ended() is true).
    std::optional<QByteArray> ReadLine(std::chrono::milliseconds wait);
    bool ended() const { return m_ended; }

  private:
    int m_descriptor;
    QByteArray m_pending;
    bool m_ended = false;
};

}  // namespace ob
