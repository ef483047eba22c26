#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace ob {

// Where programs of this user listen for a close request: one endpoint per running
// program, "<the user's private runtime folder>/<window class in lower case>.<process id>".
// It needs no display server, so it reaches a player on any Qt platform. Empty
// when the user has no private runtime folder: then there is no channel.
QString CloseChannelFolder();

// The endpoint of the process `pid` of that window class; empty for a class that
// cannot be part of a file name (empty, or holding "/").
QString CloseChannelPath(const QString& folder, const QString& windowClass, qint64 pid);

// What `folder` holds under the names of endpoints of `windowClass` (matched
// case-insensitively). Told apart by the type the folder's listing gives, so that
// an endpoint costs no look of its own.
struct CloseChannelEntries {
    // Sockets: live, or left behind by a program that was killed; sorted by name.
    QStringList endpoints;
    // This user's files of any other kind but folders, which no program ever listens
    // on and which are in the way of every lookup.
    QStringList strays;
};

// Reads the folder until `deadline` at the latest (the default: to its end). Strays
// met before `clearUntil` are removed on the way, and only those left are listed:
// with many of them, each call clears what its time allows.
CloseChannelEntries ListCloseChannel(
    const QString& folder, const QString& windowClass,
    std::chrono::steady_clock::time_point clearUntil = {},
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The line a client writes to ask the program to close.
inline constexpr char kCloseRequest[] = "close\n";

// The listening end, for the life of the object. It needs neither a QCoreApplication
// nor an event loop, so a program can open it first thing in main(). Each close
// request runs the handler on the channel's own thread; the requester's connection
// stays open until the program answers or the channel is destroyed, so the
// requester learns when the program is quiet or gone.
class CloseChannel {
  public:
    using Handler = std::function<void()>;

    CloseChannel(const QString& folder, const QString& windowClass, Handler handler);
    ~CloseChannel();
    CloseChannel(const CloseChannel&) = delete;
    CloseChannel& operator=(const CloseChannel&) = delete;

    // Takes effect for every request handled from now on; an empty handler keeps
    // requests waiting for the channel's end.
    void SetHandler(Handler handler);

    bool isListening() const;
    QString path() const;
    QString errorString() const;

    // The endpoint's name disappears at once, so that no one finds it again;
    // open connections are kept. Safe from the channel's own handler: a program
    // that ends with _exit calls this first.
    void Withdraw();

    // Withdraws the endpoint and closes the connections of the requests handled so
    // far, without waiting for the channel's end: a program that has gone quiet and
    // put its windows away answers so, and its requester goes on while the rest of
    // the program ends. Safe from any thread.
    void Answer();

  private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

}  // namespace ob
